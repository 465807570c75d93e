// The AUTOEXEC.BAT update over any file content: the line reader, the line
// filter and the rewrite, in a whole session ("Q", "y", drive "C") over a
// file system in memory.
//
// What must hold: the run ends normally; the new AUTOEXEC.BAT is exactly the
// prompt block followed by the lines that a small model of the filter keeps
// (below), each with CR LF; PRMPT.BAT is written; nothing else is left
// behind, no file stays open.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/prompt_block_lines.h"
#include "console/console.h"
#include "dosfs/dos_files.h"
#include "dosfs/drives.h"
#include "fuzz/memory_file_system.h"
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

// The line filter, told as plainly as it can be: each line is compared in
// its upper-case form (only "a" to "z" change; code 0 is left out) with the
// upper-case form of the line read before it, kept or not (empty before the
// first), and dropped when it is the same, or when it begins with "PROMPT"
// or "ECHO VORLIND". What is kept, each line with CR LF; when nothing is,
// the rewrite still writes the one empty line it reads.
std::string FilterModel(const std::vector<std::string>& lines) {
  auto upper = [](const std::string& line) {
    std::string out;
    for (char c : line) {
      if (c == '\0') continue;
      out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
  };
  std::string kept, last;
  for (const std::string& line : lines) {
    std::string form = upper(line);
    bool drop = form == last || form.starts_with("PROMPT") || form.starts_with("ECHO VORLIND");
    if (!drop) kept += line + "\r\n";
    last = std::move(form);
  }
  return kept.empty() ? "\r\n" : kept;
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
  vorlindex::dosfs::Drives drives;
  Require(drives.Add("C=/").empty());

  vorlindex::console::Screen screen;
  Keys keys("QyC");
  NoDisplay display;
  vorlindex::console::Console con(screen, keys, display);
  {
    vorlindex::dosfs::DosFiles files(fs, drives, "/cur");
    Require(vorlindex::Program(con, files).Run() == 0);
  }

  const std::string* new_file = fs.File("/AUTOEXEC.BAT");
  Require(new_file != nullptr);
  const std::string block = "Echo off\r\n" +
                            vorlindex::block::Banner(vorlindex::block::Variant::kAutoexec) +
                            "\r\nPrompt $e[0m$e[0;1m\r\nEcho on\r\n";
  Require(*new_file == block + FilterModel(Lines(old_file)));

  const std::string* prmpt = fs.File("/cur/PRMPT.BAT");
  Require(prmpt != nullptr && prmpt->starts_with("Echo off\r\n"));
  const std::vector<std::string> drive_names = {"AUTOEXEC.BAT", "cur"}, cur_names = {"PRMPT.BAT"};
  Require(fs.Names("/") == drive_names);
  Require(fs.Names("/cur") == cur_names);
  Require(fs.OpenDescriptors() == 0);
  return 0;
}
