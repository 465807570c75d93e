#include "console/renderer.h"

#include <string_view>

#include "console/cp437.h"

namespace vorlindex::console {

namespace {

// The VGA text-mode palette (brown is AA5500, not dark yellow).
constexpr std::array<uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

void AppendRgb(std::string& out, uint32_t rgb) {
  AppendNumber(out, (rgb >> 16) & 0xFF);
  out += ';';
  AppendNumber(out, (rgb >> 8) & 0xFF);
  out += ';';
  AppendNumber(out, rgb & 0xFF);
}

bool Contains(const char* text, std::string_view word) {
  return text != nullptr && std::string_view(text).find(word) != std::string_view::npos;
}

// Glyphs that show nothing but their background.
bool IsBlank(uint8_t ch) {
  return ch == ' ' || ch == 0 || ch == 255;
}

// Whether the terminal would show `a` and `b` alike: blinking is never
// shown, and a blank's foreground cannot be seen.
bool LooksTheSame(const Cell& a, const Cell& b) {
  if (a.ch != b.ch) return false;
  if (IsBlank(a.ch)) return Background(a.attr) == Background(b.attr);
  return (a.attr & 0x7F) == (b.attr & 0x7F);
}

// The SGR parameters that set a foreground or a background alone.
void AppendForeground(std::string& out, ColourMode mode, int fg) {
  if (mode == ColourMode::kTrueColour) {
    out += "38;2;";
    AppendRgb(out, kVgaPalette[fg]);
  } else {
    AppendNumber(out, (fg < 8 || mode == ColourMode::kLinux ? 30 : 90) + kDosToAnsi[fg & 7]);
  }
}
void AppendBackground(std::string& out, ColourMode mode, int bg) {
  if (mode == ColourMode::kTrueColour) {
    out += "48;2;";
    AppendRgb(out, kVgaPalette[bg]);
  } else {
    AppendNumber(out, 40 + kDosToAnsi[bg]);
  }
}

// The SGR sequence that takes the terminal from attribute `from` (-1: not
// known) to `to`: only what differs, as nothing else can have changed; all
// of it when the pen is not known, and on the Linux console when the
// brightness (bold) changes.
std::string ChangeAttribute(ColourMode mode, int from, uint8_t to) {
  if (from < 0) return SelectAttribute(mode, to);
  const uint8_t was = static_cast<uint8_t>(from);
  const int fg = Foreground(to), bg = Background(to);
  if (mode == ColourMode::kLinux && (Foreground(was) >= 8) != (fg >= 8))
    return SelectAttribute(mode, to);
  std::string out = "\x1b[";
  if (fg != Foreground(was)) AppendForeground(out, mode, fg);
  if (bg != Background(was)) {
    if (out.size() > 2) out += ';';
    AppendBackground(out, mode, bg);
  }
  out += 'm';
  return out;
}

}  // namespace

bool ClearPaintsBackground(const char* term) {
  if (term == nullptr) return false;
  const std::string_view type = term;
  return type.starts_with("xterm") || type.starts_with("rxvt") || type == "linux";
}

ColourMode ColourModeFor(const char* term, const char* colorterm) {
  if (Contains(colorterm, "truecolor") || Contains(colorterm, "24bit"))
    return ColourMode::kTrueColour;
  if (term != nullptr && std::string_view(term) == "linux") return ColourMode::kLinux;
  return ColourMode::kAnsi16;
}

std::string SelectAttribute(ColourMode mode, uint8_t attr) {
  const int fg = Foreground(attr);
  std::string out = "\x1b[0;";
  if (mode == ColourMode::kLinux && fg >= 8) out += "1;";  // bright as bold
  AppendForeground(out, mode, fg);
  out += ';';
  AppendBackground(out, mode, Background(attr));
  out += 'm';
  return out;
}

std::string SelectCell(ColourMode mode, const Cell& cell) {
  std::string out = SelectAttribute(mode, cell.attr);
  out.pop_back();  // its "m"
  if (cell.attr & 0x80) out += ";5";
  if (cell.concealed) out += ";8";
  out += 'm';
  return out;
}

void Renderer::MoveTo(std::string& out, int col, int row) {
  if (col == col_ && row == row_) return;
  if (col == 1 && row == 1) {
    out += "\x1b[H";
  } else if (row == row_) {
    out += "\x1b[";  // same row: column only
    AppendNumber(out, col);
    out += 'G';
  } else {
    out += "\x1b[";
    AppendNumber(out, row);
    out += ';';
    AppendNumber(out, col);
    out += 'H';
  }
  col_ = col;
  row_ = row;
}

bool Renderer::RewriteGap(std::string& out, int col, int row) {
  // A short run of unchanged cells just before the next changed one on the
  // same row is cheaper to send again than a cursor move, when it needs no
  // colour change.
  constexpr int kMaxGap = 3;
  if (row != row_ || col_ == 0 || col <= col_ || col - col_ > kMaxGap) return false;
  std::string glyphs;
  for (int c = col_; c < col; ++c) {
    const Cell& shown = front_[(row - 1) * kCols + (c - 1)];
    if ((shown.attr & 0x7F) != attr_) return false;
    cp437::AppendGlyph(glyphs, shown.ch, glyphs_);
  }
  std::size_t move_length = 4 + (col >= 10 ? 1 : 0);  // ESC [ n G
  if (glyphs.size() >= move_length) return false;
  out += glyphs;
  col_ = col;
  return true;
}

std::string Renderer::Render(const Screen& screen) {
  std::string out;
  if (!valid_ && black_erase_ != BlackErase::kCellByCell) {
    // The terminal then shows black blanks over the whole screen, as the
    // front buffer says: in the colours of the blank under the cursor, where
    // a terminal may show them (the block cursor), else light grey on black,
    // the console's blank.
    Cell black_blank{' ', 0x07};
    const Cell& at_cursor = screen.At(screen.CursorCol(), screen.CursorRow());
    if (IsBlank(at_cursor.ch) && Background(at_cursor.attr) == 0)
      black_blank = {' ', static_cast<uint8_t>(at_cursor.attr & 0x0F)};
    if (black_erase_ == BlackErase::kWholeTerminal) {
      out += SelectAttribute(mode_, black_blank.attr);
      out += "\x1b[H\x1b[2J";
    } else {
      out += "\x1b[0m\x1b[H\x1b[2J";
      out += SelectAttribute(mode_, black_blank.attr);
      for (int row = 1; row <= kRows; ++row) {
        if (row > 1) {
          out += "\x1b[";
          AppendNumber(out, row);
          out += 'H';
        }
        out += "\x1b[80X";
      }
    }
    static_assert(kCols == 80);
    front_.fill(black_blank);
    col_ = 1;
    row_ = black_erase_ == BlackErase::kWholeTerminal ? 1 : kRows;
    attr_ = black_blank.attr;
    valid_ = true;
  } else if (!valid_) {
    // Attributes off, then a clear: whatever the terminal showed is gone.
    out += "\x1b[0m\x1b[H\x1b[2J";
    col_ = row_ = 1;
    attr_ = -1;
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = screen.At(col, row);
      Cell& shown = front_[(row - 1) * kCols + (col - 1)];
      if (valid_ && LooksTheSame(cell, shown)) continue;
      if (!RewriteGap(out, col, row)) MoveTo(out, col, row);
      uint8_t attr = cell.attr & 0x7F;  // no blinking
      if (attr != attr_) {
        out += ChangeAttribute(mode_, attr_, attr);
        attr_ = attr;
      }
      cp437::AppendGlyph(out, cell.ch, glyphs_);
      shown = cell;
      // With autowrap off the cursor stays in the last column of the
      // terminal, which need not be column 80: not known then.
      if (col < kCols)
        ++col_;
      else
        col_ = 0;
    }
  }
  valid_ = true;
  if (screen.Beeps() != beeps_) {
    out += '\a';
    beeps_ = screen.Beeps();
  }
  MoveTo(out, screen.CursorCol(), screen.CursorRow());
  return out;
}

std::string SizeNotice(int cols, int rows) {
  constexpr std::string_view kLines[] = {"Please enlarge this window", "to at least 80x25."};
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  int top = rows / 2;
  for (int i = 0; i < 2; ++i) {
    std::string_view line = kLines[i];
    int width = static_cast<int>(line.size());
    if (width > cols) line = line.substr(0, cols > 0 ? cols : 0);
    int col = cols > width ? (cols - width) / 2 + 1 : 1;
    int row = top + i;
    if (row < 1 || row > rows) continue;
    out += "\x1b[";
    AppendNumber(out, row);
    out += ';';
    AppendNumber(out, col);
    out += 'H';
    out += line;
  }
  return out;
}

std::string PlainText(const Screen& screen, cp437::GlyphSet glyphs) {
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    std::size_t end = out.size();
    for (int col = 1; col <= kCols; ++col) {
      cp437::AppendGlyph(out, screen.At(col, row).ch, glyphs);
      if (out.back() != ' ') end = out.size();
    }
    out.resize(end);  // cut: the blanks after the last other glyph
    out += '\n';
  }
  return out;
}

}  // namespace vorlindex::console
