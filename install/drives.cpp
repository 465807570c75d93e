#include "install/drives.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/ascii.h"

namespace vorlindex::install {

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
  const std::string shown = "--drive " + std::string(mapping);
  std::string problem;
  const int index = Letter(mapping, &problem);
  if (index < 0) return problem;
  std::string dir(mapping.substr(2));
  if (dir.empty()) return shown + ": no directory given";
  struct stat s;
  if (stat(dir.c_str(), &s) != 0) return shown + ": " + std::strerror(errno);
  if (!S_ISDIR(s.st_mode)) return shown + ": not a directory";
  std::optional<std::string>& root = roots_[index];
  if (root) return Taken(mapping);
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(dir, ec);
  root = ec ? dir : abs.string();
  return {};
}

std::optional<std::string> Drives::Root(char c) const {
  int i = ascii::LetterIndex(c);
  if (i < 0) return std::nullopt;
  return roots_[i];
}

}  // namespace vorlindex::install
