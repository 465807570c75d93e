#include "base/version.h"

#ifndef VORLINDEX_VERSION
#error "VORLINDEX_VERSION is set by the build"
#endif

namespace vorlindex {

const std::string_view kVersion = VORLINDEX_VERSION;
const std::string_view kNameAndVersion = "Vorlindex ver. " VORLINDEX_VERSION;

}  // namespace vorlindex
