// The upper-case form of a short string, as the colour picker and the line
// filter compare it: only "a" to "z" change, code 0 is dropped, every other
// byte passes unchanged.
#pragma once

#include <string>
#include <string_view>

namespace vorlindex {

std::string Upper(std::string_view text);

// The same into `out`, reusing its storage.
void UpperInto(std::string_view text, std::string& out);

inline char UpperChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Whether Upper(a) == Upper(b), and whether Upper(text) begins with `prefix`
// (an upper-case form without code 0), without making either form.
bool SameUpperFully(std::string_view a, std::string_view b);
bool UpperStartsWithFully(std::string_view text, std::string_view prefix);
// Most texts differ from the next in their first character: told here.
inline bool SameUpper(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != '\0' && b[0] != '\0' &&
      UpperChar(a[0]) != UpperChar(b[0]))
    return false;
  return SameUpperFully(a, b);
}
inline bool UpperStartsWith(std::string_view text, std::string_view prefix) {
  if (!text.empty() && !prefix.empty() && text[0] != '\0' && UpperChar(text[0]) != prefix[0])
    return false;
  return UpperStartsWithFully(text, prefix);
}

}  // namespace vorlindex
