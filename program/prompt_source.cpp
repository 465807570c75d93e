#include "program/prompt_source.h"

#include "install/dos_files.h"
#include "install/file_system.h"
#include "install/host_path.h"

namespace vorlindex {

namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view ErrorText(int16_t error) {
  switch (error) {
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 5:
      return "access denied";
    default:
      return "read error";
  }
}

}  // namespace

std::string PromptSource::Problem() const {
  if (error != 0)
    return "cannot read " + shown + ": " + std::string(ErrorText(error)) + " (DOS error " +
           std::to_string(error) + ")";
  if (lines.empty())
    return shown +
           " sets no prompt: none of its lines is a PROMPT, @PROMPT, PROMPT= or SET PROMPT= "
           "command";
  return {};
}

PromptSource ReadPromptSource(std::string_view name, const install::Drives& drives) {
  PromptSource source;
  install::HostFileSystem disk;
  std::string dos_name;
  std::string current_dir = ".";
  if (name.size() >= 2 && name[1] == ':' && IsLetter(name[0])) {
    source.drive = static_cast<char>(name[0] & ~0x20);
    dos_name = name.size() == 2 ? std::string(name) + "\\AUTOEXEC.BAT" : std::string(name);
    // The drive in capitals, as it is named everywhere else.
    dos_name[0] = source.drive;
    source.shown = dos_name;
  } else {
    const std::string path(name);
    source.shown = path;
    current_dir = install::DirName(path);
    dos_name = install::BaseName(path);
  }
  install::DosFiles files(disk, drives, current_dir);
  source.error = install::ReadPromptLines(files, dos_name, &source.lines);
  if (source.error != 0) source.lines.clear();
  return source;
}

}  // namespace vorlindex
