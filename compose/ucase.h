// UCASE: the upper-case form of a short string. Only "a" to "z" change;
// code 0 is dropped; every other byte passes unchanged.
#pragma once

#include <string>

namespace vorlindex {

// The caller's slots: copy the text into INTEXT, call UCASE(INTEXT), copy
// OUTTEXT out before the next call.
struct UcaseSlots {
  std::string INTEXT;
  std::string OUTTEXT;
};

// INTEXT by value: UCASE works on its own copy, so the caller may pass
// slots.INTEXT itself.
void UCASE(UcaseSlots& slots, std::string INTEXT);

// The same conversion as a plain function.
std::string Upper(std::string_view text);

}  // namespace vorlindex
