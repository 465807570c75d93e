#include "svg_screen.h"

#include <array>
#include <cstdio>

namespace e2e {

namespace {

// Cell size in pixels; the font is set a little smaller than the cell, and
// every text run is stretched to its cells, whichever monospace font the
// viewer has.
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;
constexpr int kFontSize = 16;
constexpr int kBaseline = 15;  // from the top of the cell
constexpr std::string_view kFonts =
    "'DejaVu Sans Mono', 'Liberation Mono', Menlo, Consolas, monospace";

// The VGA text-mode palette, as the program's 24-bit colours use it.
constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

std::string_view Colour(int dos, int fallback) {
  return kPalette[dos >= 0 && dos < 16 ? dos : fallback];
}

// The block glyphs, drawn as rectangles: x offset, y offset, width and
// height in eighths of the cell.
struct Block {
  std::string_view glyph;
  int x, y, w, h;
};
constexpr std::array kBlocks = {
    Block{"\u2588", 0, 0, 8, 8},  // full block
    Block{"\u2584", 0, 4, 8, 4},  // lower half
    Block{"\u2580", 0, 0, 8, 4},  // upper half
    Block{"\u258c", 0, 0, 4, 8},  // left half
    Block{"\u2590", 4, 0, 4, 8},  // right half
};

const Block* BlockOf(const std::string& glyph) {
  for (const Block& b : kBlocks)
    if (b.glyph == glyph) return &b;
  return nullptr;
}

bool IsBlank(const ScreenCell& c) {
  return c.glyph == " " || c.glyph == "\u00a0" || c.glyph.empty();
}

void AppendEscaped(std::string& out, const std::string& glyph) {
  if (glyph == "&")
    out += "&amp;";
  else if (glyph == "<")
    out += "&lt;";
  else if (glyph == ">")
    out += "&gt;";
  else if (glyph == "\u00a0")
    out += ' ';
  else
    out += glyph;
}

std::string Rect(double x, double y, double w, double h, std::string_view fill) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"%.*s\"/>\n", x, y, w, h,
                static_cast<int>(fill.size()), fill.data());
  return buf;
}

}  // namespace

std::string RenderSvg(const SvgScreen& screen) {
  const int width = screen.cols * kCellWidth, height = screen.rows * kCellHeight;
  std::string out;
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) +
         " " + std::to_string(height) + "\">\n";
  out += "<title>";
  for (char c : screen.title) AppendEscaped(out, std::string(1, c));
  out += "</title>\n";
  out += Rect(0, 0, width, height, kPalette[0]);

  // Backgrounds: one rectangle per run of cells of one colour, black left out.
  for (int row = 1; row <= screen.rows; ++row) {
    for (int col = 1; col <= screen.cols;) {
      int bg = screen.cell(col, row).bg;
      int end = col + 1;
      while (end <= screen.cols && screen.cell(end, row).bg == bg) ++end;
      if (Colour(bg, 0) != kPalette[0])
        out += Rect((col - 1) * kCellWidth, (row - 1) * kCellHeight, (end - col) * kCellWidth,
                    kCellHeight, Colour(bg, 0));
      col = end;
    }
  }

  // Block glyphs as rectangles of their colour.
  for (int row = 1; row <= screen.rows; ++row) {
    for (int col = 1; col <= screen.cols; ++col) {
      ScreenCell c = screen.cell(col, row);
      if (const Block* b = BlockOf(c.glyph))
        out += Rect((col - 1) * kCellWidth + b->x * kCellWidth / 8.0,
                    (row - 1) * kCellHeight + b->y * kCellHeight / 8.0, b->w * kCellWidth / 8.0,
                    b->h * kCellHeight / 8.0, Colour(c.fg, 7));
    }
  }

  // Text: one element per run of glyphs of one colour; blanks between them
  // go with the run, whose width is held to its cells.
  out += "<g font-family=\"";
  out += kFonts;
  out += "\" font-size=\"" + std::to_string(kFontSize) + "\" xml:space=\"preserve\">\n";
  for (int row = 1; row <= screen.rows; ++row) {
    int col = 1;
    while (col <= screen.cols) {
      ScreenCell first = screen.cell(col, row);
      if (IsBlank(first) || BlockOf(first.glyph) != nullptr) {
        ++col;
        continue;
      }
      int fg = first.fg;
      std::string text;
      int end = col, last = col;  // last: past the last glyph that is no blank
      for (; end <= screen.cols; ++end) {
        ScreenCell c = screen.cell(end, row);
        if (BlockOf(c.glyph) != nullptr) break;
        if (!IsBlank(c) && c.fg != fg) break;
        AppendEscaped(text, IsBlank(c) ? std::string(" ") : c.glyph);
        if (!IsBlank(c)) last = end + 1;
      }
      // Trailing blanks cut: one character per cell, so count them off.
      int trailing = end - last;
      text.resize(text.size() - trailing);
      out += "<text x=\"" + std::to_string((col - 1) * kCellWidth) + "\" y=\"" +
             std::to_string((row - 1) * kCellHeight + kBaseline) + "\" textLength=\"" +
             std::to_string((last - col) * kCellWidth) +
             "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + std::string(Colour(fg, 7)) + "\">" +
             text + "</text>\n";
      col = last;
    }
  }
  out += "</g>\n";

  if (screen.cursor) {
    auto [col, row] = *screen.cursor;
    ScreenCell c = screen.cell(col, row);
    out += Rect((col - 1) * kCellWidth, row * kCellHeight - 3, kCellWidth, 2, Colour(c.fg, 7));
  }
  out += "</svg>\n";
  return out;
}

SvgScreen FromSession(const PtySession& s, std::string title, int cols, int rows) {
  SvgScreen screen;
  screen.cols = cols;
  screen.rows = rows;
  screen.cell = [&s](int col, int row) { return s.Cell(col, row); };
  if (s.CursorVisible() && s.CursorCol() <= cols && s.CursorRow() <= rows)
    screen.cursor = {s.CursorCol(), s.CursorRow()};
  screen.title = std::move(title);
  return screen;
}

}  // namespace e2e
