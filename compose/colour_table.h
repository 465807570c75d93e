// The eight colours of the colour picker: the key, the screen colour the
// readable prompt shows and the code appended to the prompt.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vorlindex::compose {

struct PickerColour {
  char key;
  int16_t screen_colour;
  std::string_view code;
};

inline constexpr std::array<PickerColour, 8> kPickerColours = {{
    {'A', 8, "$e[1;30m"},
    {'B', 12, "$e[1;31m"},
    {'C', 10, "$e[1;32m"},
    {'D', 14, "$e[1;33m"},
    {'E', 9, "$e[1;34m"},
    {'F', 13, "$e[1;35m"},
    {'G', 11, "$e[1;36m"},
    {'H', 15, "$e[1;37m"},
}};

}  // namespace vorlindex::compose
