// The prompt as DOS shows it, on one row of screen cells: the report's
// model screen (sample values, colours, markers), its rows one after
// another.
#pragma once

#include <string_view>
#include <vector>

#include "compose/dos_target.h"
#include "compose/prompt_render.h"
#include "console/screen.h"

namespace vorlindex::compose {

// `value` is the text of a prompt setting. The row is `width` cells: the
// rendering, then black blanks. A rendering wider than that shows its tail,
// after a cut mark (code page 437 174) in light grey. A new row shows as
// "<line break>"; what a screen cannot show (a clear, which wipes what came
// before it) as the report's marker, first.
// `target` chooses the console driver's rules; `clock` is the moment $t and
// $d show (the report's: the time of drawing).
std::vector<console::Cell> PromptRow(std::string_view value, int width,
                                     DosTarget target = kDefaultDosTarget, const Clock& clock = {});

// Fits a row of cells to `width` (at least 1): a longer row keeps its tail
// after the cut mark, a shorter one is filled with black blanks.
void FitTail(std::vector<console::Cell>& cells, int width);

}  // namespace vorlindex::compose
