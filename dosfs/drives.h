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

  // The host directory of drive key c, or nothing when c is not a mapped
  // letter (digits, control keys and code 0 included).
  std::optional<std::string> Root(char c) const;

 private:
  std::array<std::optional<std::string>, 26> roots_;
};

}  // namespace vorlindex::dosfs
