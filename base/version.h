// The program's name and version as every screen and batch file shows them.
// The number comes from the build (the project version), and from nowhere
// else.
#pragma once

#include <string_view>

#ifndef VORLINDEX_VERSION
#error "VORLINDEX_VERSION is set by the build"
#endif

namespace vorlindex {

inline constexpr std::string_view kVersion = VORLINDEX_VERSION;
// "Vorlindex ver. " and the number: the title, the status bar and the
// banner lines begin with it.
inline constexpr std::string_view kNameAndVersion = "Vorlindex ver. " VORLINDEX_VERSION;

}  // namespace vorlindex
