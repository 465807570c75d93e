#include "install/drives.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vorlindex::install {

namespace {

int LetterIndex(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

}  // namespace

std::string Drives::Add(std::string_view mapping) {
  const std::string shown = "--drive " + std::string(mapping);
  std::size_t eq = mapping.find('=');
  if (eq == std::string_view::npos) return shown + ": expected X=DIR";
  if (eq != 1 || LetterIndex(mapping[0]) < 0)
    return shown + ": the drive must be a single letter A to Z";
  std::string dir(mapping.substr(2));
  if (dir.empty()) return shown + ": no directory given";
  struct stat s;
  if (stat(dir.c_str(), &s) != 0) return shown + ": " + std::strerror(errno);
  if (!S_ISDIR(s.st_mode)) return shown + ": not a directory";
  std::optional<std::string>& root = roots_[LetterIndex(mapping[0])];
  if (root)
    return shown + ": drive " + static_cast<char>(mapping[0] & ~0x20) + " is already mapped";
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(dir, ec);
  root = ec ? dir : abs.string();
  return {};
}

std::optional<std::string> Drives::Root(char c) const {
  int i = LetterIndex(c);
  if (i < 0) return std::nullopt;
  return roots_[i];
}

}  // namespace vorlindex::install
