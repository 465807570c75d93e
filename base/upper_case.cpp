#include "base/upper_case.h"

#include <algorithm>
#include <bit>

#include "base/byte_words.h"

namespace vorlindex {

namespace {

using byte_words::kHighs;
using byte_words::kOnes;

// Eight bytes upper-cased at once: "a" to "z" lose bit 5, every other byte
// (code 0 as well) stays.
uint64_t UpperWord(uint64_t w) {
  const uint64_t low7 = w & ~kHighs;
  const uint64_t from_a = low7 + kOnes * (0x80 - 'a');      // high bit: >= "a"
  const uint64_t past_z = low7 + kOnes * (0x80 - 'z' - 1);  // high bit: > "z"
  const uint64_t lower = from_a & ~past_z & ~w & kHighs;
  return w ^ (lower >> 2);
}

// How many leading bytes of a and b (at most n) agree in upper case.
std::size_t UpperAgreeing(const char* a, const char* b, std::size_t n) {
  std::size_t i = 0;
  if constexpr (byte_words::kWordsWork) {
    for (; i + 8 <= n; i += 8) {
      uint64_t differ = UpperWord(byte_words::Load(a + i)) ^ UpperWord(byte_words::Load(b + i));
      if (differ != 0) return i + std::countr_zero(differ) / 8;
    }
  }
  while (i < n && ascii::ToUpper(a[i]) == ascii::ToUpper(b[i])) ++i;
  return i;
}

// The upper-case forms compared character by character, code 0 skipped.
bool SameUpperSlowly(std::string_view a, std::string_view b, bool prefix_only) {
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i] == '\0') ++i;
    while (j < b.size() && b[j] == '\0') ++j;
    if (j == b.size()) return prefix_only || i == a.size();
    if (i == a.size() || ascii::ToUpper(a[i]) != ascii::ToUpper(b[j])) return false;
    ++i;
    ++j;
  }
}

}  // namespace

void UpperInto(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (char c : text)
    if (c != '\0') out.push_back(ascii::ToUpper(c));
}

std::string Upper(std::string_view text) {
  std::string out;
  UpperInto(text, out);
  return out;
}

// The bytes up to where a and b first disagree agree in upper case, code 0
// included, so their forms are the same. If both bytes there are
// characters, the forms differ; if one of a and b ends there, the forms are
// the same when the rest of the other is all code 0. Only a code 0 where
// they disagree needs the slow way.
bool SameUpperFully(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  const std::size_t agree = UpperAgreeing(a.data(), b.data(), n);
  if (agree == n) {
    std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
    return rest.find_first_not_of('\0') == std::string_view::npos;
  }
  if (a[agree] != '\0' && b[agree] != '\0') return false;
  return SameUpperSlowly(a, b, false);
}

bool TakeSameUpper(std::string_view& a, std::string_view& b) {
  for (;;) {
    a.remove_prefix(std::min(a.find_first_not_of('\0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('\0'), b.size()));
    if (a.empty() || b.empty()) return true;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    const std::size_t agree = UpperAgreeing(a.data(), b.data(), n);
    if (agree < n && a[agree] != '\0' && b[agree] != '\0') return false;
    a.remove_prefix(agree);
    b.remove_prefix(agree);
  }
}

bool UpperStartsWithFully(std::string_view text, std::string_view prefix) {
  const std::size_t n = text.size() < prefix.size() ? text.size() : prefix.size();
  const std::size_t agree = UpperAgreeing(text.data(), prefix.data(), n);
  if (agree == prefix.size()) return true;
  // Text that ends before the prefix does has the shorter form.
  if (agree == text.size() || text[agree] != '\0') return false;
  return SameUpperSlowly(text, prefix, true);
}

}  // namespace vorlindex
