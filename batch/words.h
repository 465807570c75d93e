// How COMMAND.COM splits a batch line into words: one set of characters
// that end a command's name or a file name, the blanks and separators among
// them, and the word tests every reader of a line uses.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/ascii.h"

namespace vorlindex::batch {

namespace detail {
// Each character's class: 1 a blank, 2 a separator (skipped between a
// command and its text), 4 a redirection or pipe, 8 what else ends a
// command's name (a switch's "/", a quote).
constexpr std::array<unsigned char, 256> kClasses = [] {
  std::array<unsigned char, 256> is{};
  for (char c : std::string_view(" \t")) is[static_cast<unsigned char>(c)] |= 1 | 2;
  for (char c : std::string_view(",;=")) is[static_cast<unsigned char>(c)] |= 2;
  for (char c : std::string_view("<>|")) is[static_cast<unsigned char>(c)] |= 4;
  for (char c : std::string_view("\"/")) is[static_cast<unsigned char>(c)] |= 8;
  return is;
}();
constexpr unsigned char ClassOf(char c) {
  return kClasses[static_cast<unsigned char>(c)];
}
}  // namespace detail

// A blank: a space or a tab.
constexpr bool IsBlank(char c) {
  return (detail::ClassOf(c) & 1) != 0;
}
// What the shell skips between a command's name and its text: blanks,
// ",", ";" and "=".
constexpr bool IsSeparator(char c) {
  return (detail::ClassOf(c) & 2) != 0;
}
// What ends a file name after a redirection: a separator, "<", ">" or "|".
constexpr bool EndsFileName(char c) {
  return (detail::ClassOf(c) & (2 | 4)) != 0;
}
// What ends a command's name: those, a "/" and a quote.
constexpr bool IsDelimiter(char c) {
  return detail::ClassOf(c) != 0;
}

// Whether `s` holds a redirection or a pipe: "<", ">" or "|".
inline bool HasRedirection(std::string_view s) {
  for (char c : s)
    if ((detail::ClassOf(c) & 4) != 0) return true;
  return false;
}

inline std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s[0])) s.remove_prefix(1);
  return s;
}

inline std::string_view SkipDelimiters(std::string_view s) {
  while (!s.empty() && IsDelimiter(s[0])) s.remove_prefix(1);
  return s;
}

// The command's name or file name `s` begins with.
inline std::string_view Word(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && !IsDelimiter(s[i])) ++i;
  return s.substr(0, i);
}

// Up to the next blank: a file name or a compared string.
inline std::string_view Token(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && !IsBlank(s[i])) ++i;
  return s.substr(0, i);
}

// Whether `text` begins with `word` (upper case) in any case.
inline bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (ascii::ToUpper(text[i]) != word[i]) return false;
  return true;
}

// Whether `word` is `upper` in any case.
inline bool IsWord(std::string_view word, std::string_view upper) {
  return word.size() == upper.size() && StartsWithWord(word, upper);
}

// A batch line, a file name or a typed text as a sentence quotes it.
inline std::string Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

}  // namespace vorlindex::batch
