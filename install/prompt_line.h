// A line of a batch file that sets the prompt, by its number.
#pragma once

#include <string>

namespace vorlindex::install {

struct PromptLine {
  long number = 0;  // from 1
  std::string text;
};

}  // namespace vorlindex::install
