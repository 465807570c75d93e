#include "program/prompt_source.h"

#include "base/ascii.h"
#include "base/dos_error.h"
#include "compose/prompt_builder.h"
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
  if (error == dos_error::kFileNotOpen)
    return "cannot read " + shown + ": no drive " + std::string(1, drive) +
           ": is mapped (use --drive " + std::string(1, drive) + "=DIR)";
  if (error != 0)
    return "cannot read " + shown + ": " + std::string(ErrorText(error)) + " (DOS error " +
           std::to_string(error) + ")";
  if (lines.empty())
    return shown +
           " sets no prompt: none of its lines is a PROMPT, @PROMPT, PROMPT= or SET PROMPT= "
           "command";
  return {};
}

StartPoint StartPointOf(const PromptSource& source) {
  const install::PromptLine& line = source.lines.back();
  const std::string where = source.shown + ", line " + std::to_string(line.number);
  StartPoint start = StartPointOf(std::string(*install::PromptSetBy(line.text)), where,
                                  line.length - line.text.size());
  const std::size_t first = line.text.find_first_not_of(" \t");
  if (first != std::string::npos && line.text[first] == '@')
    start.note = where + " begins with \"@\", which is new in DOS 3.3: DOS 2 answers \"Bad " +
                 "command or file name\" to it and keeps its prompt";
  return start;
}

StartPoint StartPointOf(std::string value, const std::string& where, std::size_t cut) {
  StartPoint start;
  start.value = std::move(value);
  const std::size_t size = compose::PromptBuilder::StartCodes(start.value).size() + cut;
  if (size > compose::PromptBuilder::kStartCodesMax)
    start.problem = where + ": the prompt is too long to start from: its codes take " +
                    std::to_string(size) + " characters after the start code $e[0m, and the " +
                    "program holds 255 characters of prompt in all, " +
                    std::to_string(compose::PromptBuilder::kStartCodesMax) + " after that code";
  return start;
}

PromptSource ReadPromptSource(std::string_view name, const install::Drives& drives) {
  install::HostFileSystem disk;
  return ReadPromptSource(name, drives, disk);
}

PromptSource ReadPromptSource(std::string_view name, const install::Drives& drives,
                              install::FileSystem& disk) {
  PromptSource source;
  std::string dos_name;
  std::string current_dir = ".";
  if (name.size() >= 2 && name[1] == ':' && ascii::IsLetter(name[0])) {
    source.drive = ascii::ToUpper(name[0]);
    dos_name = name.size() == 2 ? std::string(name) + "\\AUTOEXEC.BAT" : std::string(name);
    // The drive in capitals, as it is named everywhere else.
    dos_name[0] = source.drive;
    source.shown = dos_name;
    if (!drives.Root(source.drive)) {
      source.error = dos_error::kFileNotOpen;
      return source;
    }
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
