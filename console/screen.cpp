#include "console/screen.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vorlindex::console {

std::string CellColourName(const Cell& cell) {
  std::string name(ColourName(cell.attr & 15));
  const int bg = Background(cell.attr);
  if (bg != 0) {
    name += " on ";
    name += ColourName(bg);
  }
  if (cell.attr & 0x80) name += ", blinking";
  if (cell.concealed) name += ", concealed";
  return name;
}

Screen::Screen() = default;

void Screen::Window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > kCols || y2 > kRows) return;
  win_x1_ = x1;
  win_y1_ = y1;
  win_x2_ = x2;
  win_y2_ = y2;
  cur_x_ = x1;
  cur_y_ = y1;
}

void Screen::ClearScreen() {
  for (int row = win_y1_; row <= win_y2_; ++row)
    for (int col = win_x1_; col <= win_x2_; ++col) CellAt(col, row) = Cell{' ', attr_};
  cur_x_ = win_x1_;
  cur_y_ = win_y1_;
}

void Screen::GotoXY(uint8_t x, uint8_t y) {
  int col = win_x1_ + x - 1;
  int row = win_y1_ + y - 1;
  if (x < 1 || y < 1 || col > win_x2_ || row > win_y2_) return;
  cur_x_ = col;
  cur_y_ = row;
}

void Screen::ScrollWindowUp() {
  // A block move: one for the whole window when it spans the screen's
  // width (its rows are then one run of cells), else one per row.
  const int width = win_x2_ - win_x1_ + 1;
  if (width == kCols) {
    Cell* top = &CellAt(1, win_y1_);
    std::memmove(top, top + kCols, sizeof(Cell) * kCols * (win_y2_ - win_y1_));
  } else {
    for (int row = win_y1_; row < win_y2_; ++row)
      std::memmove(&CellAt(win_x1_, row), &CellAt(win_x1_, row + 1), sizeof(Cell) * width);
  }
  std::fill_n(&CellAt(win_x1_, win_y2_), width, Cell{' ', attr_});
}

void Screen::LineFeed() {
  if (cur_y_ == win_y2_)
    ScrollWindowUp();
  else
    ++cur_y_;
}

void Screen::Put(uint8_t byte) {
  switch (byte) {
    case 7:
      ++beeps_;
      return;
    case 8:
      if (cur_x_ > win_x1_) --cur_x_;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      cur_x_ = win_x1_;
      return;
    default:
      PutGlyph(byte);
  }
}

void Screen::PutGlyph(uint8_t byte) {
  CellAt(cur_x_, cur_y_) = Cell{byte, attr_};
  if (cur_x_ == win_x2_) {
    cur_x_ = win_x1_;
    LineFeed();
  } else {
    ++cur_x_;
  }
}

void Screen::WriteGlyphs(std::string_view text) {
  for (char c : text) PutGlyph(static_cast<uint8_t>(c));
}

void Screen::Write(std::string_view text) {
  for (char c : text) Put(static_cast<uint8_t>(c));
}

void Screen::WriteInt(long value) {
  Write(std::to_string(value));
}

void Screen::WriteLn(std::string_view text) {
  Write(text);
  Put(13);
  Put(10);
}

void Screen::SetCells(int col, int row, std::span<const Cell> cells) {
  if (row < 1 || row > kRows || col < 1) return;
  for (const Cell& cell : cells) {
    if (col > kCols) break;
    CellAt(col++, row) = cell;
  }
}

}  // namespace vorlindex::console
