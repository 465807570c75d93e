// UTF-8 read one character at a time, well-formed characters only: no
// overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vorlindex {

struct Utf8Char {
  // The bytes taken from the front: the character's, or those of a
  // malformed start (at least 1); 0 when the character is cut short and
  // more bytes may follow.
  std::size_t used = 0;
  // The character, when the front held a whole well-formed one.
  std::optional<char32_t> code_point;
};

// The character at the front of `bytes` (not empty). With `final`, a
// character cut short by the end of `bytes` counts as malformed.
Utf8Char DecodeUtf8(std::string_view bytes, bool final);

// The length of the well-formed UTF-8 character at the front of `bytes`, or
// 0 when it does not start with one.
inline std::size_t Utf8Length(std::string_view bytes) {
  Utf8Char c = DecodeUtf8(bytes, true);
  return c.code_point ? c.used : 0;
}

}  // namespace vorlindex
