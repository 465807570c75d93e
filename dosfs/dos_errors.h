// The one place where host errno values are turned into DOS error numbers
// (base/dos_error.h), as the file layer reports them.
#pragma once

#include <cstdint>

#include "base/dos_error.h"

namespace vorlindex::dosfs {

// The DOS number for a failed host call. ENOENT is "file not found"; the file
// layer itself reports "path not found" where a directory is missing.
int16_t DosErrorFromErrno(int err);

}  // namespace vorlindex::dosfs
