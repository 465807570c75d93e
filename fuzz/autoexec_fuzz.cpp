// The AUTOEXEC.BAT update over any file content: the line reader, the line
// filter and the rewrite, in a whole session ("Q", "y", drive "C") over a
// file system in memory.
//
// What must hold: the run ends normally; the new AUTOEXEC.BAT begins with the
// prompt block, and every line after it is a line of the old file, in order
// (the filter only drops lines; an empty line stands for none), none of them
// a prompt line or the banner of an earlier install; it is no longer than the
// old lines with CR LF ends; PRMPT.BAT is written; nothing else is left
// behind, no file stays open.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/prompt_block_lines.h"
#include "base/upper_case.h"
#include "console/console.h"
#include "fuzz/memory_file_system.h"
#include "install/dos_files.h"
#include "install/drives.h"
#include "install/prompt_block.h"
#include "program/program.h"

namespace {

using vorlindex::console::KeyEvent;

class Keys : public vorlindex::console::KeySource {
 public:
  explicit Keys(std::string_view keys) : keys_(keys) {}
  KeyEvent WaitKey() override {
    if (keys_.empty()) return {KeyEvent::Kind::kEndOfInput};
    KeyEvent key{KeyEvent::Kind::kKey, static_cast<uint8_t>(keys_[0])};
    keys_.remove_prefix(1);
    return key;
  }
  bool TakeBreak() override { return false; }
  void Discard() override {}

 private:
  std::string_view keys_;
};

class NoDisplay : public vorlindex::console::Display {
 public:
  void Present(const vorlindex::console::Screen&) override {}
};

// The lines as the DOS line reader takes them: ended by CR LF, a lone CR or
// a lone LF; Ctrl+Z or the end ends the file; a file without a line still
// gives one empty line.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has begun
  for (std::size_t i = 0; i < text.size() && text[i] != '\x1a'; ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
      open = false;
    } else {
      line += c;
      open = true;
    }
  }
  if (open || lines.empty()) lines.push_back(line);
  return lines;
}

// A property that does not hold is a finding: said, then a crash for the
// fuzzer to keep the input.
#define Require(holds) \
  ((holds) ? (void)0 : (std::fprintf(stderr, "does not hold: %s\n", #holds), std::abort()))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string old_file(reinterpret_cast<const char*>(data), size);
  // Drive C is "/" (it must exist on the host as well, where nothing of it
  // is touched); the current directory is "/cur".
  vorlindex::fuzz::MemoryFileSystem fs;
  fs.MakeDirectory("/cur");
  fs.PutFile("/AUTOEXEC.BAT", old_file);
  vorlindex::install::Drives drives;
  Require(drives.Add("C=/").empty());

  vorlindex::console::Screen screen;
  Keys keys("QyC");
  NoDisplay display;
  vorlindex::console::Console con(screen, keys, display);
  {
    vorlindex::install::DosFiles files(fs, drives, "/cur");
    Require(vorlindex::Program(con, files).Run() == 0);
  }

  const std::string* new_file = fs.File("/AUTOEXEC.BAT");
  Require(new_file != nullptr);
  const std::string block = "Echo off\r\n" +
                            vorlindex::block::Banner(vorlindex::block::Variant::kAutoexec) +
                            "\r\nPrompt $e[0m$e[0;1m\r\nEcho on\r\n";
  Require(new_file->starts_with(block));
  std::string_view rest = std::string_view(*new_file).substr(block.size());
  const std::vector<std::string> old_lines = Lines(old_file);
  std::size_t bound = 0;
  for (const std::string& line : old_lines) bound += line.size() + 2;
  Require(rest.size() <= bound);

  // Every line after the block: CR LF ended, a line of the old file, in
  // order, and none that the filter drops by its content. (When the filter
  // kept nothing, the rewrite still reads its copy once: one empty line.)
  if (rest == "\r\n") rest = {};
  std::size_t next = 0;
  while (!rest.empty()) {
    std::size_t end = rest.find("\r\n");
    Require(end != std::string_view::npos);
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 2);
    while (next < old_lines.size() && old_lines[next] != line) ++next;
    Require(next < old_lines.size());
    ++next;
    std::string upper = vorlindex::Upper(line);
    Require(!upper.starts_with("PROMPT") && !upper.starts_with("ECHO VORLIND"));
  }

  const std::string* prmpt = fs.File("/cur/PRMPT.BAT");
  Require(prmpt != nullptr && prmpt->starts_with("Echo off\r\n"));
  const std::vector<std::string> drive_names = {"AUTOEXEC.BAT", "cur"}, cur_names = {"PRMPT.BAT"};
  Require(fs.Names("/") == drive_names);
  Require(fs.Names("/cur") == cur_names);
  Require(fs.OpenDescriptors() == 0);
  return 0;
}
