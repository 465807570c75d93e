// The editing mode (--edit) in whole sessions, keys in, cells and files out:
// undo, the row that shows the prompt as DOS does, the warnings on the status
// bar, quitting without saving and the drive question that asks again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "compose/prompt_row.h"
#include "compose/screen_layout.h"
#include "console/status_bar.h"
#include "install/dialog_layout.h"
#include "program/report.h"
#include "program/report_context.h"
#include "program/run_history.h"
#include "session.h"

namespace vorlindex {
namespace {

using testing::RowText;
using testing::Session;

constexpr char kBackspace = '\b', kEsc = '\x1b';
constexpr uint8_t kOnBlack = 0x00;

install::InstallOptions Edit() {
  return {.edit = true};
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

uint8_t Attr(int fg) {
  return static_cast<uint8_t>(kOnBlack | fg);
}

// The readable prompt on row 23, from its first column, trailing blanks cut.
std::string Readable(const console::Screen& s) {
  std::string text = RowText(s, compose::layout::kPromptRow, 17, 80);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Row 24 after its label, trailing blanks cut.
std::string Live(const console::Screen& s) {
  std::string text = RowText(s, compose::layout::kLiveRow, 17, 80);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string StatusKeys(const console::Screen& s) {
  std::string bar = RowText(s, console::status_bar::kRow, 26, console::status_bar::kLastCol);
  bar.erase(bar.find_last_not_of(' ') + 1);
  return bar;
}

// Backspace takes back whole items: the code, the colour change, the label
// and the colour Q reuses, down to the empty prompt.
TEST(EditMode, BackspaceTakesBackTheLastItem) {
  struct Case {
    std::string keys;
    std::string codes;
    std::string readable;
    int16_t last_colour;
  } cases[] = {
      {"3c1a\b", "$e[0m$e[1;32m$p", "<DIR>", 10},
      {"3c1a\b\b", "$e[0m", "", 15},
      {"\b\b", "$e[0m", "", 15},                             // nothing to take back
      {"1c8dHi\r\b", "$e[0m$e[1;32m$t", "<TIME>", 10},       // free text
      {"1c8d\r\b", "$e[0m$e[1;32m$t", "<TIME>", 10},         // empty text: its colour
      {"1c67\b\b", "$e[0m$e[1;32m$t", "<TIME>", 10},         // items without a picker
      {"3c\b1q", "$e[0m$t", "<TIME>", 15},                   // Q: the colour before
      {"1b3c\b4q", "$e[0m$e[1;31m$t$v", "<TIME><VER>", 12},  // Q: the one before that
      {"3c1a\b2e", "$e[0m$e[1;32m$p$e[1;34m$d", "<DIR><DATE>", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Session s(Edit());
    s.Run(c.keys);
    ASSERT_TRUE(s.ran_out);
    EXPECT_EQ(s.program.builder().prompt_codes(), c.codes);
    EXPECT_EQ(Readable(s.waiting), c.readable);
    EXPECT_EQ(s.program.builder().mirror_column(), 17 + static_cast<int>(c.readable.size()));
    EXPECT_EQ(s.program.builder().last_colour(), c.last_colour);
  }
  Session typed(Edit());
  typed.Run("8aA\r8bB\r\b");
  ASSERT_EQ(typed.program.builder().typed_texts().size(), 1u);
  EXPECT_EQ(typed.program.builder().typed_texts()[0].text, "A");
}

TEST(EditMode, UndoneItemsAreNotWritten) {
  Session s(Edit());
  EXPECT_EQ(s.Run("3c1a\bQn"), 0);
  EXPECT_NE(ReadFile(s.dir / "PRMPT.BAT").find("\r\nPrompt $e[0m$e[1;32m$p$e[0;1m\r\n"),
            std::string::npos);
}

// Without --edit, Backspace and Esc are keys that name no item.
TEST(EditMode, WithoutItBackspaceAndEscAreInvalid) {
  for (char key : {kBackspace, kEsc}) {
    Session s;
    s.Run(std::string("3c") + key);
    EXPECT_EQ(s.program.builder().prompt_codes(), "$e[0m$e[1;32m$p");
    EXPECT_EQ(RowText(s.waiting, compose::layout::kInvalidRow, 1, 36),
              "Invalid selection. Please try again.");
    EXPECT_EQ(RowText(s.waiting, compose::layout::kLiveRow), std::string(80, ' '));
  }
}

TEST(EditMode, RowTwentyFourShowsThePromptAsDos) {
  Session s(Edit());
  s.Run("3c");
  EXPECT_EQ(RowText(s.waiting, compose::layout::kLiveRow, 1, 16), "  As DOS shows: ");
  EXPECT_EQ(Live(s.waiting), "C:\\");
  for (int col = 17; col <= 19; ++col) EXPECT_EQ(s.waiting.At(col, 24).attr, Attr(10)) << col;

  Session back(Edit());
  back.Run("3c\b");
  EXPECT_EQ(Live(back.waiting), "");

  // Line break and clear screen as markers; | > < as typed.
  Session markers(Edit());
  markers.Run("768h<a|b>\r");
  EXPECT_EQ(Live(markers.waiting), "<clear screen><line break><a|b>");
  EXPECT_EQ(markers.waiting.At(43, 24).attr, Attr(15));
  // A clear wipes what DOS showed before it.
  Session cleared(Edit());
  cleared.Run("3c7");
  EXPECT_EQ(Live(cleared.waiting), "<clear screen>");
}

// Row 24 shows the block's line as the batch file runs it: a lone "%" is
// dropped by every MS-DOS; an unset variable stays as "NAME%" in MS-DOS 2
// only.
TEST(EditMode, RowTwentyFourReplacesPercentAsTheTargetDoes) {
  const struct {
    batch::DosTarget target;
    const char* typed;
    const char* live;
  } cases[] = {
      {batch::DosTarget::kMsDos6, "100% off", "100 off"},
      {batch::DosTarget::kMsDos2, "100% off", "100 off"},
      {batch::DosTarget::kMsDos6, "a%x%b", "ab"},
      {batch::DosTarget::kMsDos2, "a%x%b", "ax%b"},
  };
  for (const auto& c : cases) {
    install::InstallOptions options = Edit();
    options.target = c.target;
    Session s(options);
    s.Run(std::string("8a") + c.typed + "\r");
    EXPECT_EQ(Live(s.waiting), c.live) << c.typed;
  }
}

// Row 24 follows the target's console: in DOSBox the text after the
// block's opening reset takes the colours of the screen the prompt leaves,
// white from its closing code.
TEST(PromptRow, FollowsTheTargetsConsole) {
  const std::string value = "$e[0mx$e[0;1m";
  EXPECT_EQ(compose::PromptRow(value, 4, batch::DosTarget::kMsDos6)[0].attr, 0x07);
  EXPECT_EQ(compose::PromptRow(value, 4, batch::DosTarget::kDosbox)[0].attr, 0x0F);
  EXPECT_EQ(compose::PromptRow(value, 4, batch::DosTarget::kDosbox)[0].ch, 'x');
}

// The characters of a rendering in the named style, on one line: colour
// names out, the markers and rows of the report joined as row 24 joins them.
std::string Plain(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') {
      const std::size_t close = text.find(']', i);
      const std::string name = text.substr(i + 1, close - i - 1);
      if (name.find_first_of("abcdefghijklmnopqrstuvwxyz") == 0) {
        i = close;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// For the same typed prompt, row 24, the report after the run and
// --history show the same characters, for each target.
TEST(EditMode, RowTwentyFourTheReportAndTheHistoryAgree) {
  for (const char* typed : {"100% off", "a%x%b", "50%% [%comspec%]"}) {
    for (batch::DosTarget target : {batch::DosTarget::kMsDos2, batch::DosTarget::kMsDos6}) {
      SCOPED_TRACE(std::string(typed) + (target == batch::DosTarget::kMsDos2 ? " 2" : " 6"));
      install::InstallOptions options = Edit();
      options.target = target;
      Session s(options);
      s.Run(std::string("8a") + typed + "\r");
      const std::string live = Live(s.waiting);
      const std::string codes = s.program.builder().prompt_codes();
      compose::RenderContext context;
      context.glyphs = console::cp437::GlyphSet::kAscii;
      context.target = target;
      const std::string report = RunReport({}, codes, {}, context);
      const std::string head = "shows it on drive C:\n  ";
      const std::size_t at = report.find(head);
      ASSERT_NE(at, std::string::npos) << report;
      const std::string shown = report.substr(at + head.size());
      const std::string listing = HistoryListing({{"a", 1, "done", codes}}, context,
                                                 [](int64_t) { return std::string("T"); });
      // The report ends the prompt with the block's closing code: the same
      // characters, in white.
      EXPECT_EQ(Plain(shown.substr(0, shown.find('\n'))), live);
      EXPECT_EQ(Plain(listing), " 1  T  " + live + "  (done)\n");
    }
  }
}

// A row that cannot show all of its prompt shows the tail, after the cut
// mark: row 23 no longer wraps into row 24.
TEST(EditMode, LongPromptsShowTheirTail) {
  Session s(Edit());
  std::string keys;
  for (int i = 0; i < 12; ++i) keys += "1c";
  keys += "3d";  // 12 x "<TIME>" and "<DIR>": 77 columns
  s.Run(keys);
  const std::string readable = RowText(s.waiting, compose::layout::kPromptRow, 17, 80);
  EXPECT_EQ(readable[0], compose::layout::kCutMark);
  EXPECT_TRUE(readable.ends_with("<TIME><DIR>")) << readable;
  EXPECT_EQ(s.waiting.At(80, 23).attr, Attr(14));
  const std::string live = RowText(s.waiting, compose::layout::kLiveRow, 17, 80);
  EXPECT_EQ(live[0], compose::layout::kCutMark);
  EXPECT_TRUE(live.ends_with("C:\\")) << live;
  EXPECT_EQ(s.waiting.At(80, 24).attr, Attr(14));

  Session back(Edit());  // taken back to what fits, the mark goes
  back.Run(keys + "\b\b\b");
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "<TIME>";
  EXPECT_EQ(Readable(back.waiting), ten);
}

// Row 24 shows $d and $t as the report does: the date and time of drawing.
TEST(EditMode, RowTwentyFourShowsTheDateAndTimeNow) {
  const compose::Clock before = Now();
  Session s(Edit());
  s.Run("2c8h \r1c");
  const compose::Clock after = Now();
  const std::string live = RowText(s.waiting, compose::layout::kLiveRow, 17, 80);
  // The time to the minute: the drawing came between the two looks.
  const auto shown = [&](const compose::Clock& c) {
    return compose::DateText(c) + " " + compose::TimeText(c).substr(0, 6);
  };
  EXPECT_TRUE(live.starts_with(shown(before)) || live.starts_with(shown(after)))
      << live << " is neither " << shown(before) << " nor " << shown(after);
}

TEST(PromptRow, CellsOfTheRendering) {
  struct Case {
    std::string value;
    int width;
    std::string text;
  } cases[] = {
      {"$e[0m", 5, "     "},
      {"$e[1;33m$n$g", 5, "C>   "},
      {"abcdefgh", 5,
       "\xae"
       "efgh"},
      {"$_x", 14, "<line break>x "},
      {"\x82", 2, "\x82 "},  // a code page 437 letter stays itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto cells = compose::PromptRow(c.value, c.width);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(c.width));
    std::string text;
    for (const console::Cell& cell : cells) text += static_cast<char>(cell.ch);
    EXPECT_EQ(text, c.text);
  }
  EXPECT_EQ(compose::PromptRow("$e[1;33m$n", 1)[0].attr, 0x0E);
  EXPECT_EQ(compose::PromptRow("$e[44;31mx", 1)[0].attr, 0x14);  // red on blue
  EXPECT_EQ(compose::PromptRow("$e[0mx", 1)[0].attr, 0x07);      // the console's default
}

// The status bar says what the keys do where the user is, and showing it
// leaves the cursor, the colours and the window alone and column 80 of row
// 25 untouched.
TEST(StatusBar, FollowsTheContext) {
  struct Case {
    bool edit;
    std::string keys;
    std::string bar;
    int cursor_col, cursor_row, colour, window_bottom;
  } cases[] = {
      {false, "", "Keys 1-8 add an item to your prompt, Q quits and saves", 2, 16, 11, 25},
      {true, "", "1-8 add, Q quits+saves, Bksp undoes, Esc quits unsaved", 2, 16, 11, 25},
      {false, "1", "A-H pick the colour, Q the colour used last", 2, 14, 6, 25},
      {false, "1c", "Keys 1-8 add an item to your prompt, Q quits and saves", 2, 16, 11, 25},
      {false, "8a", "Enter ends the text, Backspace erases, Esc clears", 12, 10, 12, 25},
      {false, "q", "Y updates AUTOEXEC.BAT, any other key skips it", 53, 10, 15, 22},
      {false, "qy", "Drive letter: C", 59, 5, 11, 22},
      {true, "qy", "Drive letter: C; Esc skips the update", 59, 5, 11, 22},
      {true, "\x1b", "Y quits without saving, any other key goes back", 28, 18, 14, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + (c.edit ? " --edit" : ""));
    Session s(install::InstallOptions{.edit = c.edit});
    s.Run(c.keys);
    ASSERT_TRUE(s.ran_out);
    EXPECT_EQ(StatusKeys(s.waiting), c.bar);
    EXPECT_EQ(RowText(s.waiting, 25, 1, 25), " Vorlindex ver. " VORLINDEX_VERSION "  \xb3  ");
    for (int col = 1; col <= 79; ++col) ASSERT_EQ(s.waiting.At(col, 25).attr, 0x4F) << col;
    EXPECT_EQ(s.waiting.At(80, 25), (console::Cell{' ', 0x0F}));
    EXPECT_EQ(s.waiting.CursorCol(), c.cursor_col);
    EXPECT_EQ(s.waiting.CursorRow(), c.cursor_row);
    EXPECT_EQ(s.waiting.attribute(), c.colour);
    EXPECT_EQ(s.waiting.WindowBottom(), c.window_bottom);
  }
}

TEST(StatusBar, NamesTheMappedDrives) {
  Session s;
  ASSERT_TRUE(s.drives.Add("d=" + s.dir.path()).empty());
  ASSERT_TRUE(s.drives.Add("E=" + s.dir.path()).empty());
  ASSERT_TRUE(s.drives.Add("G=" + s.dir.path()).empty());
  ASSERT_TRUE(s.drives.Add("X=" + s.dir.path()).empty());
  s.Run("qy");
  EXPECT_EQ(StatusKeys(s.waiting), "Drive letter: C-E, G, X");
}

TEST(StatusBar, ClosingScreenAsksNothing) {
  Session s;
  EXPECT_EQ(s.Run("qn"), 0);
  EXPECT_EQ(StatusKeys(s.waiting), "");
  EXPECT_EQ(RowText(s.screen, 25, 1, 25), " Vorlindex ver. " VORLINDEX_VERSION "  \xb3  ");
}

// With --edit, a warning shows on the status bar, in yellow, as soon as the
// item that brings it is added, until the next key.
TEST(StatusBar, WarningsAsTheyArise) {
  struct Case {
    std::string keys;
    std::string bar;  // empty: the keys, no warning
  } cases[] = {
      {"7", "! The prompt holds $e[2J"},
      {"8a$t\r", "! The typed text \"$t\" holds \"$t\""},
      {"8aHello\r", ""},
      {"77", ""},  // already there: no new warning
      {"1c1c1c1c1c1c1c1c1c1c", "! The prompt takes 120 bytes"},
      {"1c1c1c1c1c1c1c1c1c1c1c", "! The prompt line is 129 characters long"},
      {"7\b7", "! The prompt holds $e[2J"},  // taken back, then added again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Session s(Edit());
    s.Run(c.keys);
    ASSERT_TRUE(s.ran_out);
    if (c.bar.empty()) {
      // The keys, and the length gauge once there are items.
      EXPECT_TRUE(StatusKeys(s.waiting).starts_with("1-8 add, Q saves, Bksp undo"))
          << StatusKeys(s.waiting);
    } else {
      EXPECT_TRUE(StatusKeys(s.waiting).starts_with(c.bar)) << StatusKeys(s.waiting);
      // The warning in yellow; the name and version stay white on red.
      for (int col = 26; col <= 79; ++col) ASSERT_EQ(s.waiting.At(col, 25).attr, 0x4E) << col;
      for (int col = 1; col <= 25; ++col) ASSERT_EQ(s.waiting.At(col, 25).attr, 0x4F) << col;
    }
  }
  Session gone(Edit());  // the next key brings the keys back
  gone.Run("7x");
  EXPECT_TRUE(StatusKeys(gone.waiting).starts_with("1-8 add, Q saves, Bksp undo"));
  Session plain;  // without --edit, no warning on the bar
  plain.Run("7");
  EXPECT_EQ(StatusKeys(plain.waiting), "Keys 1-8 add an item to your prompt, Q quits and saves");
}

TEST(EditMode, EscQuitsWithoutSaving) {
  Session s(Edit());
  s.Run("3c\x1b");
  EXPECT_EQ(RowText(s.waiting, compose::layout::kQuitQuestionRow, 1, 27),
            "Quit without saving? (y/N) ");

  Session yes(Edit());
  EXPECT_EQ(yes.Run("3c\x1by"), 0);
  EXPECT_FALSE(yes.ran_out);
  EXPECT_TRUE(std::filesystem::is_empty(yes.dir.path()));
  EXPECT_FALSE(yes.program.summary().finished);
  EXPECT_EQ(yes.program.ErrorLine(), "");
  // No history in this session: nothing to point to but what was not done.
  EXPECT_EQ(RowText(yes.screen, compose::layout::kQuitQuestionRow + 1),
            "No file written." + std::string(64, ' '));

  Session no(Edit());  // any other key: back to the build screen, question gone
  EXPECT_EQ(no.Run("3c\x1bn1a\x1bY"), 0);
  EXPECT_TRUE(std::filesystem::is_empty(no.dir.path()));

  Session back(Edit());
  back.Run("3c\x1bx");
  EXPECT_EQ(RowText(back.waiting, compose::layout::kQuitQuestionRow), std::string(80, ' '));
  EXPECT_EQ(back.program.builder().prompt_codes(), "$e[0m$e[1;32m$p");

  Session extended(Edit());  // Page Down is a no as a whole: its "Q" does not quit
  extended.keys.Type("\x1b");
  extended.keys.Extended(81);
  extended.Run();
  EXPECT_TRUE(extended.ran_out);
  EXPECT_EQ(RowText(extended.waiting, compose::layout::kSelectionRow, 1, 6), "Please");
}

TEST(EditMode, DriveQuestionAsksAgain) {
  Session s(Edit());
  s.Run("3cqyx");
  ASSERT_TRUE(s.ran_out);
  EXPECT_EQ(RowText(s.waiting, install::layout::kDrivesRow, 1, 17), "Mapped drives: C ");
  EXPECT_EQ(RowText(s.waiting, install::layout::kDriveRefusedRow, 1, 59),
            "\"x\" is no mapped drive: press C, or Esc to skip the update.");
  EXPECT_EQ(s.waiting.At(1, install::layout::kDriveRefusedRow).attr, 12);
  EXPECT_EQ(s.waiting.CursorCol(), 59);
  EXPECT_EQ(s.waiting.CursorRow(), install::layout::kDriveQuestionRow);

  Session then_c(Edit());
  EXPECT_EQ(then_c.Run("3cqyx5c"), 0);
  EXPECT_NE(ReadFile(then_c.dir / "AUTOEXEC.BAT").find("Prompt $e[0m$e[1;32m$p$e[0;1m"),
            std::string::npos);
  EXPECT_EQ(then_c.program.summary().drive, 'c');

  Session skipped(Edit());  // Esc there: no update, PRMPT.BAT all the same
  EXPECT_EQ(skipped.Run("3cqyx\x1b"), 0);
  EXPECT_FALSE(std::filesystem::exists(skipped.dir / "AUTOEXEC.BAT"));
  EXPECT_TRUE(std::filesystem::exists(skipped.dir / "PRMPT.BAT"));
  EXPECT_FALSE(skipped.program.summary().autoexec_updated);

  Session extended(Edit());  // an arrow's second code is no drive key
  extended.keys.Type("qy");
  extended.keys.Extended(72);  // 'H'
  extended.Run();
  EXPECT_TRUE(extended.ran_out);
  EXPECT_EQ(RowText(extended.waiting, install::layout::kDriveRefusedRow, 1, 23),
            "That key names no drive");
}

// A prompt started from is taken back item by item.
TEST(EditMode, StartedFromPromptIsUndoneItemByItem) {
  struct Case {
    std::string keys;
    std::string codes;
    std::string readable;
  } cases[] = {
      {"", "$e[0m$e[1;32m$p$e[1;37m$gok$t", "<DIR>>ok<TIME>"},
      {"\b", "$e[0m$e[1;32m$p$e[1;37m$gok", "<DIR>>ok"},
      {"\b\b", "$e[0m$e[1;32m$p", "<DIR>"},
      {"\b\b\b", "$e[0m", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Session s(Edit());
    s.program.StartFrom("$e[0m$e[1;32m$p$e[1;37m$gok$t$e[0;1m");
    s.Run(c.keys);
    EXPECT_EQ(s.program.builder().prompt_codes(), c.codes);
    EXPECT_EQ(Readable(s.waiting), c.readable);
  }
}

}  // namespace
}  // namespace vorlindex
