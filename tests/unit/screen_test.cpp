#include "console/screen.h"

#include <gtest/gtest.h>

#include "session.h"

namespace vorlindex::console {
namespace {

using testing::RowText;

TEST(Screen, CharacterInBottomRightCornerScrollsAtOnce) {
  Screen s;
  s.GotoXY(1, 1);
  s.Write("top");
  s.GotoXY(80, 25);
  s.Write("X");
  EXPECT_EQ(s.CursorCol(), 1);
  EXPECT_EQ(s.CursorRow(), 25);
  EXPECT_EQ(s.At(80, 24).ch, 'X');
  EXPECT_EQ(s.At(80, 25).ch, ' ');
  EXPECT_EQ(RowText(s, 1, 1, 3), "   ");  // row 1 scrolled away
}

TEST(Screen, TextEndingInColumn79DoesNotScroll) {
  Screen s;
  s.GotoXY(1, 1);
  s.Write("top");
  s.GotoXY(1, 25);
  s.Write(std::string(79, 'x'));
  EXPECT_EQ(s.CursorCol(), 80);
  EXPECT_EQ(s.CursorRow(), 25);
  EXPECT_EQ(RowText(s, 1, 1, 3), "top");
}

TEST(Screen, FullRowThenLineBreakLeavesEmptyRow) {
  Screen s;
  s.Write(std::string(80, 'a'));
  s.WriteLn();
  s.Write("b");
  EXPECT_EQ(RowText(s, 2), std::string(80, ' '));
  EXPECT_EQ(s.At(1, 3).ch, 'b');
}

TEST(Screen, NarrowWindowConfinesMovesClearsAndScrolls) {
  Screen s;
  s.GotoXY(1, 23);
  s.Write("keep23");
  s.GotoXY(1, 25);
  s.Write("keep25");
  s.Window(1, 1, 80, 22);
  s.GotoXY(5, 5);
  s.GotoXY(1, 23);  // outside the window: ignored
  EXPECT_EQ(s.WhereX(), 5);
  EXPECT_EQ(s.WhereY(), 5);
  s.ClearScreen();
  EXPECT_EQ(RowText(s, 23, 1, 6), "keep23");
  s.GotoXY(1, 1);
  s.Write("first");
  s.GotoXY(1, 22);
  s.WriteLn("last");  // scrolls rows 1-22 only
  EXPECT_EQ(RowText(s, 21, 1, 4), "last");
  EXPECT_EQ(RowText(s, 1, 1, 5), "     ");
  EXPECT_EQ(RowText(s, 23, 1, 6), "keep23");
  EXPECT_EQ(RowText(s, 25, 1, 6), "keep25");
}

TEST(Screen, WindowCoordinatesAreRelative) {
  Screen s;
  s.Window(10, 5, 20, 8);
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
  s.GotoXY(2, 3);
  EXPECT_EQ(s.CursorCol(), 11);
  EXPECT_EQ(s.CursorRow(), 7);
  s.GotoXY(12, 1);  // column 21 is outside
  EXPECT_EQ(s.CursorCol(), 11);
  s.GotoXY(11, 4);
  s.Write("ab");  // wraps from the window's right edge, scrolls the window
  EXPECT_EQ(s.At(20, 7).ch, 'a');
  EXPECT_EQ(s.At(10, 8).ch, 'b');
  EXPECT_EQ(s.At(21, 8).ch, ' ');
}

// A scroll moves the window's rows up by one, blanks its bottom row in the
// current colours and touches no cell outside it: checked cell by cell on a
// screen full of distinct cells, for a window as wide as the screen (whose
// rows move as one block) and for a narrow one.
TEST(Screen, ScrollMovesOnlyTheWindow) {
  struct Case {
    int x1, y1, x2, y2;
  };
  for (Case c : {Case{1, 3, 80, 10}, Case{10, 5, 20, 8}, Case{1, 1, 80, 25}}) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
    Screen s;
    // Every cell but the bottom-right one, which would scroll the screen.
    auto original = [](int col, int row) {
      if (row == kRows && col == kCols) return Cell{};
      return Cell{static_cast<uint8_t>(33 + (col * 7 + row * 13) % 90),
                  static_cast<uint8_t>((col + row) % 128)};
    };
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        if (row == kRows && col == kCols) continue;  // would scroll
        s.GotoXY(static_cast<uint8_t>(col), static_cast<uint8_t>(row));
        s.SetAttribute(original(col, row).attr);
        s.Put(original(col, row).ch);
      }
    }
    s.Window(c.x1, c.y1, c.x2, c.y2);
    s.SetAttribute(0x1E);
    s.GotoXY(1, static_cast<uint8_t>(c.y2 - c.y1 + 1));
    s.Put(10);  // a line feed on the bottom row scrolls
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        if (row == kRows && col == kCols) continue;
        bool inside = col >= c.x1 && col <= c.x2 && row >= c.y1 && row <= c.y2;
        Cell want = !inside      ? original(col, row)
                    : row < c.y2 ? original(col, row + 1)
                                 : Cell{' ', 0x1E};
        ASSERT_EQ(s.At(col, row), want) << "cell " << col << "," << row;
      }
    }
  }
}

