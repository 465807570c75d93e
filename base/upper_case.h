// The upper-case form of a short string, as the colour picker and the line
// filter compare it: only "a" to "z" change, code 0 is dropped, every other
// byte passes unchanged.
#pragma once

#include <string>
#include <string_view>

#include "base/ascii.h"

namespace vorlindex {

std::string Upper(std::string_view text);

// The same into `out`, reusing its storage.
void UpperInto(std::string_view text, std::string& out);

// Whether Upper(a) == Upper(b), and whether Upper(text) begins with `prefix`
// (an upper-case form without code 0), without making either form.
bool SameUpperFully(std::string_view a, std::string_view b);
bool UpperStartsWithFully(std::string_view text, std::string_view prefix);
// The same comparison of two texts given in pieces: takes what agrees off
// the front of a and b (code 0 skipped); false where the forms differ
// there. After true, a or b is empty and the comparison goes on with its
// next piece.
bool TakeSameUpper(std::string_view& a, std::string_view& b);
// Most texts differ from the next in their first or their last character:
// told here (two forms that are the same begin and end with the same
// character, and a character other than code 0 stays in its form).
inline bool SameUpper(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty()) {
    if (a[0] != '\0' && b[0] != '\0' && ascii::ToUpper(a[0]) != ascii::ToUpper(b[0])) return false;
    if (a.back() != '\0' && b.back() != '\0' &&
        ascii::ToUpper(a.back()) != ascii::ToUpper(b.back()))
      return false;
  }
  return SameUpperFully(a, b);
}
inline bool UpperStartsWith(std::string_view text, std::string_view prefix) {
  if (!text.empty() && !prefix.empty() && text[0] != '\0' && ascii::ToUpper(text[0]) != prefix[0])
    return false;
  return UpperStartsWithFully(text, prefix);
}

}  // namespace vorlindex
