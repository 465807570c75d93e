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

}  // namespace vorlindex
