// A whole session in-process: scripted keys in, the screen model and the
// exit status out. No terminal is involved.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "dosfs/dos_files.h"
#include "dosfs/drives.h"
#include "dosfs/file_system.h"
#include "program/program.h"

namespace vorlindex::testing {

// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "vorlindex-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    path_ = templ;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Keys from a script. The byte kBreakMark stands for the interrupt key;
// running out of keys also counts as a break, so no test can hang.
class ScriptedKeys : public console::KeySource {
 public:
  static constexpr int kBreakMark = 0x100;

  void Type(std::string_view bytes) {
    for (char c : bytes) keys_.push_back(static_cast<uint8_t>(c));
  }
  void Extended(uint8_t scan) {
    keys_.push_back(0);
    keys_.push_back(scan);
  }
  void Break() { keys_.push_back(kBreakMark); }

  // Called once when the script has run out, before the closing break.
  std::function<void()> on_exhausted;

  // A break noticed at the next look (a write or a key read); with
  // `sticky`, at every look from now on.
  void RequestBreak(bool sticky = false) {
    break_pending_ = true;
    break_sticky_ = sticky;
  }

  console::KeyEvent WaitKey() override {
    if (keys_.empty() && on_exhausted) std::exchange(on_exhausted, nullptr)();
    if (keys_.empty()) {
      ++breaks_;
      return {console::KeyEvent::Kind::kEndOfInput};
    }
    if (keys_.front() == kBreakMark) {
      keys_.pop_front();
      ++breaks_;
      return {console::KeyEvent::Kind::kBreak};
    }
    uint8_t key = static_cast<uint8_t>(keys_.front());
    keys_.pop_front();
    return {console::KeyEvent::Kind::kKey, key};
  }
  bool TakeBreak() override {
    bool b = break_pending_;
    break_pending_ = break_sticky_;
    return b;
  }
  void Discard() override {
    while (!keys_.empty() && keys_.front() != kBreakMark) keys_.pop_front();
  }
  std::size_t Pending() const { return keys_.size(); }
  int Breaks() const { return breaks_; }

 private:
  std::deque<int> keys_;
  int breaks_ = 0;
  bool break_pending_ = false;
  bool break_sticky_ = false;
};

class CountingDisplay : public console::Display {
 public:
  void Present(const console::Screen&) override { ++presents; }
  int presents = 0;
};

inline dosfs::Drives DriveC(const std::string& dir) {
  dosfs::Drives drives;
  if (!drives.Add("C=" + dir).empty()) std::abort();
  return drives;
}

// The program with a scripted keyboard, a scratch directory as the current
// directory and as drive C. Run() plays the keys; `waiting` is the screen as
// it stood when the program asked for a key beyond the script.
struct Session {
  explicit Session(install::InstallOptions options = {}) : program{con, files, options} {}

  console::Screen screen;
  ScriptedKeys keys;
  CountingDisplay display;
  console::Console con{screen, keys, display};
  TempDir dir;
  dosfs::Drives drives = DriveC(dir.path());
  dosfs::HostFileSystem disk;
  dosfs::DosFiles files{disk, drives, dir.path()};
  Program program;
  console::Screen waiting;
  bool ran_out = false;

  int Run() {
    keys.on_exhausted = [this] {
      waiting = screen;
      ran_out = true;
    };
    return program.Run();
  }
  int Run(std::string_view script) {
    keys.Type(script);
    return Run();
  }
};

// Text of a row (or part of it) as shown, one byte per cell.
inline std::string RowText(const console::Screen& s, int row, int from = 1, int to = 80) {
  std::string out;
  for (int col = from; col <= to; ++col) out.push_back(static_cast<char>(s.At(col, row).ch));
  return out;
}

// Trailing blanks cut.
inline std::string RowTrimmed(const console::Screen& s, int row) {
  std::string text = RowText(s, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

inline std::string Blanks(int n) {
  return std::string(n, ' ');
}

}  // namespace vorlindex::testing
