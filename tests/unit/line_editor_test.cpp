#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "base/termination.h"
#include "console/console.h"
#include "session.h"

namespace vorlindex::console {
namespace {

using testing::RowText;

class LineEditorTest : public ::testing::Test {
 protected:
  std::string Line(std::string_view typed) {
    keys.Type(typed);
    return con.ReadLn();
  }
  Screen screen;
  testing::ScriptedKeys keys;
  testing::CountingDisplay display;
  Console con{screen, keys, display};
};

TEST_F(LineEditorTest, EditingKeys) {
  struct Case {
    const char* name;
    std::string keys, line;
  } cases[] = {
      {"plain", "abc\r", "abc"},
      {"backspace", "abc\bd\r", "abd"},
      {"ctrl-s", "abc\x13\x13x\r", "ax"},
      {"backspace on empty", "\b\ba\r", "a"},
      {"esc",
       "abc\x1b"
       "de\r",
       "de"},
      {"ctrl-a", "abc\x01z\r", "z"},
      {"ignored controls",
       "a\t\x1a\x02\x1c"
       "b\r",
       "ab"},
      {"extended key dropped whole", std::string("a\0Hb\r", 5), "ab"},
      {"high bytes kept", "\x84\xdb\xff\r", "\x84\xdb\xff"},
      {"empty", "\r", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(c.keys), c.line) << c.name;
  }
}

TEST_F(LineEditorTest, AtMost126Characters) {
  EXPECT_EQ(Line(std::string(130, 'x') + "\r"), std::string(126, 'x'));
  // Recall stops at the limit too.
  EXPECT_EQ(Line("yy\x06\r"), "yy" + std::string(124, 'x'));
}

TEST_F(LineEditorTest, RecallOfThePreviousLine) {
  EXPECT_EQ(Line("\x04\x06\r"), "");  // nothing before the first line
  EXPECT_EQ(Line("hello\r"), "hello");
  EXPECT_EQ(Line("\x04\x04\r"), "he");
  // The previous line is "he" now; its line end stops the recall.
  EXPECT_EQ(Line("\x06\x04\r"), "he");
  EXPECT_EQ(Line("world\r"), "world");
  // What was typed overwrites the recall line, even when erased again.
  EXPECT_EQ(Line("XY\x1b\x06\r"), "XYrld");
  EXPECT_EQ(Line("a\x06\r"), "aYrld");
  // A longer line typed over a shorter one extends the recall.
  EXPECT_EQ(Line("abcdefg\b\b\x06\r"), "abcdefg");
}

TEST_F(LineEditorTest, EchoAndErasingAtTheStartOfARow) {
  screen.GotoXY(75, 3);
  keys.Type("abcdefg");  // f lands in column 80, g in column 1 of row 4
  keys.Type("\b\b");
  keys.Type("\r");
  EXPECT_EQ(con.ReadLn(), "abcde");
  EXPECT_EQ(RowText(screen, 3, 75, 80), "abcdef");  // f stays visible
  EXPECT_EQ(screen.At(1, 4).ch, ' ');               // g was blanked
  EXPECT_EQ(screen.CursorCol(), 1);                 // CR LF after the line
  EXPECT_EQ(screen.CursorRow(), 5);
}

TEST_F(LineEditorTest, EchoUsesTheCurrentColours) {
  screen.TextColour(12);
  EXPECT_EQ(Line("hi\r"), "hi");
  EXPECT_EQ(screen.At(1, 1).attr, 0x0C);
  EXPECT_EQ(screen.At(2, 1).ch, 'i');
  EXPECT_EQ(screen.CursorRow(), 2);
}

TEST_F(LineEditorTest, BreakWritesCaretCAndEndsWithCode255) {
  keys.Type("ab");
  keys.Break();
  keys.Type("left over");
  try {
    con.ReadLn();
    FAIL() << "no termination";
  } catch (const termination::Termination& t) {
    EXPECT_EQ(t.code, 255);
    EXPECT_FALSE(t.run_time_error);
  }
  EXPECT_EQ(RowText(screen, 1, 1, 4), "ab^C");
  EXPECT_EQ(screen.CursorCol(), 1);
  EXPECT_EQ(screen.CursorRow(), 2);
  EXPECT_EQ(keys.Pending(), 0u);  // typed-ahead keys were discarded
}

}  // namespace
}  // namespace vorlindex::console
