// The free-text item in whole sessions.
#include <gtest/gtest.h>

#include <string>

#include "session.h"

namespace vorlindex {
namespace {

using testing::RowText;
using testing::Session;

TEST(FreeText, EscapesAndShowsTheTextAsTyped) {
  struct Case {
    std::string typed, escaped;
  } cases[] = {
      {"a|b", "a$bb"},
      {"<DIR>", "$lDIR$g"},
      {"$t", "$t"},
      {"x > y < z | $", "x $g y $l z $b $"},
      {"\x84"
       "bc",
       "\x84"
       "bc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Session s;
    s.Run("8d" + c.typed + "\r");
    EXPECT_EQ(s.program.builder().prompt_codes(), "$e[0m$e[1;33m" + c.escaped);
    EXPECT_EQ(RowText(s.waiting, 23, 17, 16 + c.typed.size()), c.typed);
    EXPECT_EQ(s.waiting.At(17, 23).attr, 0x0E);
    EXPECT_EQ(s.program.builder().mirror_column(), 17 + static_cast<int>(c.typed.size()));
    // The work area is blank again, but for the selection prompt.
    EXPECT_EQ(RowText(s.waiting, 10), std::string(80, ' '));
    EXPECT_EQ(RowText(s.waiting, 11), std::string(80, ' '));
  }
}

TEST(FreeText, EmptyLineAppendsOnlyTheColour) {
  Session s;
  s.Run("8g\r");
  EXPECT_EQ(s.program.builder().prompt_codes(), "$e[0m$e[1;36m");
  EXPECT_EQ(s.program.builder().mirror_column(), 17);
  EXPECT_EQ(RowText(s.waiting, 23, 17, 80), std::string(64, ' '));
}

TEST(FreeText, PromptAndEchoWhileTyping) {
  Session s;
  s.Run("8b" + std::string(70, 'w'));
  const console::Screen& w = s.waiting;
  EXPECT_EQ(RowText(w, 10, 1, 11), "Enter Text:");
  EXPECT_EQ(w.At(1, 10).attr, 0x0E);
  // The echo runs from column 12 in light red; the 69th character fills
  // column 80 and the 70th goes on at column 1 of row 11.
  EXPECT_EQ(RowText(w, 10, 12, 80), std::string(69, 'w'));
  EXPECT_EQ(w.At(80, 10).attr, 0x0C);
  EXPECT_EQ(w.At(1, 11).ch, 'w');
  EXPECT_EQ(w.At(2, 11).ch, ' ');
  EXPECT_EQ(w.CursorCol(), 2);
  EXPECT_EQ(w.CursorRow(), 11);
  // The picker's message row 20 was blanked with the rest of the area.
  EXPECT_EQ(RowText(w, 20, 1, 79), std::string(79, ' '));
}

TEST(FreeText, WrappedLineIsKeptWhole) {
  Session s;
  const std::string text = std::string(69, 'p') + "qr";
  s.Run("8c" + text + "\r");
  EXPECT_EQ(s.program.builder().prompt_codes(), "$e[0m$e[1;32m" + text);
  EXPECT_EQ(RowText(s.waiting, 23, 17, 80), text.substr(0, 64));
  EXPECT_EQ(RowText(s.waiting, 24, 1, 7), text.substr(64));
  EXPECT_EQ(s.program.builder().mirror_column(), 17 + 71);
}

TEST(FreeText, LongestLineOfBarsOverflowsPromptSilently) {
  Session s;
  s.Run("8a" + std::string(130, '|') + "\r");
  // 126 bars typed, escaped to 252 characters, of which 242 still fit.
  ASSERT_EQ(s.program.builder().prompt_codes().size(), 255u);
  EXPECT_EQ(s.program.builder().prompt_codes().substr(0, 13), "$e[0m$e[1;30m");
  EXPECT_EQ(s.program.builder().prompt_codes().substr(253), "$b");
  EXPECT_EQ(s.program.builder().mirror_column(), 17 + 126);
  // Row 23 and 24 show all of it.
  EXPECT_EQ(RowText(s.waiting, 23, 17, 80), std::string(64, '|'));
  EXPECT_EQ(RowText(s.waiting, 24, 1, 62), std::string(62, '|'));
  EXPECT_EQ(s.waiting.At(63, 24).ch, ' ');
}

// With E off the screen the cursor move is ignored: the text goes where the
// line input left the cursor, and the blanking after it removes it.
TEST(FreeText, TextPastTheScreenEdgeIsNotShown) {
  Session s;
  s.Run(std::string(10, '7') + "8a" + "hi\r");  // E is 87 before the item
  EXPECT_EQ(s.program.builder().mirror_column(), 89);
  EXPECT_EQ(
      s.program.builder().prompt_codes().substr(s.program.builder().prompt_codes().size() - 10),
      "$e[1;30mhi");
  EXPECT_EQ(RowText(s.waiting, 23, 73, 80), "<CLEAR><");
  EXPECT_EQ(RowText(s.waiting, 24), "CLEAR>" + std::string(74, ' '));
  for (int row : {10, 11, 12, 13}) EXPECT_EQ(RowText(s.waiting, row), std::string(80, ' ')) << row;
}

TEST(FreeText, ControlAndExtendedKeysNeverReachTheText) {
  Session s;
  s.keys.Type("8ea\t\x1a");
  s.keys.Extended(72);
  s.keys.Extended(59);
  s.keys.Type("b\r");
  s.Run();
  EXPECT_EQ(s.program.builder().prompt_codes(), "$e[0m$e[1;34mab");
}

TEST(FreeText, ClearsTheInvalidSelectionLine) {
  Session s;
  s.Run("z8q\r");
  EXPECT_EQ(RowText(s.waiting, 18), std::string(80, ' '));
}

}  // namespace
}  // namespace vorlindex
