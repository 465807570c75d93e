// DOS drive letters mapped to host directories: X:\ is the root of X's
// directory.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vorlindex::dosfs {

class Drives {
 public:
  // Takes one "X=DIR" value of the --drive option: X a letter in either case,
  // DIR an existing directory. Returns a message for the user when the value
  // is not usable, else an empty string.
  std::string Add(std::string_view mapping);
  // Maps drive `letter` to `dir` as Add() does, `shown` naming where the
  // mapping comes from in a message; a read-only drive (a CD-ROM) is never
  // written to (error 150).
  std::string Map(char letter, const std::string& dir, bool read_only, const std::string& shown);
  bool ReadOnly(char c) const {
    const int i = c >= 'a' && c <= 'z' ? c - 'a' : c >= 'A' && c <= 'Z' ? c - 'A' : -1;
    return i >= 0 && read_only_[i];
  }
  // Maps the letter of `mapping` (an "X=..." value as Add() takes) to
  // `root` as it stands: a root that the file layer's FileSystem serves
  // though no host directory is there (a disk image's). The same message as
  // Add() for a bad letter or one already mapped, else an empty string.
  std::string AddRoot(std::string_view mapping, std::string root);

  // The host directory of drive key c, or nothing when c is not a mapped
  // letter (digits, control keys and code 0 included).
  std::optional<std::string> Root(char c) const;

 private:
  // The index of the letter of `mapping`, or -1 with a message in
  // *problem.
  static int Letter(std::string_view mapping, std::string* problem);
  // The message for a letter of `mapping` that is mapped already.
  static std::string Taken(std::string_view mapping);

  std::array<std::optional<std::string>, 26> roots_;
  std::array<bool, 26> read_only_{};
};

}  // namespace vorlindex::dosfs
