// The screen model and the line editor under any sequence of console
// operations: windows (valid or not), cursor moves, writes of any bytes,
// clears, colours, and lines typed into the line editor.
//
// What must hold after every operation: the cursor is inside the window, and
// no cell outside the window has changed since the window was set.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/screen.h"

namespace {

using vorlindex::console::Cell;
using vorlindex::console::kCols;
using vorlindex::console::KeyEvent;
using vorlindex::console::kRows;
using vorlindex::console::Screen;

// A property that does not hold is a finding: said, then a crash for the
// fuzzer to keep the input.
#define Require(holds) \
  ((holds) ? (void)0 : (std::fprintf(stderr, "does not hold: %s\n", #holds), std::abort()))

// Keys from the input; the line editor always gets an Enter at the end.
class Keys : public vorlindex::console::KeySource {
 public:
  void Type(std::string keys) { keys_ = std::move(keys) + "\r\r"; }
  KeyEvent WaitKey() override {
    Require(!keys_.empty());  // the editor stops at the first Enter
    KeyEvent key{KeyEvent::Kind::kKey, static_cast<uint8_t>(keys_[0])};
    keys_.erase(0, 1);
    return key;
  }
  bool TakeBreak() override { return false; }
  void Discard() override { keys_.clear(); }

 private:
  std::string keys_;
};

class NoDisplay : public vorlindex::console::Display {
 public:
  void Present(const Screen&) override {}
};

bool Outside(const Screen& s, int col, int row) {
  return col < s.WindowLeft() || col > s.WindowRight() || row < s.WindowTop() ||
         row > s.WindowBottom();
}

std::array<Cell, kCols * kRows> Cells(const Screen& s) {
  std::array<Cell, kCols * kRows> cells;
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col) cells[(row - 1) * kCols + col - 1] = s.At(col, row);
  return cells;
}

void Check(const Screen& s, const std::array<Cell, kCols * kRows>& before) {
  Require(s.CursorCol() >= s.WindowLeft() && s.CursorCol() <= s.WindowRight());
  Require(s.CursorRow() >= s.WindowTop() && s.CursorRow() <= s.WindowBottom());
  Require(s.WhereX() >= 1 && s.WhereY() >= 1);
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col)
      if (Outside(s, col, row)) Require(s.At(col, row) == before[(row - 1) * kCols + col - 1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Screen screen;
  Keys keys;
  NoDisplay display;
  vorlindex::console::Console con(screen, keys, display);
  auto before = Cells(screen);
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 8)) {
      case 0: {
        int x1 = in.ConsumeIntegralInRange(-1, 82), y1 = in.ConsumeIntegralInRange(-1, 27);
        int x2 = in.ConsumeIntegralInRange(-1, 82), y2 = in.ConsumeIntegralInRange(-1, 27);
        con.Window(x1, y1, x2, y2);
        before = Cells(screen);  // what is outside the window from now on
        break;
      }
      case 1: {
        int x = in.ConsumeIntegral<int>(), y = in.ConsumeIntegral<int>();
        con.GotoXY(x, y);
        break;
      }
      case 2:
        con.Write(in.ConsumeRandomLengthString(300));
        break;
      case 3:
        con.WriteLn(in.ConsumeRandomLengthString(100));
        break;
      case 4:
        con.WriteInt(in.ConsumeIntegral<long>());
        break;
      case 5:
        con.ClearScreen();
        break;
      case 6:
        con.TextColour(in.ConsumeIntegral<int>());
        break;
      case 7:
        con.TextBackground(in.ConsumeIntegral<int>());
        break;
      case 8: {
        keys.Type(in.ConsumeRandomLengthString(400));
        std::string line = con.ReadLn();
        Require(line.size() <= vorlindex::console::LineEditor::kMaxLength);
        for (char c : line) Require(static_cast<uint8_t>(c) >= 32);
        break;
      }
    }
    Check(screen, before);
  }
  return 0;
}
