// The prompt renderer: every "$" code, every colour, unknown codes, control
// sequences and characters from typed text, and prompts cut short.
#include "compose/prompt_render.h"

#include <gtest/gtest.h>

#include <string>

#include "compose/colour_table.h"
#include "compose/prompt_codes.h"

namespace vorlindex {
namespace {

using prompt::RenderContext;
using prompt::RenderPrompt;
using prompt::Style;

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
  const char* value;
  const char* shown;
};

void ExpectRenders(const Case* begin, const Case* end, const RenderContext& context) {
  for (const Case* c = begin; c != end; ++c)
    EXPECT_EQ(RenderPrompt(c->value, context), c->shown) << "value " << c->value;
}

TEST(PromptRender, EveryCodeInEitherCase) {
  const Case cases[] = {
      {"$t", "[light grey]09:07:03.04"},
      {"$T", "[light grey]09:07:03.04"},
      {"$d", "[light grey]Tue 03-05-2024"},
      {"$D", "[light grey]Tue 03-05-2024"},
      {"$p", "[light grey]D:\\"},
      {"$P$G", "[light grey]D:\\>"},
      {"$v", "[light grey]MS-DOS Version 6.22"},
      {"$n", "[light grey]D"},
      {"$n$_$n", "[light grey]D\nD"},
      {"$b$g$l$q$$", "[light grey]|><=$"},
      {"$B$L$Q", "[light grey]|<="},
      // $h takes back the character before it: the usual way to drop the
      // hundredths of the time.
      {"$t$h$h$h", "[light grey]09:07:03"},
      {"ab$hc", "[light grey]ac"},
      {"$h$hx", "[light grey]x"},
      {"a$_$hb", "[light grey]a\nb"},
      // Codes the shell does not know show nothing, the "$" included.
      {"a$5b$xc$ d$", "[light grey]abcd"},
      {"$", ""},
      {"", ""},
      // Plain text with the characters DOS shows as they are.
      {"Hello, World!", "[light grey]Hello, World!"},
  };
  ExpectRenders(std::begin(cases), std::end(cases), Context());
}

TEST(PromptRender, ClockFieldsAreZeroPadded) {
  RenderContext c = Context();
  c.clock = {1999, 12, 31, 5, 23, 59, 58, 99};
  EXPECT_EQ(RenderPrompt("$d $t", c), "[light grey]Fri 12-31-1999 23:59:58.99");
  c.clock = {2001, 1, 2, 0, 0, 0, 0, 0};
  EXPECT_EQ(RenderPrompt("$d $t", c), "[light grey]Sun 01-02-2001 00:00:00.00");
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
    EXPECT_EQ(RenderPrompt(code, Context(Style::kAnsi)),
              "\x1b[0;" + std::to_string((dos >= 8 ? 90 : 30) + ansi) + ";40mX\x1b[0m");
    EXPECT_EQ(RenderPrompt(code, Context(Style::kAnsiBold)),
              std::string("\x1b[0;") + (dos >= 8 ? "1;" : "") + std::to_string(30 + ansi) +
                  ";40mX\x1b[0m");
    if (dos < 8) {
      EXPECT_EQ(RenderPrompt("$e[" + std::to_string(40 + ansi) + "mX", Context()),
                dos == 0 ? "[light grey]X" : "[light grey on " + std::string(names[dos]) + "]X");
      EXPECT_EQ(RenderPrompt("$e[" + std::to_string(40 + ansi) + "mX", Context(Style::kAnsi)),
                "\x1b[0;37;" + std::to_string(40 + ansi) + "mX\x1b[0m");
    }
  }
  // The picker's eight codes name the colours the readable prompt shows.
  for (const PickerColour& c : kPickerColours)
    EXPECT_EQ(RenderPrompt(std::string(c.code) + "X", Context()),
              "[" + std::string(names[c.screen_colour]) + "]X")
        << c.code;
}

