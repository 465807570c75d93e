// The prompt renderer: every "$" code, every colour, the console driver's
// rules on a model screen, characters from typed text, and prompts cut
// short.
#include "compose/prompt_render.h"

#include <gtest/gtest.h>

#include <string>

#include "compose/colour_table.h"
#include "compose/prompt_codes.h"

namespace vorlindex {
namespace {

using compose::RenderContext;
using compose::RenderPrompt;
using compose::Style;

RenderContext Context(Style style = Style::kNamed, bool utf8 = true) {
  using console::cp437::GlyphSet;
  RenderContext c;
  c.clock = {2024, 3, 5, 2, 9, 7, 3, 4};  // Tue 03-05-2024 09:07:03.04
  c.drive = 'D';
  c.style = style;
  c.glyphs = utf8 ? GlyphSet::kUtf8 : GlyphSet::kAscii;
  return c;
}

struct Case {
  std::string value;
  std::string shown;
};

void ExpectRenders(const Case* begin, const Case* end, const RenderContext& context) {
  for (const Case* c = begin; c != end; ++c)
    EXPECT_EQ(RenderPrompt(c->value, context), c->shown) << "value " << c->value;
}

TEST(PromptRender, EveryCodeInEitherCase) {
  const Case cases[] = {
      // The hour padded with a blank, as DOS writes it.
      {"$t", "[light grey] 9:07:03.04"},
      {"$T", "[light grey] 9:07:03.04"},
      {"$d", "[light grey]Tue 03-05-2024"},
      {"$D", "[light grey]Tue 03-05-2024"},
      {"$p", "[light grey]D:\\"},
      {"$P$G", "[light grey]D:\\>"},
      {"$v", "[light grey]MS-DOS Version 6.22"},
      {"$n", "[light grey]D"},
      {"$n$_$n", "[light grey]D\n[light grey]D"},
      {"$b$g$l$q$$", "[light grey]|><=$"},
      {"$B$L$Q", "[light grey]|<="},
      // $h takes back the character before it: the usual way to drop the
      // hundredths of the time.
      {"$t$h$h$h", "[light grey] 9:07:03"},
      {"ab$hc", "[light grey]ac"},
      {"$h$hx", "[light grey]x"},
      {"a$_$hb", "[light grey]a\n[light grey]b"},
      // Codes the shell does not know show nothing, the "$" included.
      {"a$5b$xc$ d$", "[light grey]abcd"},
      {"$", ""},
      {"", ""},
      // A blank at the end stays: the cursor is after it.
      {"Hello, World! ", "[light grey]Hello, World! "},
  };
  ExpectRenders(std::begin(cases), std::end(cases), Context());
}

TEST(PromptRender, ClockFieldsHaveDosWidths) {
  RenderContext c = Context();
  c.clock = {1999, 12, 31, 5, 23, 59, 58, 99};
  EXPECT_EQ(RenderPrompt("$d $t", c), "[light grey]Fri 12-31-1999 23:59:58.99");
  c.clock = {2001, 1, 2, 0, 0, 0, 0, 0};
  EXPECT_EQ(RenderPrompt("$d $t", c), "[light grey]Sun 01-02-2001  0:00:00.00");
  // Every time and date takes the same width, so a prompt lines up.
  for (int hour : {0, 7, 9, 10, 23}) {
    c.clock.hour = hour;
    EXPECT_EQ(compose::TimeText(c.clock).size(), 11u) << hour;
  }
  EXPECT_EQ(compose::TimeText({2000, 1, 1, 6, 7, 5, 3, 0}), " 7:05:03.00");
}

TEST(PromptRender, DateAsTheTargetShellWritesIt) {
  using compose::DosTarget;
  const compose::Clock march{2027, 3, 5, 5, 7, 0, 0, 0};
  const compose::Clock november{2027, 11, 23, 2, 7, 0, 0, 0};
  // MS-DOS 2 pads the month with a blank, the later shells with a zero; the
  // day is zero-padded by both.
  EXPECT_EQ(compose::DateText(march, DosTarget::kMsDos2), "Fri  3-05-2027");
  EXPECT_EQ(compose::DateText(march, DosTarget::kMsDos6), "Fri 03-05-2027");
  EXPECT_EQ(compose::DateText(november, DosTarget::kMsDos2), "Tue 11-23-2027");
  RenderContext c = Context();
  c.clock = march;
  c.target = DosTarget::kMsDos2;
  EXPECT_EQ(RenderPrompt("[$d]", c), "[light grey][Fri  3-05-2027]");
}

// The console drivers: ANSI.SYS, DOSBox 0.74's, and DOSBox-X's, as their
// shells were seen to show these prompts.
TEST(PromptRender, AnsiSysAndDosboxConsoles) {
  using compose::DosTarget;
  // The rest of a row erased in blue.
  const std::string blue_row(79, ' ');
  const struct {
    const char* value;
    std::string ansi_sys;
    std::string dosbox;
    std::string dosbox_x;
  } cases[] = {
      // DOSBox knows no "=" in a sequence: it ends there, "7l" is text.
      {"A$e[=7lB", "[light grey]AB", "[light grey]A7lB", "[light grey]A7lB"},
      {"A$e[?7hB", "[light grey]AB", "[light grey]A7hB", "[light grey]A7hB"},
      // Nor a quote: the key redefinition's text shows. DOSBox-X takes the
      // quote, and the sequence ends at the "x" after it.
      {"A$e[\"x\";\"y\"pB", "<key redefined>\n[light grey]AB", "[light grey]Ax\";\"y\"pB",
       "[light grey]A\";\"y\"pB"},
      {"A$e[=3hB", "<video mode 3>\n[light grey]AB", "[light grey]A3hB", "[light grey]A3hB"},
      // Concealed text shows in DOSBox.
      {"A$e[8mB$e[0mC", "[light grey]A[light grey, concealed]B[light grey]C", "[light grey]ABC",
       "[light grey]ABC"},
      // After a bare reset DOSBox writes in the colours already in the cells;
      // DOSBox-X in its plain colours.
      {"$e[44m$e[K$e[0mX", "[light grey]X[light grey on blue]" + blue_row,
       "[light grey on blue]X" + blue_row, "[light grey]X[light grey on blue]" + blue_row},
      {"$e[44m$e[K$e[0;37mX", "[light grey]X[light grey on blue]" + blue_row,
       "[light grey]X[light grey on blue]" + blue_row,
       "[light grey]X[light grey on blue]" + blue_row},
      // The screen the prompt leaves, after a CLS, in DOSBox: blank in the
      // closing white, so the text after the opening reset is white too.
      {"$e[0m$p$g$e[0;1m", "[light grey]D:\\>", "[white]D:\\>", "[light grey]D:\\>"},
      {"$p$g", "[light grey]D:\\>", "[light grey]D:\\>", "[light grey]D:\\>"},
      {"$e[1;33mA", "[yellow]A", "[yellow]A", "[yellow]A"},
  };
  for (const auto& c : cases) {
    RenderContext context = Context();
    context.glyphs = console::cp437::GlyphSet::kAscii;
    EXPECT_EQ(RenderPrompt(c.value, context), c.ansi_sys) << c.value;
    context.target = DosTarget::kDosboxX;
    EXPECT_EQ(RenderPrompt(c.value, context), c.dosbox_x) << c.value;
    context.target = DosTarget::kDosbox;
    EXPECT_EQ(RenderPrompt(c.value, context), c.dosbox) << c.value;
  }
}

// $v and $d as each target's shell writes them.
TEST(PromptRender, VersionAndDateByTarget) {
  using compose::DosTarget;
  const struct {
    DosTarget target;
    const char* shown;
  } cases[] = {
      {DosTarget::kMsDos2, "[light grey][MS-DOS Version  2.00] Fri  3-05-2027"},
      {DosTarget::kMsDos6, "[light grey][MS-DOS Version 6.22] Fri 03-05-2027"},
      {DosTarget::kFreeDos, "[light grey][FreeCOM version 0.86] Fri 03-05-2027"},
      {DosTarget::kDosboxX,
       "[light grey][DOSBox-X version 2025.02.01. Reported DOS version 5.00.] 05-03-2027"},
      {DosTarget::kDosbox, "[light grey][MS-DOS Version 6.22] Fri 03-05-2027"},
  };
  for (const auto& c : cases) {
    RenderContext context = Context();
    context.clock = {2027, 3, 5, 5, 7, 0, 0, 0};
    context.target = c.target;
    EXPECT_EQ(RenderPrompt("[$v] $d", context), c.shown);
  }
}

// DOSBox-X's shell: the hour of $t not padded, $h a bare backspace.
TEST(PromptRender, DosboxXTimeAndBackspace) {
  RenderContext context = Context();
  context.clock = {2027, 3, 5, 5, 7, 0, 1, 91};
  context.target = compose::DosTarget::kDosboxX;
  EXPECT_EQ(compose::TimeText(context.clock, context.target), "7:00:01.91");
  EXPECT_EQ(RenderPrompt("$t$h$h$h$h$h$h$g", context), "[light grey]7:00>01.91");
  context.target = compose::DosTarget::kMsDos6;
  EXPECT_EQ(RenderPrompt("$t$h$h$h$h$h$h$g", context), "[light grey] 7:00>");
}

// $a $c $f $s: "&", "(", ")" and a blank in DOSBox-X's shell, in either
// case; codes the other shells do not know, which show nothing.
TEST(PromptRender, PunctuationCodesByTarget) {
  using compose::DosTarget;
  for (DosTarget target : {DosTarget::kMsDos2, DosTarget::kMsDos6, DosTarget::kFreeDos,
                           DosTarget::kDosboxX, DosTarget::kDosbox}) {
    RenderContext context = Context();
    context.target = target;
    EXPECT_EQ(RenderPrompt("[$a$c$f$s$A$C$F$S]$g", context),
              target == DosTarget::kDosboxX ? "[light grey][&() &() ]>" : "[light grey][]>")
        << compose::DosTargetHeading(target);
  }
  EXPECT_EQ(compose::CodeAfterDollar('s', DosTarget::kDosboxX), compose::Code::kSpace);
  EXPECT_EQ(compose::CodeAfterDollar('s', DosTarget::kMsDos6), compose::Code::kNothing);
}

TEST(PromptRender, EveryColourNamedAndSentOnDosBlack) {
  const char* names[16] = {"black",     "blue",          "green",       "cyan",
                           "red",       "magenta",       "brown",       "light grey",
                           "dark grey", "light blue",    "light green", "light cyan",
                           "light red", "light magenta", "yellow",      "white"};
  // DOS colour n is ANSI colour kDosToAnsi[n & 7], bright with bold.
  const int dos_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int dos = 0; dos < 16; ++dos) {
    SCOPED_TRACE(dos);
    const int ansi = dos_to_ansi[dos & 7];
    const std::string code =
        "$e[" + std::string(dos >= 8 ? "1;" : "") + std::to_string(30 + ansi) + "mX";
    EXPECT_EQ(RenderPrompt(code, Context()), "[" + std::string(names[dos]) + "]X");
    // Every colour, light grey too, is DOS's own on DOS's black, never the
    // terminal's default one.
    EXPECT_EQ(RenderPrompt(code, Context(Style::kAnsi)),
              "\x1b[0;" + std::to_string((dos >= 8 ? 90 : 30) + ansi) + ";40mX\x1b[0m");
    EXPECT_EQ(RenderPrompt(code, Context(Style::kAnsiBold)),
              std::string("\x1b[0") + (dos >= 8 ? ";1" : "") + ";" + std::to_string(30 + ansi) +
                  ";40mX\x1b[0m");
    if (dos < 8 && dos > 0) {
      EXPECT_EQ(RenderPrompt("$e[" + std::to_string(40 + ansi) + "mX", Context()),
                "[light grey on " + std::string(names[dos]) + "]X");
      EXPECT_EQ(RenderPrompt("$e[" + std::to_string(40 + ansi) + "mX", Context(Style::kAnsi)),
                "\x1b[0;37;" + std::to_string(40 + ansi) + "mX\x1b[0m");
    }
  }
  // The picker's eight codes name the colours the readable prompt shows.
  for (const compose::PickerColour& c : compose::kPickerColours)
    EXPECT_EQ(RenderPrompt(std::string(c.code) + "X", Context()),
              "[" + std::string(names[c.screen_colour]) + "]X")
        << c.code;
}

// The console driver's rules, each pinned by a prompt and the screen it
// gives: characters and colours row by row.
TEST(PromptRender, ConsoleDriverRules) {
  const Case cases[] = {
      // Attributes combine; 0 and an empty list reset them.
      {"$e[0mA$e[1mB$e[0;1mC$e[mD", "[light grey]A[white]BC[light grey]D"},
      {"$e[32;1mA$e[0;32mB", "[light green]A[green]B"},
      {"$e[1;33;44mA", "[yellow on blue]A"},
      {"$e[5;31mA", "[red, blinking]A"},
      // ESC[7m is black on light grey whatever the colours were, bold and
      // blinking gone; a colour after it changes only its own part.
      {"$e[1;31;44mA$e[7mB$e[0mC$e[7;32mD",
       "[light red on blue]A[black on light grey]B[light grey]C[green on light grey]D"},
      {"$e[5;1;33mA$e[7mB", "[yellow, blinking]A[black on light grey]B"},
      // ESC[8m conceals under ANSI.SYS until the next 0.
      {"[$e[8mHID$e[0m]", "[light grey][[light grey, concealed]HID[light grey]]"},
      {"$e[8;31mB$e[1mC", "[red, concealed]B[light red, concealed]C"},
      // Numbers the driver does not know change nothing; the others in the
      // same sequence still act (4, underline, is for monochrome screens).
      {"A$e[4mB$e[99;1;31mC", "[light grey]AB[light red]C"},
      {"$e[38;5;1mA", "[white, blinking]A"},
      // A colour change with no text after it shows nothing.
      {"A$e[1;31m", "[light grey]A"},
      // ESC followed by anything but "[" takes that character with it.
      {"A$exBCD", "[light grey]ABCD"},
      {"$e$e[1;32mE", "[light grey][1;32mE"},
      {"$e]FG$e", "[light grey]FG"},
      // Cursor moves: a later character lands elsewhere, overwriting.
      {"ABCDEF$e[3DX", "[light grey]ABCXEF"},
      {"ABCDEF$e[3DX$e[sYY$e[uZ", "[light grey]ABCXZY"},
      {"AB$e[3;10HQ$e[AU$e[BW$e[2CR$g",
       "[light grey]AB\n[light grey]          U\n[light grey]         Q W  R>"},
      {"$e[HA$e[0;0fB", "[light grey]B"},
      {"A$e[99D$e[99AB", "[light grey]B"},
      {"$e[3BA", "\n\n\n[light grey]A"},
      {"$e[200CA", "[light grey]" + std::string(79, ' ') + "A\n"},
      // Erase to the end of the row in the current colours; the cursor stays.
      {"ABCD$e[2D$e[K", "[light grey]AB"},
      {"AB$e[44m$e[KC", "[light grey]AB[light grey on blue]C" + std::string(77, ' ')},
      // A sequence ends at the first character that is no parameter: an
      // unknown command is taken with it, a control character too.
      {"A$e[1;3xD", "[light grey]AD"},
      {"A$e[2;5$e[1;32mC", "[light grey]A[1;32mC"},
      {"A$e[1;3$_B", "[light grey]A\n[light grey] B"},
      // The blank that pads the hour ends the sequence and goes with it.
      {"$e[$t", "[light grey]9:07:03.04"},
      // Mode numbers: 7 is line wrap, on or off.
      {"A$e[=7hB$e[?7lC", "[light grey]ABC"},
      // A key redefinition, its quoted text read to the closing quote.
      {"A$e[0;68;\"dir\";13pB", "\u27e8key redefined\u27e9\n[light grey]AB"},
      {"$e[=1hA", "\u27e8video mode 1\u27e9\n[light grey]A"},
      // Left open at the end: nothing shows (the key typed next ends it).
      {"A$e[1;3", "[light grey]A"},
      {"A$e", "[light grey]A"},
      // A clear wipes what came before; it is named, since a screen cannot
      // show it.
      {"AB$e[2JC", "\u27e8clear screen\u27e9\n[light grey]C"},
      {"$e[44mA$e[2J", "\u27e8clear screen\u27e9\n[light grey on blue]" + std::string(80, ' ')},
      {"$e[2J", "\u27e8clear screen\u27e9"},
      {"$E[2Jx", "\u27e8clear screen\u27e9\n[light grey]x"},
  };
  ExpectRenders(std::begin(cases), std::end(cases), Context());
  // In ASCII the markers' brackets are "<" and ">".
  EXPECT_EQ(RenderPrompt("$e[2Jx", Context(Style::kNamed, false)), "<clear screen>\n[light grey]x");
  // On the terminal: one SGR per change, none repeated, every colour DOS's
  // own on DOS's black (light grey where none is set), never the terminal's
  // default ones, each row leaving the terminal's colours as they were.
  EXPECT_EQ(RenderPrompt("$e[0mA$e[1mB$e[0;1mC$e[mD", Context(Style::kAnsi)),
            "\x1b[0;37;40mA\x1b[0;97;40mBC\x1b[0;37;40mD\x1b[0m");
  EXPECT_EQ(RenderPrompt("$e[0mA$e[1mB", Context(Style::kAnsiBold)),
            "\x1b[0;37;40mA\x1b[0;1;37;40mB\x1b[0m");
  EXPECT_EQ(RenderPrompt("A$_$_B", Context(Style::kAnsi)),
            "\x1b[0;37;40mA\x1b[0m\n\n\x1b[0;37;40mB\x1b[0m");
  EXPECT_EQ(RenderPrompt("$e[1;33;44mA$_B", Context(Style::kAnsi)),
            "\x1b[0;93;44mA\x1b[0m\n\x1b[0;93;44mB\x1b[0m");
  EXPECT_EQ(RenderPrompt("$e[1;33;44mA$_B", Context(Style::kAnsiBold)),
            "\x1b[0;1;33;44mA\x1b[0m\n\x1b[0;1;33;44mB\x1b[0m");
  EXPECT_EQ(RenderPrompt("$e[5;8;31mA", Context(Style::kAnsi)), "\x1b[0;31;40;5;8mA\x1b[0m");
  // Blanks on the same background need no change of colours.
  EXPECT_EQ(RenderPrompt("$e[1;33mA$e[0m $e[1;33mB", Context()), "[yellow]A B");
  for (const char* value :
       {"$e[2J", "$e[1;1H$e[s", "$e[0;68;\"dir\";13p", "$e[1;3", "$ex", "a\x1b[2Jb", "\x1b"}) {
    std::string out = RenderPrompt(value, Context(Style::kAnsi));
    // The only escape characters sent are those of the colour codes.
    for (std::size_t at = out.find('\x1b'); at != std::string::npos; at = out.find('\x1b', at + 1))
      EXPECT_EQ(out.substr(at, 3), "\x1b[0") << value;
    EXPECT_EQ(out.find("2J"), std::string::npos) << value;
  }
}

TEST(PromptRender, TheScreenWrapsAndScrolls) {
  // 85 characters wrap into the second row.
  EXPECT_EQ(RenderPrompt(std::string(85, 'x'), Context()),
            "[light grey]" + std::string(80, 'x') + "\n[light grey]xxxxx");
  // With wrap off the last column takes every further character.
  EXPECT_EQ(RenderPrompt("$e[7l" + std::string(79, 'x') + "AB", Context()),
            "[light grey]" + std::string(79, 'x') + "B");
  // 30 rows on a 25-row screen: the first five scroll away.
  std::string value;
  for (int i = 0; i < 30; ++i) value += std::string(1, static_cast<char>('a' + i % 26)) + "$_";
  const compose::PromptScreen screen = compose::RenderScreen(value, Context());
  EXPECT_EQ(screen.last_row, 24);
  EXPECT_EQ(screen.at(0, 0).ch, 'g');
  EXPECT_EQ(screen.at(23, 0).ch, 'd');
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_col, 0);
}

