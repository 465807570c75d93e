// The free-text item and its line editor in the real terminal.
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace e2e {
namespace {

class FreeTextTest : public VorlindexTest {
 protected:
  // Item 8 with a colour key; waits for the line editor.
  void OpenEditor(const std::string& colour_key) {
    TypeUntilText("8", 12, "A  ");
    Type(
        colour_key, [&] { return EditorAt(12, 10); }, "the free-text prompt");
  }
  bool EditorAt(int col, int row) {
    return s_.RowText(10).rfind("Enter Text:", 0) == 0 && s_.CursorCol() == col &&
           s_.CursorRow() == row;
  }
  // Types keys and waits until the echo line reads text (from column 12) with
  // the cursor after it.
  void TypeEcho(const std::string& keys, const std::string& text) {
    Type(
        keys,
        [&] {
          std::string row = s_.RowText(10).substr(11);
          return row.substr(0, text.size() + 1) == text + " " &&
                 EditorAt(12 + static_cast<int>(text.size()), 10);
        },
        "echo '" + text + "'");
  }
};

TEST_F(FreeTextTest, EchoEscapesAndReadablePrompt) {
  StartAndWaitForBuildScreen();
  OpenEditor("c");
  ExpectedScreen want = StartScreen();
  want.Blank(15, 1, 80);
  want.Blank(16, 1, 80);
  want.Put(1, 10, "Enter Text:", kYellow);
  EXPECT_TRUE(ScreenMatches(s_, want));

  TypeEcho("a|b<>$t", "a|b<>$t");
  want.Put(12, 10, "a|b<>$t", kLightRed);
  EXPECT_TRUE(ScreenMatches(s_, want));

  TypeUntilText(keys::kEnter, 23, "a|b<>$t");
  want = StartScreen();
  want.Put(17, 23, "a|b<>$t", kLightGreen);
  EXPECT_TRUE(ScreenMatches(s_, want));
  EXPECT_EQ(QuitAndReadPrmpt(), PrmptBat("$e[0m$e[1;32ma$bb$l$g$t"));
}

TEST_F(FreeTextTest, EditingKeysAndRecall) {
  StartAndWaitForBuildScreen();
  // Backspace (DEL from the terminal) and Ctrl+S erase one character each.
  OpenEditor("d");
  TypeEcho("abcd", "abcd");
  TypeEcho(keys::kBackspace + "\x13", "ab");
  TypeUntilText(keys::kEnter, 23, "ab");

  // Esc and Ctrl+A erase the line; control and extended keys are ignored
  // (Ctrl+Z and Ctrl+\ included: they must not suspend or quit).
  OpenEditor("q");
  TypeEcho("xyz", "xyz");
  TypeEcho(keys::kEsc, "");
  TypeEcho("qq\x01", "");
  TypeEcho("hello\t\x1a\x1c" + keys::kUp + keys::kF1 + " world", "hello world");
  TypeUntilText(keys::kEnter, 23, "abhello world");

  // Ctrl+D takes the next character of the previous line, Ctrl+F the rest.
  OpenEditor("q");
  TypeEcho("J" + keys::kCtrlD, "Je");
  TypeEcho(keys::kCtrlF, "Jello world");
  TypeUntilText(keys::kEnter, 23, "abhello worldJello world");
  EXPECT_TRUE(TextAt(s_, 17, 23, "abhello worldJello world", kYellow));
  EXPECT_EQ(QuitAndReadPrmpt(), PrmptBat("$e[0m$e[1;33mabhello worldJello world"));
}

TEST_F(FreeTextTest, LineWrapsPastColumn80AndErasingStaysOnItsRow) {
  StartAndWaitForBuildScreen();
  OpenEditor("e");
  std::string text;
  for (int i = 0; i < 70; ++i) text += static_cast<char>('a' + i % 26);
  Type(
      text, [&] { return s_.CursorCol() == 2 && s_.CursorRow() == 11; }, "the echo on row 11");
  EXPECT_TRUE(TextAt(s_, 12, 10, text.substr(0, 69), kLightRed));
  EXPECT_TRUE(TextAt(s_, 1, 11, text.substr(69), kLightRed));

  // Two erases: the first clears row 11's character, the second removes the
  // 69th from the line but leaves it visible at column 80 of row 10.
  Type(
      keys::kBackspace + keys::kBackspace,
      [&] { return s_.Cell(1, 11).glyph == " " && s_.CursorCol() == 1 && s_.CursorRow() == 11; },
      "the erase on row 11");
  s_.WaitQuiet();
  EXPECT_EQ(s_.CursorRow(), 11);
  EXPECT_TRUE(TextAt(s_, 80, 10, text.substr(68, 1), kLightRed));
  TypeUntilText("Z" + keys::kEnter, 24, "Z");

  // 69 characters from column 17: to column 80 of row 23, then row 24.
  std::string line = text.substr(0, 68) + "Z";
  ExpectedScreen want = StartScreen();
  // The work area is blanked over columns 1-79 only: the erased character
  // still stands in column 80.
  want.Put(80, 10, text.substr(68, 1), kLightRed);
  want.Put(17, 23, line.substr(0, 64), kLightBlue);
  want.Put(1, 24, line.substr(64), kLightBlue);
  EXPECT_TRUE(ScreenMatches(s_, want));
  EXPECT_EQ(QuitAndReadPrmpt(), PrmptBat("$e[0m$e[1;34m" + line));
}

}  // namespace
}  // namespace e2e
