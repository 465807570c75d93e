#include "base/upper_case.h"

namespace vorlindex {

void UpperInto(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\0') continue;
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
  }
}

std::string Upper(std::string_view text) {
  std::string out;
  UpperInto(text, out);
  return out;
}

}  // namespace vorlindex
