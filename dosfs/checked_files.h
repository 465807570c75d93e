// The DOS file operations with the I/O check at the call: each does what
// the DosFiles operation of its name does and, when that leaves a result
// pending, fails at once: the run ends with that run-time error, as the I/O
// check after it would end it (see DosFiles for what each one does and
// the pending result). So no step can forget a check, and a loop that
// reads a file that fails ends there instead of reading nothing for ever.
//
// The few steps that look at a result themselves (the first opening of
// AUTOEXEC.BAT, the creation that follows it unchecked) use the DosFiles
// underneath, files(), and its TakeIoResult() and IoCheck().
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "dosfs/byte_tally.h"
#include "dosfs/dos_files.h"
#include "dosfs/text_file.h"

namespace vorlindex::dosfs {

class CheckedFiles {
 public:
  explicit CheckedFiles(DosFiles& files) : files_(files) {}

  DosFiles& files() { return files_; }
  // Called before a failure ends the run, with the result still pending:
  // what the screen owes (progress dots) goes out first.
  void BeforeFailing(std::function<void()> before) { before_failing_ = std::move(before); }

  void Reset(TextFile& f) {
    Checked([&] { files_.Reset(f); });
  }
  void Rewrite(TextFile& f) {
    Checked([&] { files_.Rewrite(f); });
  }
  void Replace(TextFile& f) {
    Checked([&] { files_.Replace(f); });
  }
  void ReplaceWithCopyOf(TextFile& f, TextFile& model) {
    Checked([&] { files_.ReplaceWithCopyOf(f, model); });
  }
  void Reserve(TextFile& f) {
    Checked([&] { files_.Reserve(f); });
  }
  void RewriteScratch(TextFile& f, TextFile& model) {
    Checked([&] { files_.RewriteScratch(f, model); });
  }
  void MeetWriteThrough(TextFile& f) {
    Checked([&] { files_.MeetWriteThrough(f); });
  }
  void RefuseScratchInUse(TextFile& f) {
    Checked([&] { files_.RefuseScratchInUse(f); });
  }
  // The line read, valid as DosFiles::ReadLine() says.
  std::string_view ReadLine(TextFile& f) {
    std::string_view line = files_.ReadLine(f);
    Check();
    return line;
  }
  // Of the latest line, as DosFiles tells them.
  bool SameAsLineBefore(TextFile& f) {
    const bool same = files_.SameAsLineBefore(f);
    Check();
    return same;
  }
  void WriteLine(TextFile& from, TextFile& to) {
    Checked([&] { files_.WriteLine(from, to); });
  }
  void LineBytes(TextFile& f, std::size_t from, std::size_t size, std::string* out) {
    Checked([&] { files_.LineBytes(f, from, size, out); });
  }
  void LineHead(TextFile& f, std::size_t n, std::string* out) {
    Checked([&] { files_.LineHead(f, n, out); });
  }
  void Write(TextFile& f, std::string_view text) {
    Checked([&] { files_.Write(f, text); });
  }
  void WriteLn(TextFile& f) {
    Checked([&] { files_.WriteLn(f); });
  }
  void Copy(TextFile& from, TextFile& to, const std::function<void()>& each_chunk = {},
            const ByteTally* holds = nullptr) {
    Checked([&] { files_.Copy(from, to, each_chunk, holds); });
  }
  void CheckWritten(TextFile& f, const ByteTally& expected) {
    Checked([&] { files_.CheckWritten(f, expected); });
  }
  void CheckCopy(TextFile& copy, TextFile& model) {
    Checked([&] { files_.CheckCopy(copy, model); });
  }
  bool Eof(TextFile& f) {
    const bool end = files_.Eof(f);
    Check();
    return end;
  }
  void Close(TextFile& f) {
    Checked([&] { files_.Close(f); });
  }
  void Erase(TextFile& f) {
    Checked([&] { files_.Erase(f); });
  }
  // Keeps the file `original` as `copy` (the backup): a new file that takes
  // the name only once it has read back as the original, so that a copy
  // that came out short or wrong never replaces an earlier one.
  void KeepCopy(const std::string& original, const std::string& copy) {
    TextFile model, kept;
    files_.Assign(model, original);
    Reset(model);
    files_.Assign(kept, copy);
    ReplaceWithCopyOf(kept, model);
    Copy(model, kept);
    CheckCopy(kept, model);
    Close(kept);
    Close(model);
  }

 private:
  template <typename Op>
  void Checked(const Op& op) {
    op();
    Check();
  }
  void Check() {
    if (!files_.io_result().pending()) return;
    if (before_failing_) before_failing_();
    files_.IoCheck();
  }

  DosFiles& files_;
  std::function<void()> before_failing_;
};

}  // namespace vorlindex::dosfs
