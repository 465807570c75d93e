// The text screen: an 80x25 grid of cells, a text attribute, an output window
// and a cursor, with the DOS character-output rules. Pure model: it knows
// nothing of any real terminal; a backend shows it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vorlindex::console {

inline constexpr int kCols = 80;
inline constexpr int kRows = 25;

// One screen cell: a code page 437 byte and a colour attribute
// (foreground in bits 0-3, background in bits 4-6).
// A character cell: its glyph (code page 437), its DOS attribute, and
// whether a console driver conceals it (ESC[8m: drawn in its background
// colour). The build screen's own cells are never concealed.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool concealed = false;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The names of the 16 DOS colours, as every view names them.
inline constexpr std::array<std::string_view, 16> kColourNames = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white",
};
// The name of a DOS colour, 0 to 15 ("light green").
constexpr std::string_view ColourName(int colour) {
  return kColourNames[static_cast<std::size_t>(colour & 15)];
}

// A cell's colours by name, as every view names them: "light green",
// "white on blue, blinking", "yellow, concealed".
std::string CellColourName(const Cell& cell);

inline constexpr int Foreground(uint8_t attr) {
  return attr & 0x0F;
}
inline constexpr int Background(uint8_t attr) {
  return (attr >> 4) & 0x07;
}

class Screen {
 public:
  Screen();

  // Window in screen coordinates; ignored entirely when out of range.
  void Window(int x1, int y1, int x2, int y2);
  // Blanks the window in the current colours; cursor to its (1,1).
  void ClearScreen();
  // Window coordinates; a position outside the window is ignored.
  void GotoXY(uint8_t x, uint8_t y);
  int WhereX() const { return cur_x_ - win_x1_ + 1; }
  int WhereY() const { return cur_y_ - win_y1_ + 1; }
  void TextColour(int c) { attr_ = static_cast<uint8_t>((attr_ & 0x70) | (c & 0x0F)); }
  void TextBackground(int c) { attr_ = static_cast<uint8_t>((attr_ & 0x0F) | ((c & 0x07) << 4)); }
  // The current colours, as one cell attribute; every write, clear and
  // scroll uses them.
  uint8_t attribute() const { return attr_; }
  void SetAttribute(uint8_t attr) { attr_ = attr; }

  // Character output by the byte table: 7 beeps, 8 backs up, 10 goes down,
  // 13 returns, everything else is a glyph; wraps and scrolls the window.
  void Put(uint8_t byte);
  void Write(std::string_view text);
  void WriteInt(long value);
  void WriteLn(std::string_view text = {});
  // Text from outside (a file's prompt shown back): every byte a glyph,
  // control bytes too, so none beeps or moves the cursor.
  void WriteGlyphs(std::string_view text);

  // Sets cells directly, in screen coordinates from 1, as a program writing
  // to video memory does: the cursor, the colours and the window stay as they
  // are, and nothing wraps or scrolls. Cells beyond column 80 are dropped.
  void SetCells(int col, int row, std::span<const Cell> cells);

  // Read-back in screen coordinates, from 1.
  const Cell& At(int col, int row) const { return cells_[(row - 1) * kCols + (col - 1)]; }
  int CursorCol() const { return cur_x_; }
  int CursorRow() const { return cur_y_; }
  int WindowLeft() const { return win_x1_; }
  int WindowTop() const { return win_y1_; }
  int WindowRight() const { return win_x2_; }
  int WindowBottom() const { return win_y2_; }
  // Counts the beeps asked for, so a backend can sound each one.
  unsigned Beeps() const { return beeps_; }

 private:
  Cell& CellAt(int col, int row) { return cells_[(row - 1) * kCols + (col - 1)]; }
  void ScrollWindowUp();
  void LineFeed();
  void PutGlyph(uint8_t byte);

  std::array<Cell, kCols * kRows> cells_{};
  int win_x1_ = 1, win_y1_ = 1, win_x2_ = kCols, win_y2_ = kRows;
  int cur_x_ = 1, cur_y_ = 1;  // screen coordinates
  unsigned beeps_ = 0;
  uint8_t attr_ = 0x07;
};

}  // namespace vorlindex::console
