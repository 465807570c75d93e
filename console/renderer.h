// Turns the screen model into the bytes a terminal needs to show it. Keeps a
// copy of what the terminal shows (the front buffer) and sends only the cells
// that differ from the model, with as few cursor moves and colour changes as
// it can. Pure: it produces bytes and never writes them itself.
//
// The terminal is assumed to have autowrap off and to be at least 80x25; the
// model is drawn at its top-left corner.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/screen.h"

namespace vorlindex::console {

// DOS colour numbers run blue-green-red, ANSI ones red-green-blue: the
// ANSI number of a DOS colour 0-7. The swap is its own inverse, so the same
// table gives the DOS number of an ANSI colour.
inline constexpr std::array<int, 8> kDosToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

enum class ColourMode {
  kAnsi16,      // SGR 30-37/40-47, bright foregrounds as 90-97
  kLinux,       // the Linux console's 8 colours: bright foregrounds as bold + 30-37
  kTrueColour,  // the exact VGA palette as 24-bit colour
};

// The mode that suits the terminal described by TERM and COLORTERM (either
// may be null).
ColourMode ColourModeFor(const char* term, const char* colorterm);

// Whether the terminal that TERM names fills what it clears with the
// background colour set (terminfo's bce: xterm and its kin, rxvt, the Linux
// console; not screen, tmux or a VT100), so that a clear in black draws
// every black blank at once.
bool ClearPaintsBackground(const char* term);

// The SGR sequence that selects a cell attribute, all other attributes off.
std::string SelectAttribute(ColourMode mode, uint8_t attr);
// The same with what the build screen never sends: blinking (bit 7 of the
// attribute) and concealed text.
std::string SelectCell(ColourMode mode, const Cell& cell);

class Renderer {
 public:
  explicit Renderer(ColourMode mode, cp437::GlyphSet glyphs = cp437::GlyphSet::kUtf8)
      : mode_(mode), glyphs_(glyphs) {}

  // The bytes that make the terminal show `screen`: the cells that changed,
  // a bell for new beeps, and the cursor placed at the model's cursor.
  // Updates the front buffer to match.
  std::string Render(const Screen& screen);

  // Forgets what the terminal shows: the next Render clears the terminal and
  // draws every cell (at start, after a resize, after a resume); every cell
  // but the black blanks where the erase paints them.
  void Invalidate() { valid_ = false; }

  // How the black blanks of a full redraw are drawn: one by one; by the
  // clear itself, in black (a terminal whose erase paints the background,
  // of just the screen's size); or by erasing the screen's 80 columns of
  // each row in black (such a terminal, larger: what lies beyond the screen
  // keeps the terminal's own colours).
  enum class BlackErase { kCellByCell, kWholeTerminal, kScreenRows };
  void SetBlackErase(BlackErase erase) { black_erase_ = erase; }

  ColourMode mode() const { return mode_; }
  cp437::GlyphSet glyphs() const { return glyphs_; }

 private:
  void MoveTo(std::string& out, int col, int row);
  // Instead of a move: resends the few unchanged cells up to (col, row).
  bool RewriteGap(std::string& out, int col, int row);

  ColourMode mode_;
  cp437::GlyphSet glyphs_;
  bool valid_ = false;
  BlackErase black_erase_ = BlackErase::kCellByCell;
  std::array<Cell, kCols * kRows> front_{};
  unsigned beeps_ = 0;
  // The terminal's cursor (0 when not known) and attribute (-1 when not known).
  int col_ = 0, row_ = 0;
  int attr_ = -1;
};

// What a terminal smaller than the screen shows instead: a short notice
// centred in a cols x rows terminal, asking for a larger window.
std::string SizeNotice(int cols, int rows);

// The screen as plain text: 25 lines of glyphs in the given set, each ended
// by a newline, trailing blanks cut.
std::string PlainText(const Screen& screen, cp437::GlyphSet glyphs = cp437::GlyphSet::kUtf8);

}  // namespace vorlindex::console