TEST(PromptRender, AttributesCombineAndResetAsAnsiSysDoes) {
  const Case cases[] = {
      {"$e[0mA$e[1mB$e[0;1mC$e[mD", "[light grey]A[white]BC[light grey]D"},
      {"$e[32;1mA$e[0;32mB", "[light green]A[green]B"},
      {"$e[1;33;44mA", "[yellow on blue]A"},
      {"$e[7mA", "[black on light grey]A"},
      {"$e[5;31mA", "[red, blinking]A"},
      {"$e[8mA", "[light grey, hidden]A"},
      // A colour change with no text after it shows nothing.
      {"A$e[1;31m", "[light grey]A"},
      {"$e[1;32mA$e[1;32mB", "[light green]AB"},
  };
  ExpectRenders(std::begin(cases), std::end(cases), Context());
  // On the terminal: one SGR per change, none repeated, every colour DOS's
  // own on DOS's black (light grey where none is set), never the terminal's
  // default ones, and the line end and the end of the prompt leaving the
  // terminal's colours as they were.
  EXPECT_EQ(RenderPrompt("$e[0mA$e[1mB$e[0;1mC$e[mD", Context(Style::kAnsi)),
            "\x1b[0;37;40mA\x1b[0;97;40mBC\x1b[0;37;40mD\x1b[0m");
  EXPECT_EQ(RenderPrompt("$e[0mA$e[1mB", Context(Style::kAnsiBold)),
            "\x1b[0;37;40mA\x1b[0;1;37;40mB\x1b[0m");
  EXPECT_EQ(RenderPrompt("$e[1;33;44mA$_B", Context(Style::kAnsi)),
            "\x1b[0;93;44mA\x1b[0m\n\x1b[0;93;44mB\x1b[0m");
  EXPECT_EQ(RenderPrompt("$e[1;33;44mA$_B", Context(Style::kAnsiBold)),
            "\x1b[0;1;33;44mA\x1b[0m\n\x1b[0;1;33;44mB\x1b[0m");
  EXPECT_EQ(RenderPrompt("A$_$_B", Context(Style::kAnsi)),
            "\x1b[0;37;40mA\x1b[0m\n\n\x1b[0;37;40mB\x1b[0m");
  EXPECT_EQ(RenderPrompt("$e[5;7;8;31mA", Context(Style::kAnsi)), "\x1b[0;31;40;5;7;8mA\x1b[0m");
}

TEST(PromptRender, OtherSequencesAreMarkersNeverSentRaw) {
  const Case utf8[] = {
      {"$e[2J", "[light grey]\u27e8clear screen\u27e9"},
      {"$E[2Jx", "[light grey]\u27e8clear screen\u27e9x"},
      {"$e[K", "[light grey]\u27e8erase to end of line\u27e9"},
      {"$e[s$e[1;1H$e[u", "[light grey]\u27e8ESC[s\u27e9\u27e8ESC[1;1H\u27e9\u27e8ESC[u\u27e9"},
      {"$e[=7h", "[light grey]\u27e8ESC[=7h\u27e9"},
      // A key redefinition, its quoted text kept whole.
      {"$e[0;68;\"dir\";13p", "[light grey]\u27e8ESC[0;68;\"dir\";13p\u27e9"},
      // An SGR with a number ANSI.SYS does not know changes nothing.
      {"$e[38;5;1mA", "[light grey]\u27e8ESC[38;5;1m\u27e9A"},
      {"$e[4mA", "[light grey]\u27e8ESC[4m\u27e9A"},
      // An escape character that starts no sequence.
      {"$ex", "[light grey]\u27e8ESC\u27e9x"},
      {"$e$e[1;31mA", "[light grey]\u27e8ESC\u27e9[light red]A"},
      // Broken off by another code, or by the end of the prompt.
      {"$e[1;3$e[0mA", "[light grey]\u27e8ESC[1;3\u2026\u27e9A"},
      {"$e[1;3$_A", "[light grey]\u27e8ESC[1;3\u2026\u27e9\nA"},
      {"A$e[1;3", "[light grey]A\u27e8ESC[1;3\u2026\u27e9"},
      {"A$e", "[light grey]A\u27e8ESC\u27e9"},
      // The time's digits feed a sequence like any other characters.
      {"$e[$t", "[light grey]\u27e8ESC[09\u2026\u27e9:07:03.04"},
  };
  ExpectRenders(std::begin(utf8), std::end(utf8), Context());
  const Case ascii[] = {
      {"$e[2J", "[light grey]<clear screen>"},
      {"$e[1;1H", "[light grey]<ESC[1;1H>"},
      {"$e[1;3", "[light grey]<ESC[1;3...>"},
      {"$ex", "[light grey]<ESC>x"},
  };
  ExpectRenders(std::begin(ascii), std::end(ascii), Context(Style::kNamed, false));
  for (const char* value :
       {"$e[2J", "$e[1;1H$e[s", "$e[0;68;\"dir\";13p", "$e[1;3", "$ex", "a\x1b[2Jb", "\x1b"}) {
    std::string out = RenderPrompt(value, Context(Style::kAnsi));
    // The only escape characters sent are those of the colour codes.
    for (std::size_t at = out.find('\x1b'); at != std::string::npos; at = out.find('\x1b', at + 1))
      EXPECT_EQ(out.substr(at, 3), "\x1b[0") << value;
    EXPECT_EQ(out.find("2J"), std::string::npos) << value;
  }
}

