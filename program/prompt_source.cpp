#include "program/prompt_source.h"

#include "base/ascii.h"
#include "base/dos_error.h"
#include "base/prompt_block_lines.h"
#include "compose/prompt_builder.h"
#include "dosfs/dos_files.h"
#include "dosfs/file_system.h"
#include "dosfs/host_path.h"

namespace vorlindex {

std::string_view ErrorText(int16_t error) {
  const dos_error::Entry* entry = dos_error::Find(error);
  return entry != nullptr ? entry->name : "read error";
}

std::string PromptSource::Problem() const {
  if (error == dos_error::kFileNotOpen)
    return "cannot read " + shown + ": no drive " + std::string(1, drive) +
           ": is mapped (use --drive " + std::string(1, drive) + "=DIR)";
  if (error != 0)
    return "cannot read " + shown + ": " + std::string(ErrorText(error)) + " (DOS error " +
           std::to_string(error) + ")";
  if (lines.empty() && !run.last_ran)
    return shown +
           " sets no prompt: none of its lines is a PROMPT, @PROMPT, PROMPT= or SET PROMPT= "
           "command";
  return {};
}

StartPoint StartPointOf(const PromptSource& source) {
  // The last line the file runs that sets the prompt, in the file or in a
  // batch file it runs.
  const batch::PromptSet* ran = source.run.last_ran ? &*source.run.last_ran : nullptr;
  install::PromptLine line;
  std::string where;
  if (ran != nullptr) {
    line = install::HeldPromptLine(ran->number, ran->line);
    for (const install::PromptLine& l : source.lines)
      if (ran->file == source.run.file && l.number == ran->number) line = l;
    where = (ran->file == source.run.file ? source.shown : ran->file) + ", line " +
            std::to_string(line.number);
  } else if (!source.lines.empty()) {
    line = source.lines.back();
    where = source.shown + ", line " + std::to_string(line.number);
  }
  // The line's own text; where a variable, a parameter or a FOR's item
  // makes it, the prompt as the shell set it, each "%" written "%%" so that
  // the block sets it again as it is.
  const std::optional<std::string_view> written = install::PromptSetBy(line.text, source.target);
  std::string value;
  if (written && (written->find('%') == std::string_view::npos || ran == nullptr || ran->refused)) {
    value = std::string(*written);
  } else if (ran != nullptr) {
    for (char c : ran->value) value += c == '%' ? std::string("%%") : std::string(1, c);
  }
  StartPoint start = StartPointOf(std::move(value), where, line.length - line.text.size());
  const std::size_t first = line.text.find_first_not_of(" \t");
  if (first != std::string::npos && line.text[first] == '@')
    start.note = where + " begins with \"@\", which is new in DOS 3.3: DOS 2 answers \"Bad " +
                 "command or file name\" to it and keeps its prompt";
  return start;
}

StartPoint StartPointOf(std::string value, const std::string& where, std::size_t cut) {
  StartPoint start;
  start.value = std::move(value);
  if (const std::size_t at = block::LineBreakingByte(start.value); at != std::string::npos) {
    const char c = start.value[at];
    const std::string_view what = c == '\r'   ? "a carriage return (code 13)"
                                  : c == '\n' ? "a line feed (code 10)"
                                  : c == 26   ? "a Ctrl-Z (code 26)"
                                              : "a NUL (code 0)";
    start.problem = where + ": the prompt cannot be started from: it holds " + std::string(what) +
                    " at character " + std::to_string(at + 1) + ", which would " +
                    (c == 26 ? "end the batch file" : "break the prompt line") +
                    " where the prompt block is written";
    return start;
  }
  const std::size_t size = compose::PromptBuilder::StartCodes(start.value).size() + cut;
  if (size > compose::PromptBuilder::kStartCodesMax)
    start.problem = where + ": the prompt is too long to start from: its codes take " +
                    std::to_string(size) + " characters after the start code $e[0m, and the " +
                    "program holds 255 characters of prompt in all, " +
                    std::to_string(compose::PromptBuilder::kStartCodesMax) + " after that code";
  return start;
}

PromptSource ReadPromptSource(std::string_view name, const dosfs::Drives& drives,
                              batch::DosTarget target) {
  dosfs::HostFileSystem disk;
  return ReadPromptSource(name, drives, disk, target);
}

PromptSource ReadPromptSource(std::string_view name, const dosfs::Drives& drives,
                              dosfs::FileSystem& disk, batch::DosTarget target) {
  PromptSource source;
  source.target = target;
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
    current_dir = dosfs::DirName(path);
    dos_name = dosfs::BaseName(path);
  }
  dosfs::DosFiles files(disk, drives, current_dir);
  // Read once: the lines that set the prompt, and the file run as the
  // target's shell runs it (a drive's AUTOEXEC.BAT at start-up).
  batch::RunOptions options;
  options.target = target;
  options.drive = source.drive;
  options.boot = name.size() == 2;
  install::DriveWorld world(files);
  source.error = install::ReadAndRun(files, dos_name, options, &world, &source.lines, &source.run);
  if (source.error != 0) source.lines.clear();
  return source;
}

}  // namespace vorlindex
