// A terminal's screen as an SVG picture: one rectangle per run of cells on a
// background other than black, one text element per run of glyphs in one
// colour, block glyphs as rectangles of their colour, and the cursor as a bar
// under its cell. The same cells always give the same bytes: a fixed size,
// a fixed font stack, no dates.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pty_session.h"

namespace e2e {

struct SvgScreen {
  int cols = 80;
  int rows = 25;
  // The cell at (col, row), both from 1; its colours are DOS colour numbers
  // (kNoColour: the terminal's default).
  std::function<ScreenCell(int col, int row)> cell;
  // Where the cursor is drawn, if anywhere.
  std::optional<std::pair<int, int>> cursor;
  std::string title;  // what the picture shows, for its <title>
};

std::string RenderSvg(const SvgScreen& screen);

// The top-left cols x rows of what the session's terminal shows, the cursor
// included when it is visible and inside.
SvgScreen FromSession(const PtySession& s, std::string title, int cols = 80, int rows = 25);

}  // namespace e2e