TEST(PromptRender, ControlAndHighBytesFromTypedTextAreShownVisibly) {
  const Case utf8[] = {
      {"a\x07z", "[light grey]a\u27e8^G\u27e9z"},
      {"\x1b[2J", "[light grey]\u27e8clear screen\u27e9"},
      {"\t\r\n\x7f", "[light grey]\u27e8^I\u27e9\u27e8^M\u27e9\u27e8^J\u27e9\u27e8^?\u27e9"},
      {"\x84\xdb\xb3", "[light grey]\u00e4\u2588\u2502"},
      {"$e[0;\x07m", "[light grey]\u27e8ESC[0;\u2026\u27e9\u27e8^G\u27e9m"},
  };
  ExpectRenders(std::begin(utf8), std::end(utf8), Context());
  EXPECT_EQ(RenderPrompt(std::string("a\0b", 3), Context()), "[light grey]a\u27e8^@\u27e9b");
  // In ASCII, the glyphs' stand-ins.
  EXPECT_EQ(RenderPrompt("\x84\xdb\x07", Context(Style::kNamed, false)), "[light grey]a#<^G>");
  EXPECT_EQ(RenderPrompt("\x84", Context(Style::kAnsi, false)), "\x1b[0;37;40ma\x1b[0m");
  // A typed backspace character is a marker, not an erase.
  EXPECT_EQ(RenderPrompt("ab\x08", Context()), "[light grey]ab\u27e8^H\u27e9");
}

TEST(PromptRender, PromptCutAt255InsideACode) {
  // Fifty "$e[2J" items fill PRO to 255; a colour after 250 characters keeps
  // only "$e[1;" of its code. The block's end code then breaks into it.
  std::string pro = "$e[0m";
  for (int i = 0; i < 49; ++i) pro += "$e[2J";
  ASSERT_EQ(pro.size(), 250u);
  pro += std::string("$e[1;31m").substr(0, 5);
  ASSERT_EQ(pro.size(), 255u);
  std::string want = "[light grey]";
  for (int i = 0; i < 49; ++i) want += "\u27e8clear screen\u27e9";
  want += "\u27e8ESC[1;\u2026\u27e9";
  EXPECT_EQ(RenderPrompt(pro + "$e[0;1m", Context()), want);
  // Cut after the "$" of a code: "$" and the end code's "$" make one "$",
  // and the rest of the end code is text.
  std::string dollar(254, 'x');
  dollar += '$';
  EXPECT_EQ(RenderPrompt(dollar + "$e[0;1m", Context()),
            "[light grey]" + std::string(254, 'x') + "$e[0;1m");
  EXPECT_TRUE(prompt::PromptEffects("$e[1;3").ends_inside_sequence);
  EXPECT_FALSE(prompt::PromptEffects(pro + "$e[0;1m").ends_inside_sequence);
  EXPECT_TRUE(prompt::PromptEffects(pro + "$e[0;1m").clears_screen);
  EXPECT_FALSE(prompt::PromptEffects("$e[2K$l2J").clears_screen);
}

TEST(PromptRender, VisibleTextOfBatchLines) {
  using console::cp437::GlyphSet;
  EXPECT_EQ(prompt::VisibleText("PROMPT \x1b[2J\x84", GlyphSet::kUtf8), "PROMPT ^[[2J\u00e4");
  EXPECT_EQ(prompt::VisibleText("PROMPT \x1b[2J\x84", GlyphSet::kAscii), "PROMPT ^[[2Ja");
}

TEST(PromptCodes, SplitsAtEachDollar) {
  using prompt::Code;
  std::vector<prompt::Part> parts = prompt::SplitPromptCodes("ab$t$$c$e[1m$");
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
