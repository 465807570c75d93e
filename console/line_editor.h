// The console's line editor: at most 126 characters, Backspace/Ctrl+S and
// Esc/Ctrl+A to erase, Ctrl+D/Ctrl+F to recall the previous line.
#pragma once

#include <string>
#include <string_view>

namespace vorlindex::console {

class Console;

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 126;

  // Reads one line through the console's keys, echoing at its cursor; the
  // line starts as `initial`, echoed first.
  std::string Read(Console& con, std::string_view initial = {});

 private:
  // The line buffer's content as far as its line end: the previous line,
  // overwritten position by position by what the current line typed.
  std::string recall_;
};

}  // namespace vorlindex::console
