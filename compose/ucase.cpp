#include "compose/ucase.h"

namespace vorlindex {

std::string Upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\0') continue;
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
  }
  return out;
}

void UCASE(UcaseSlots& slots, std::string INTEXT) {  // NOLINT(performance-unnecessary-value-param)
  slots.OUTTEXT = Upper(INTEXT);
}

}  // namespace vorlindex
