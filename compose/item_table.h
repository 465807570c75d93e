// The items of the build screen that add a fixed code: the key, whether a
// colour is picked first, the label on the readable prompt and the code
// appended to the prompt. Item 8 (free text) and Q are the item loop's own.
#pragma once

#include <array>
#include <string_view>

namespace vorlindex::compose {

struct Item {
  char key;
  bool picks_colour;
  std::string_view label;
  std::string_view code;
};

inline constexpr std::array<Item, 7> kItems = {{
    {'1', true, "<TIME>", "$t"},
    {'2', true, "<DATE>", "$d"},
    {'3', true, "<DIR>", "$p"},
    {'4', true, "<VER>", "$v"},
    {'5', true, "<DRIVE>", "$n"},
    {'6', false, "<CR/LF>", "$_"},
    {'7', false, "<CLEAR>", "$e[2J"},
}};

}  // namespace vorlindex::compose