TEST(PromptRender, ARowOfAGivenWidthForALiveView) {
  RenderContext c = Context();
  const compose::PromptScreen screen = compose::RenderScreen("$e[1;32m$p$e[1;37m$g", c, 40, 1);
  ASSERT_EQ(screen.rows.size(), 1u);
  EXPECT_EQ(screen.written(0), 4);
  EXPECT_EQ(screen.at(0, 0), (compose::Cell{'D', 0x0A, false}));
  EXPECT_EQ(screen.at(0, 3), (compose::Cell{'>', 0x0F, false}));
  EXPECT_EQ(screen.at(0, 4), compose::Cell{});
  EXPECT_EQ(screen.cursor_col, 4);
  EXPECT_EQ(compose::RowText(screen, 0, c), "[light green]D:\\[white]>");
  // A narrow row wraps, and on one row the wrap scrolls: the end stays.
  const compose::PromptScreen narrow = compose::RenderScreen("abcdefgh", c, 5, 1);
  EXPECT_EQ(compose::RowText(narrow, 0, c), "[light grey]fgh");
}

TEST(PromptRender, ControlAndHighBytesFromTypedTextAreGlyphsOrActions) {
  const Case utf8[] = {
      // The bell only beeps; other control characters are glyphs of the PC.
      {"a\x07z", "[light grey]az"},
      {"a\x01\x1a", "[light grey]a\u263a\u2192"},
      {"\x84\xdb\xb3", "[light grey]\u00e4\u2588\u2502"},
      // A tab goes on to the next multiple of 8 columns, CR to column 0 and
      // a line feed alone one row down in the same column.
      {"ab\tc", "[light grey]ab      c"},
      // At the right edge it ends the row: the line wraps (as the MS-DOS 2
      // shell was seen to do); with wrap off it stays in the last column.
      {std::string(76, 'a') + "\tX", "[light grey]" + std::string(76, 'a') + "\n[light grey]X"},
      {"$e[=7l" + std::string(78, 'a') + "\tX", "[light grey]" + std::string(78, 'a') + " X"},
      {"abc\rX", "[light grey]Xbc"},
      {"ab\ncd", "[light grey]ab\n[light grey]  cd"},
      // A typed backspace character moves back without erasing.
      {"ab\x08", "[light grey]ab"},
      {"ab\x08X", "[light grey]aX"},
  };
  ExpectRenders(std::begin(utf8), std::end(utf8), Context());
  EXPECT_EQ(RenderPrompt(std::string("a\0b", 3), Context()), "[light grey]a b");
  // In ASCII, the glyphs' stand-ins.
  EXPECT_EQ(RenderPrompt("\x84\xdb", Context(Style::kNamed, false)), "[light grey]a#");
  EXPECT_EQ(RenderPrompt("\x84", Context(Style::kAnsi, false)), "\x1b[0;37;40ma\x1b[0m");
}

