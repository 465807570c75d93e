#include "program/prompt_source.h"

#include "base/ascii.h"
#include "base/dos_error.h"
#include "install/dos_files.h"
#include "install/file_system.h"
#include "install/host_path.h"

namespace vorlindex {

namespace {

// What the failure to read was, in a few words.
std::string_view ErrorText(int16_t error) {
  const dos_error::Entry* entry = dos_error::Find(error);
  return entry != nullptr ? entry->name : "read error";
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
  if (name.size() >= 2 && name[1] == ':' && ascii::IsLetter(name[0])) {
    source.drive = ascii::ToUpper(name[0]);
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
