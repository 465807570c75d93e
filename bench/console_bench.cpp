// What a key costs on the way out: the model's writes and the renderer's
// diff, and on the way in: the key decoder. What a progress dot of the
// AUTOEXEC.BAT update costs: the model's write (with the window's scroll
// once its rows are full of dots) and a frame after it.
#include <benchmark/benchmark.h>

#include <string>

#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/screen.h"

namespace {

using vorlindex::console::ColourMode;
using vorlindex::console::KeyDecoder;
using vorlindex::console::Renderer;
using vorlindex::console::Screen;

// One pass of the colour picker's drawing: eleven rows of blanks and text.
void BM_ScreenPickerDraw(benchmark::State& state) {
  Screen s;
  const std::string blanks(79, ' ');
  for (auto _ : state) {
    s.GotoXY(1, 10);
    for (int row = 10; row <= 20; ++row) {
      s.Write(blanks);
      s.GotoXY(1, static_cast<uint8_t>(row));
    }
    s.GotoXY(1, 10);
    s.Write("Select a color for this item or Q for last color used:");
    benchmark::DoNotOptimize(s.At(1, 10));
  }
}
BENCHMARK(BM_ScreenPickerDraw);

// A frame after one changed cell: the common case while typing.
void BM_RenderOneCellChange(benchmark::State& state) {
  Screen s;
  Renderer r(ColourMode::kAnsi16);
  r.Render(s);
  std::size_t bytes = 0;
  char c = 'a';
  for (auto _ : state) {
    s.GotoXY(40, 12);
    s.Put(static_cast<uint8_t>(c = c == 'z' ? 'a' : c + 1));
    bytes += r.Render(s).size();
  }
  state.counters["bytes/frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RenderOneCellChange);

// A full redraw in each colour mode: at start, after a resize or resume.
void BM_RenderFullRedraw(benchmark::State& state) {
  Screen s;
  for (int i = 0; i < 80 * 25 - 1; ++i) {
    s.TextColour(i % 16);
    s.TextBackground((i / 16) % 8);
    s.Put(static_cast<uint8_t>(32 + i % 224));
  }
  Renderer r(static_cast<ColourMode>(state.range(0)));
  for (auto _ : state) {
    r.Invalidate();
    benchmark::DoNotOptimize(r.Render(s));
  }
}
BENCHMARK(BM_RenderFullRedraw)
    ->Arg(static_cast<int>(ColourMode::kAnsi16))
    ->Arg(static_cast<int>(ColourMode::kLinux))
    ->Arg(static_cast<int>(ColourMode::kTrueColour));

// The update's window: rows 1 to 22, dots from row 7 on, as they stand once
// the dots have begun to scroll the window.
void DrawUpdateWindow(Screen& s) {
  s.Window(1, 1, 80, 22);
  s.ClearScreen();
  s.TextColour(15);
  s.WriteLn("The drive you update your AUTOEXEC.BAT file on should be the");
  s.WriteLn("drive you normally use to startup, ex: A would be a floppy drive");
  s.WriteLn("or if you use a hard disk, it may be C.");
  s.WriteLn();
  s.Write("Please wait...");
  for (int i = 0; i < 80 * 22; ++i) s.Write(".");
}

// One dot written into the window; every 80th scrolls it.
void BM_ScreenDot(benchmark::State& state) {
  Screen s;
  DrawUpdateWindow(s);
  for (auto _ : state) {
    s.Write(".");
    benchmark::DoNotOptimize(s.At(1, 22));
  }
}
BENCHMARK(BM_ScreenDot);

// The window's scroll by itself: a line feed on its bottom row.
void BM_ScreenScroll(benchmark::State& state) {
  Screen s;
  DrawUpdateWindow(s);
  for (auto _ : state) {
    s.Put(10);
    benchmark::DoNotOptimize(s.At(1, 22));
  }
}
BENCHMARK(BM_ScreenScroll);

// A frame after each dot: what showing every dot costs.
void BM_RenderAfterDot(benchmark::State& state) {
  Screen s;
  DrawUpdateWindow(s);
  Renderer r(ColourMode::kAnsi16);
  r.Render(s);
  std::size_t bytes = 0;
  for (auto _ : state) {
    s.Write(".");
    bytes += r.Render(s).size();
  }
  state.counters["bytes/frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RenderAfterDot);

// Pasted text mixed with cursor and function keys.
void BM_DecodeKeys(benchmark::State& state) {
  std::string input;
  for (int i = 0; i < 100; ++i) input += "hello \x1b[A\x1bOP\x1b[6~\xc3\xa4";
  for (auto _ : state) {
    KeyDecoder d;
    d.Feed(input);
    while (d.Pop()) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_DecodeKeys);

}  // namespace
