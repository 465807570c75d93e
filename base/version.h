// The program's name and version as every screen and batch file shows them.
// The number comes from the build (the project version), and from nowhere
// else; only version.cpp is compiled with it, so that a new number rebuilds
// that one file.
#pragma once

#include <string_view>

namespace vorlindex {

extern const std::string_view kVersion;
// "Vorlindex ver. " and the number: the title, the status bar and the
// banner lines begin with it.
extern const std::string_view kNameAndVersion;

}  // namespace vorlindex
