// Short strings: at most 255 single-byte characters. An append that would
// make one longer keeps the first 255 characters and drops the rest.
#pragma once

#include <string>
#include <string_view>

namespace vorlindex {

inline constexpr std::size_t kShortStringMax = 255;

inline void AppendShort(std::string& s, std::string_view tail) {
  if (s.size() >= kShortStringMax) return;
  s.append(tail.substr(0, kShortStringMax - s.size()));
}

}  // namespace vorlindex
