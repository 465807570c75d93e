// The DOS error numbers the program can end with, each with its name, what
// happened and what to do: the file layer reports them, the exit handler
// shows them, the line on standard error and the complaint about an
// unreadable --from file put them in words. Every number is written here
// and nowhere else.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorlindex::dos_error {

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
inline constexpr int16_t kHeapOverflow = 203;  // memory that could not be had
inline constexpr int16_t kBreak = 255;         // Ctrl+Break, or a signal that acts like it

// One number in words. In `what` and `advice`, "{file}" stands for the DOS
// name of the file concerned and "{dir}" for the directory it is in; an
// empty `what` has no words of its own beyond the name.
struct Entry {
  int16_t number;
  std::string_view name;
  std::string_view what;
  std::string_view advice;
};

inline constexpr Entry kTable[] = {
    {kFileNotFound, "file not found", "{file} was not found",
     "was it removed while the program ran?"},
    {kPathNotFound, "path not found", "the path of {file} was not found",
     "does {dir} still exist?"},
    {kTooManyOpenFiles, "too many open files", "too many files are open",
     "raise the limit on open files: ulimit -n"},
    {kAccessDenied, "access denied", "access to {file} was denied",
     "check the permissions of the file and of {dir}"},
    {kInvalidHandle, "invalid handle", "", ""},
    {kNotSameDevice, "not the same device", "", ""},
    {kDiskFull, "disk full", "the disk is full: {file} could not be written whole",
     "free some space and run again"},
    {kFileNotOpen, "file not open", "{file} was not open", ""},
    {kNotOpenForInput, "file not open for input", "", ""},
    {kNotOpenForOutput, "file not open for output", "", ""},
    {kWriteProtected, "disk write-protected",
     "{file} is on a write-protected (read-only) file system",
     "map the drive to a writable directory, or run from one"},
    {kDriveNotReady, "drive not ready", "the device of {file} is not ready",
     "check that the disk or device is there"},
    {kDataError, "data error", "the device reported a data error on {file}", "check the disk"},
    {kSeekError, "seek error", "the device reported a seek error on {file}", "check the disk"},
    {kGeneralFailure, "general failure", "the device failed on {file} (an I/O error)",
     "check the disk; the system log may say more"},
    {kHeapOverflow, "out of memory", "out of memory", "free some memory or raise the memory limit"},
    {kBreak, "break", "interrupted by Ctrl+C or a signal", "files left as they are"},
};

// The entry of a number; nothing for a number that is not in the table.
constexpr const Entry* Find(int number) {
  for (const Entry& e : kTable)
    if (e.number == number) return &e;
  return nullptr;
}

}  // namespace vorlindex::dos_error
