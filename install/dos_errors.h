// DOS error numbers as the file layer reports them, and the one place where
// host errno values are turned into them.
#pragma once

#include <cstdint>

namespace vorlindex::install {

namespace dos_error {
inline constexpr int16_t kFileNotFound = 2;
inline constexpr int16_t kPathNotFound = 3;
inline constexpr int16_t kTooManyOpenFiles = 4;
inline constexpr int16_t kAccessDenied = 5;
inline constexpr int16_t kInvalidHandle = 6;
inline constexpr int16_t kNotSameDevice = 17;
inline constexpr int16_t kDiskFull = 101;  // a write stored fewer bytes than asked
inline constexpr int16_t kFileNotOpen = 103;
inline constexpr int16_t kNotOpenForInput = 104;
inline constexpr int16_t kNotOpenForOutput = 105;
inline constexpr int16_t kWriteProtected = 150;
inline constexpr int16_t kDriveNotReady = 152;
inline constexpr int16_t kDataError = 154;
inline constexpr int16_t kSeekError = 156;
inline constexpr int16_t kGeneralFailure = 162;
}  // namespace dos_error

// The DOS number for a failed host call. ENOENT is "file not found"; the file
// layer itself reports "path not found" where a directory is missing.
int16_t DosErrorFromErrno(int err);

}  // namespace vorlindex::install
