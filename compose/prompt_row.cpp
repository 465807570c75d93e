// The row is read off the model screen the report's rendering comes from:
// its rows one after another, each to the end of its text, with a
// "<line break>" between them, after the markers of what a screen cannot
// show.
#include "compose/prompt_row.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "compose/screen_layout.h"

namespace vorlindex::compose {

namespace {

// A screen wide enough that no row of a prompt wraps: 255 characters of
// codes ($v, 19 characters, 127 times) expand to at most this many.
constexpr int kWideRow = 128 * 19;

// A cell of the model as the build screen shows it: concealed text in its
// background colour, the default background the screen's own.
console::Cell Shown(const Cell& cell) {
  uint8_t attr = cell.attr;
  if (cell.concealed) attr = static_cast<uint8_t>((attr & 0xF0) | ((attr >> 4) & 7));
  return {cell.ch, attr};
}

void Put(std::vector<console::Cell>& out, std::string_view text, uint8_t attr) {
  for (char c : text) out.push_back({static_cast<uint8_t>(c), attr});
}

}  // namespace

std::vector<console::Cell> PromptRow(std::string_view value, int width, DosTarget target,
                                     const Clock& clock) {
  // The target's console: DOSBox's shows what ANSI.SYS would not.
  RenderContext context;
  context.target = target;
  context.clock = clock;
  const PromptScreen screen = RenderScreen(value, context, kWideRow, 25);

  std::vector<console::Cell> cells;
  const auto marker_attr = static_cast<uint8_t>(layout::kScreenBackground << 4 | 7);
  for (const std::string& m : screen.markers) Put(cells, "<" + m + ">", marker_attr);
  for (int row = 0; row <= screen.last_row; ++row) {
    if (row > 0) Put(cells, "<line break>", marker_attr);
    auto empty = [&screen, row](int col) {
      const Cell& cell = screen.at(row, col);
      return cell.ch == ' ' && (cell.attr & 0x70) == 0;
    };
    // Past the cells written the row is its fill to the right edge.
    int end = empty(screen.width - 1) ? screen.written(row) : screen.width;
    while (end > 0 && empty(end - 1)) --end;
    if (row == screen.cursor_row) end = std::max(end, screen.cursor_col);
    for (int col = 0; col < end; ++col) cells.push_back(Shown(screen.at(row, col)));
  }

  if (width <= 0) return {};
  FitTail(cells, width);
  return cells;
}

void FitTail(std::vector<console::Cell>& cells, int width) {
  const console::Cell blank{
      ' ', static_cast<uint8_t>(layout::kScreenBackground << 4 | layout::kStartColour)};
  const auto w = static_cast<std::size_t>(width);
  if (cells.size() > w) {
    cells.erase(cells.begin(), cells.end() - static_cast<std::ptrdiff_t>(w - 1));
    cells.insert(cells.begin(), console::Cell{static_cast<uint8_t>(layout::kCutMark),
                                              static_cast<uint8_t>(layout::kScreenBackground << 4 |
                                                                   layout::kCutMarkColour)});
  }
  cells.resize(w, blank);
}

}  // namespace vorlindex::compose
