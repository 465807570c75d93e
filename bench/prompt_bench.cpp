// What the prompt as DOS shows it costs per change: the report's rendering
// and the editing mode's live row, for prompts of growing length, with and
// without line breaks, and the scan a --preview of a long hand-written line
// makes.
#include <benchmark/benchmark.h>

#include <string>

#include "compose/prompt_render.h"
#include "compose/prompt_row.h"

namespace {

using vorlindex::compose::PromptRow;
using vorlindex::compose::RenderContext;
using vorlindex::compose::RenderPrompt;

// A prompt of about `length` characters built from `unit` repeated.
std::string Prompt(std::string_view unit, std::size_t length) {
  std::string value;
  while (value.size() + unit.size() <= length) value += unit;
  return value;
}

constexpr std::string_view kItems = "$e[1;32m$p$e[1;37m$g x";
constexpr std::string_view kBreaks = "ab$_";

void BM_LiveRow(benchmark::State& state, std::string_view unit) {
  const std::string value = Prompt(unit, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(PromptRow(value, 73));
}
BENCHMARK_CAPTURE(BM_LiveRow, items, kItems)->Arg(32)->Arg(128)->Arg(255);
BENCHMARK_CAPTURE(BM_LiveRow, line_breaks, kBreaks)->Arg(32)->Arg(128)->Arg(255);

void BM_RenderPrompt(benchmark::State& state, std::string_view unit) {
  const std::string value = Prompt(unit, static_cast<std::size_t>(state.range(0)));
  const RenderContext context;
  for (auto _ : state) benchmark::DoNotOptimize(RenderPrompt(value, context));
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_RenderPrompt, items, kItems)->Arg(32)->Arg(255)->Arg(1 << 16)->Complexity();
BENCHMARK_CAPTURE(BM_RenderPrompt, line_breaks, kBreaks)
    ->Arg(32)
    ->Arg(255)
    ->Arg(1 << 16)
    ->Complexity();

}  // namespace
