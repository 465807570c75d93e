#include "dosfs/drives.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/ascii.h"

namespace vorlindex::dosfs {

int Drives::Letter(std::string_view mapping, std::string* problem) {
  const std::string shown = "--drive " + std::string(mapping);
  std::size_t eq = mapping.find('=');
  if (eq == std::string_view::npos) {
    *problem = shown + ": expected X=DIR";
    return -1;
  }
  const int index = ascii::LetterIndex(mapping[0]);
  if (eq == 1 && index >= 0) return index;
  *problem = shown + ": the drive must be a single letter A to Z";
  return -1;
}

std::string Drives::Taken(std::string_view mapping) {
  return "--drive " + std::string(mapping) + ": drive " + ascii::ToUpper(mapping[0]) +
         " is already mapped";
}

std::string Drives::AddRoot(std::string_view mapping, std::string root) {
  std::string problem;
  const int index = Letter(mapping, &problem);
  if (index < 0) return problem;
  if (roots_[index]) return Taken(mapping);
  roots_[index] = std::move(root);
  return {};
}

std::string Drives::Add(std::string_view mapping) {
  std::string problem;
  if (Letter(mapping, &problem) < 0) return problem;
  return Map(mapping[0], std::string(mapping.substr(2)), false, "--drive " + std::string(mapping));
}

std::string Drives::Map(char letter, const std::string& dir, bool read_only,
                        const std::string& shown) {
  const int index = ascii::LetterIndex(letter);
  if (index < 0) return shown + ": the drive must be a single letter A to Z";
  if (dir.empty()) return shown + ": no directory given";
  struct stat s;
  if (stat(dir.c_str(), &s) != 0) return shown + ": " + std::strerror(errno);
  if (!S_ISDIR(s.st_mode)) return shown + ": not a directory";
  std::optional<std::string>& root = roots_[index];
  if (root) return shown + ": drive " + ascii::ToUpper(letter) + " is already mapped";
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(dir, ec);
  root = ec ? dir : abs.string();
  read_only_[index] = read_only;
  return {};
}

std::optional<std::string> Drives::Root(char c) const {
  int i = ascii::LetterIndex(c);
  if (i < 0) return std::nullopt;
  return roots_[i];
}

}  // namespace vorlindex::dosfs
