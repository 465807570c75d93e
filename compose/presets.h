// Well-known prompts to start from (--preset NAME, and P in the editing
// mode): the name, what it shows, and its prompt codes, which follow the
// start codes as the items' codes do.
#pragma once

#include <array>
#include <string_view>

namespace vorlindex::compose {

struct Preset {
  std::string_view name;
  std::string_view what;
  std::string_view codes;
};

inline constexpr std::array<Preset, 5> kPresets = {{
    {"path", "the directory and >", "$p$g"},
    {"time", "the time, then the directory and >", "$t $p$g"},
    {"two-line", "the directory, and > on the next line", "$p$_$g"},
    {"colour", "the drive and directory in light green, > in white", "$e[1;32m$p$e[1;37m$g"},
    {"banner", "the screen cleared, date and time in yellow on blue, the directory below",
     "$e[2J$e[1;33;44m $d $t $e[0m$_$p$g"},
}};

inline const Preset* PresetNamed(std::string_view name) {
  for (const Preset& p : kPresets)
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace vorlindex::compose