TEST(Screen, InvalidWindowsAreIgnored) {
  struct Case {
    int x1, y1, x2, y2;
  };
  for (Case c : {Case{0, 1, 80, 25}, Case{1, 0, 80, 25}, Case{5, 1, 4, 25}, Case{1, 5, 80, 4},
                 Case{1, 1, 81, 25}, Case{1, 1, 80, 26}}) {
    Screen s;
    s.GotoXY(3, 3);
    s.Window(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(s.WindowRight(), 80);
    EXPECT_EQ(s.WindowBottom(), 25);
    EXPECT_EQ(s.CursorCol(), 3) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
  }
}

TEST(Screen, ControlBytes) {
  Screen s;
  s.GotoXY(1, 1);
  s.Write("ab\b");
  EXPECT_EQ(s.CursorCol(), 2);
  EXPECT_EQ(s.At(2, 1).ch, 'b');  // backspace erases nothing
  s.Write("\r\b\b");              // never past the left edge
  EXPECT_EQ(s.CursorCol(), 1);
  s.Write("\x07");
  EXPECT_EQ(s.Beeps(), 1u);
  EXPECT_EQ(s.CursorCol(), 1);
  s.GotoXY(7, 1);
  s.Write("\n");  // same column, next row
  EXPECT_EQ(s.CursorCol(), 7);
  EXPECT_EQ(s.CursorRow(), 2);
  s.Write(std::string(1, '\0'));  // other control bytes are glyphs
  EXPECT_EQ(s.At(7, 2).ch, 0);
  EXPECT_EQ(s.CursorCol(), 8);
  // Written as glyphs, the four that act are cells like any other.
  s.WriteGlyphs("\a\b\n\r");
  EXPECT_EQ(s.Beeps(), 1u);
  EXPECT_EQ(s.CursorCol(), 12);
  EXPECT_EQ(s.CursorRow(), 2);
  for (int col = 8; col < 12; ++col)
    EXPECT_EQ(s.At(col, 2).ch, std::string_view("\a\b\n\r")[col - 8]);
}

TEST(Screen, ColoursAndClear) {
  Screen s;
  s.TextBackground(4);
  s.TextColour(15);
  EXPECT_EQ(s.attribute(), 0x4F);
  s.TextColour(2);
  EXPECT_EQ(s.attribute(), 0x42);
  s.TextBackground(9);  // 0-7 only
  EXPECT_EQ(Background(s.attribute()), 1);
  s.ClearScreen();
  EXPECT_EQ(s.At(80, 25), (Cell{' ', s.attribute()}));
  s.GotoXY(1, 25);
  s.WriteInt(-42);
  EXPECT_EQ(RowText(s, 25, 1, 3), "-42");
  s.GotoXY(0, 1);
  EXPECT_EQ(s.CursorCol(), 4);  // column 0 is outside
}

}  // namespace
}  // namespace vorlindex::console
