// The line filter of an update: which lines of the old file go. A line goes
// when it repeats the line before it (dropped or not), sets the prompt (it
// begins with PROMPT), or is the banner of an earlier install; every test
// is made on the upper-case forms. The AUTOEXEC.BAT update applies all
// three; the DOSBox configuration's [autoexec] section the last two, with
// the other ways to set the prompt (PromptSetBy()).
#pragma once

#include <string_view>

#include "base/prompt_block_lines.h"
#include "base/upper_case.h"

namespace vorlindex::install {

struct FilterVerdict {
  bool repeat = false;  // the same as the line before it
  bool prompt = false;  // begins with PROMPT
  bool banner = false;  // an earlier install's banner
  bool drop() const { return repeat || prompt || banner; }
};

// `banner_mark` is block::BannerMark(), which a caller filtering many lines
// asks for once.
inline FilterVerdict FilterLine(std::string_view line, std::string_view line_before,
                                std::string_view banner_mark) {
  FilterVerdict v;
  v.repeat = SameUpper(line, line_before);
  v.prompt = UpperStartsWith(line, "PROMPT");
  v.banner = UpperStartsWith(line, banner_mark);
  return v;
}

inline FilterVerdict FilterLine(std::string_view line, std::string_view line_before) {
  return FilterLine(line, line_before, block::BannerMark());
}

}  // namespace vorlindex::install
