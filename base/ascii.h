// ASCII letters and their case. DOS compares drive letters, keys, commands
// and names in upper case, and only "a" to "z" and "A" to "Z" have a case:
// every other byte, code page 437's accented letters included, has none.
#pragma once

namespace vorlindex::ascii {

constexpr bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
constexpr bool IsLetter(char c) {
  return IsUpper(c) || IsLower(c);
}
constexpr char ToUpper(char c) {
  return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char ToLower(char c) {
  return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
// A letter's place in the alphabet, from 0 for "A" or "a"; -1 for any other
// byte.
constexpr int LetterIndex(char c) {
  return IsLetter(c) ? ToUpper(c) - 'A' : -1;
}

}  // namespace vorlindex::ascii
