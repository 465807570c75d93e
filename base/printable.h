// A text from outside the program (a command-line value, a host path) made
// safe to show on a terminal: printable characters stay as they are, and
// everything that a terminal would act on instead of showing it is written
// as \xHH, one escape per byte: the C0 controls (ESC among them), DEL, the
// C1 controls in their UTF-8 form, and bytes that are not UTF-8 at all.
#pragma once

#include <string>
#include <string_view>

namespace vorlindex {

std::string Printable(std::string_view text);

}  // namespace vorlindex