TEST(PromptRender, PromptCutAt255InsideACode) {
  // Fifty "$e[2J" items fill PRO to 255; a colour after 250 characters keeps
  // only "$e[1;" of its code. The block's end code then breaks into it.
  std::string pro = "$e[0m";
  for (int i = 0; i < 49; ++i) pro += "$e[2J";
  ASSERT_EQ(pro.size(), 250u);
  pro += std::string("$e[1;31m").substr(0, 5);
  ASSERT_EQ(pro.size(), 255u);
  std::string want;
  for (int i = 0; i < 49; ++i) want += "\u27e8clear screen\u27e9";
  // "$e[1;" then "$e[0;1m": the second ESC ends the first sequence and is
  // taken with it, and "[0;1m" is text.
  want += "\n[light grey][0;1m";
  EXPECT_EQ(RenderPrompt(pro + "$e[0;1m", Context()), want);
  // Cut after the "$" of a code: "$" and the end code's "$" make one "$",
  // and the rest of the end code is text.
  std::string dollar(254, 'x');
  dollar += '$';
  EXPECT_EQ(RenderPrompt(dollar + "$e[0;1m", Context()),
            "[light grey]" + std::string(80, 'x') + "\n[light grey]" + std::string(80, 'x') +
                "\n[light grey]" + std::string(80, 'x') + "\n[light grey]" + std::string(14, 'x') +
                "$e[0;1m");
  EXPECT_TRUE(compose::PromptEffects("$e[1;3").ends_inside_sequence);
  EXPECT_FALSE(compose::PromptEffects(pro + "$e[0;1m").ends_inside_sequence);
  EXPECT_TRUE(compose::PromptEffects(pro + "$e[0;1m").clears_screen);
  EXPECT_FALSE(compose::PromptEffects("$e[2K$l2J").clears_screen);
  EXPECT_TRUE(compose::PromptEffects("$e[8mx").conceals);
  EXPECT_FALSE(compose::PromptEffects("$e[8m").conceals);
  // DOSBox's console knows no "=" modes: the sequence ends at the "=" there,
  // where ANSI.SYS still waits for the rest of it.
  EXPECT_TRUE(compose::PromptEffects("$p$e[=").ends_inside_sequence);
  EXPECT_FALSE(compose::PromptEffects("$p$e[=", batch::DosTarget::kDosbox).ends_inside_sequence);
}

TEST(PromptRender, VisibleTextOfBatchLines) {
  using console::cp437::GlyphSet;
  EXPECT_EQ(compose::VisibleText("PROMPT \x1b[2J\x84", GlyphSet::kUtf8), "PROMPT ^[[2J\u00e4");
  EXPECT_EQ(compose::VisibleText("PROMPT \x1b[2J\x84", GlyphSet::kAscii), "PROMPT ^[[2Ja");
}

TEST(PromptCodes, SplitsAtEachDollar) {
  using compose::Code;
  std::vector<compose::Part> parts = compose::SplitPromptCodes("ab$t$$c$e[1m$");
  ASSERT_EQ(parts.size(), 7u);
  const Code want[] = {Code::kText,   Code::kTime, Code::kDollar,    Code::kText,
                       Code::kEscape, Code::kText, Code::kLoneDollar};
  const std::size_t pos[] = {0, 2, 4, 6, 7, 9, 12};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].code, want[i]) << i;
    EXPECT_EQ(parts[i].pos, pos[i]) << i;
  }
}

}  // namespace
}  // namespace vorlindex
