// session_bytes: the bytes a scripted session sends to an 80x25 terminal,
// beside the least that the cells it changes could have cost.
//
//   session_bytes PROGRAM DRIVE_DIR WORK_DIR [--steps]
//
// Starts PROGRAM --quiet --drive C=DRIVE_DIR in WORK_DIR on a pseudo-terminal of
// 80x26 read back through libvterm (TERM=xterm, 16 colours), waits for the
// build screen, then types a session key by key: items with colours, a free
// text, quit, update AUTOEXEC.BAT on C. After each key, once the output has
// settled (or the program has ended), the screen's 80x25 cells are compared
// with those before.
//
// The lower bound of a step is what the cells it changed need at the least:
// each changed cell's glyph; for each run of changed cells on a row, the
// cheapest way there (the unchanged cells in between sent again when that is
// shorter, else a column move on the same row or a cursor position); the
// shortest colour change (ESC [ 3x m, ESC [ 4x m or both) wherever the cell
// needs colours the pen does not have (a blank only its background); and a
// cursor move at the end if the cursor does not stand where the last glyph
// left it. Sending cells that did not change, or longer sequences, goes over
// it. Steps between two snapshots that the user saw only on the way (dots
// written one by one) count only with their last state.
//
// Prints one line: "steps=N changed_cells=C sent_bytes=S lower_bound=L";
// with --steps also each key's figures on standard error.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using e2e::PtySession;
using e2e::ScreenCell;

constexpr int kCols = 80;
constexpr int kRows = 25;

using Snapshot = std::vector<ScreenCell>;

Snapshot Take(const PtySession& s) {
  Snapshot cells;
  cells.reserve(kCols * kRows);
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col) cells.push_back(s.Cell(col, row));
  return cells;
}

std::size_t Digits(int n) {
  return n >= 10 ? 2 : 1;
}

// What the least-cost writer knows of the terminal between steps.
struct Pen {
  int fg = e2e::kNoColour - 1;  // never a real colour: unknown
  int bg = e2e::kNoColour - 1;
  int col = 0, row = 0;  // where the next glyph would land; 0 when unknown
};

std::size_t MoveCost(const Pen& pen, int col, int row) {
  if (pen.col == col && pen.row == row) return 0;
  if (pen.row == row) return 3 + Digits(col);  // ESC [ n G
  if (col == 1 && row == 1) return 3;          // ESC [ H
  return 4 + Digits(row) + Digits(col);        // ESC [ r ; c H
}

struct StepCost {
  std::size_t changed = 0;
  std::size_t bound = 0;
};

StepCost LowerBound(const Snapshot& before, const Snapshot& after, int cursor_col, int cursor_row,
                    Pen& pen) {
  StepCost cost;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const ScreenCell& old = before[(row - 1) * kCols + (col - 1)];
      const ScreenCell& now = after[(row - 1) * kCols + (col - 1)];
      bool blank = now.glyph == " ";
      if (now.glyph == old.glyph && now.bg == old.bg && (blank || now.fg == old.fg)) continue;
      ++cost.changed;
      // Getting there: the gap's glyphs again, when they need no colour
      // change and are shorter than a move.
      std::size_t move = MoveCost(pen, col, row);
      if (pen.row == row && pen.col > 0 && pen.col < col) {
        std::size_t gap = 0;
        bool same_pen = true;
        for (int c = pen.col; c < col && same_pen; ++c) {
          const ScreenCell& g = after[(row - 1) * kCols + (c - 1)];
          same_pen = g.bg == pen.bg && (g.glyph == " " || g.fg == pen.fg);
          gap += g.glyph.size();
        }
        if (same_pen && gap < move) move = gap;
      }
      cost.bound += move;
      bool fg_differs = !blank && now.fg != pen.fg;
      bool bg_differs = now.bg != pen.bg;
      if (fg_differs && bg_differs)
        cost.bound += 8;  // ESC [ 3x ; 4x m
      else if (fg_differs || bg_differs)
        cost.bound += 5;  // ESC [ 3x m
      if (!blank) pen.fg = now.fg;
      pen.bg = now.bg;
      cost.bound += now.glyph.size();
      pen.row = row;
      pen.col = col < kCols ? col + 1 : 0;
    }
  }
  cost.bound += MoveCost(pen, cursor_col, cursor_row);
  pen.col = cursor_col;
  pen.row = cursor_row;
  return cost;
}

}  // namespace

int main(int argc, char** argv) {
  const bool verbose = argc == 5 && std::string(argv[4]) == "--steps";
  if (argc != 4 && !verbose) {
    std::fprintf(stderr, "usage: session_bytes PROGRAM DRIVE_DIR WORK_DIR [--steps]\n");
    return 2;
  }
  const std::string program = argv[1];
  // Without the report after the run: it is no part of the screen.
  const std::vector<std::string> args = {program, "--quiet", "--drive",
                                         std::string("C=") + argv[2]};
  const std::map<std::string, std::string> env = {{"TERM", "xterm"}, {"LANG", "C.UTF-8"}};

  PtySession s;
  // One row more than the screen: the cursor that the end leaves below the
  // screen goes there without scrolling it.
  if (!s.Start(args, env, e2e::Size{kCols, kRows + 1}, argv[3])) {
    std::fprintf(stderr, "session_bytes: cannot start: %s\n", s.Error().c_str());
    return 1;
  }
  if (!s.WaitForText(1, "Vorlindex") || !s.WaitQuiet(100)) {
    std::fprintf(stderr, "session_bytes: no build screen\n");
    return 1;
  }

  // Time and directory each in a colour of the picker, a free text, a line
  // break, the date in the colour used last, a clear, then quit and update
  // C:.
  const std::vector<std::string> keys = {"1", "b",  "3", "c", "8", "e", "H", "e", "l", "l",
                                         "o", "\r", "6", "2", "q", "7", "Q", "y", "C"};
  Snapshot before = Take(s);
  Pen pen;
  const std::size_t mark = s.Mark();
  std::size_t changed = 0, bound = 0;
  std::size_t step_mark = mark;
  for (const std::string& key : keys) {
    s.Send(key);
    if (&key == &keys.back()) {
      if (!s.WaitExit(120000)) {
        std::fprintf(stderr, "session_bytes: the program did not end\n");
        return 1;
      }
    } else {
      s.WaitQuiet(100, 10000);
    }
    Snapshot after = Take(s);
    StepCost step = LowerBound(before, after, s.CursorCol(), s.CursorRow(), pen);
    if (verbose)
      std::fprintf(stderr, "key %-4s changed %4zu  sent %5zu  lower bound %5zu\n",
                   key == "\r" ? "CR" : key.c_str(), step.changed, s.Output().size() - step_mark,
                   step.bound);
    step_mark = s.Output().size();
    changed += step.changed;
    bound += step.bound;
    before = std::move(after);
  }
  if (s.ExitCode() != 0) {
    std::fprintf(stderr, "session_bytes: the program ended with %s\n", s.DescribeStatus().c_str());
    return 1;
  }
  std::printf("steps=%zu changed_cells=%zu sent_bytes=%zu lower_bound=%zu\n", keys.size(), changed,
              s.Output().size() - mark, bound);
  return 0;
}
