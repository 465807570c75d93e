// The console driver under any bytes a prompt can write, with each rule set
// and any screen size: ANSI.SYS's, DOSBox 0.74's and DOSBox-X's.
//
// What must hold: the screen keeps its size, no row holds more cells than
// the screen is wide, the cursor and the lowest row reached are on the
// screen, and a clear is named by the first clear code.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console_driver.h"

namespace {

using vorlindex::console::DriverRules;
using vorlindex::console::DriverScreen;

// A property that does not hold is a finding: said, then a crash for the
// fuzzer to keep the input.
#define Require(holds) \
  ((holds) ? (void)0 : (std::fprintf(stderr, "does not hold: %s\n", #holds), std::abort()))

const DriverRules* const kRules[] = {&vorlindex::console::kAnsiSys,
                                     &vorlindex::console::kDosboxConsole,
                                     &vorlindex::console::kDosboxXConsole};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const DriverRules& rules = *kRules[in.ConsumeIntegralInRange<std::size_t>(0, 2)];
  const int width = in.ConsumeIntegralInRange(1, 132);
  const int height = in.ConsumeIntegralInRange(1, 50);
  const std::string text = in.ConsumeRemainingBytesAsString();
  const DriverScreen screen = vorlindex::console::ShowOnDriver(text, rules, width, height);
  Require(screen.width == width && screen.height == height);
  Require(screen.rows.size() == static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) Require(screen.written(row) <= width);
  Require(screen.cursor_row >= 0 && screen.cursor_row < height);
  Require(screen.cursor_col >= 0 && screen.cursor_col < width);
  Require(screen.last_row >= 0 && screen.last_row < height);
  Require(screen.clears_screen == screen.clear_code.starts_with("$e["));
  return 0;
}
