// The DOS file layer: drive letters and DOS names over host directories,
// text files read by lines and written by strings, and one pending I/O
// result.
//
// The DOS names of things, as the operations below use them:
//   Assign      give a file variable its DOS name ("C:\AUTOEXEC.BAT");
//               nothing is opened
//   Reset       open an existing file for reading, from its start
//   Rewrite     create a file for writing, emptying one that is there
//   ReadLn      read one line, without its line end
//   Write(Ln)   write a string (and CR LF)
//   Eof         whether the file ends before the next line (Ctrl-Z or the
//               physical end)
//   Close       close; for a replacement, put the new file in place
//   Erase       delete a closed file
//   pending result  the DOS error number of the latest failure, 0 while all
//               is well (IoResult)
//   I/O check   a pending result ends the run as that run-time error
//               (IoCheck(); dosfs/checked_files.h makes it at each call)
//   TakeIoResult  read the pending result and clear it: the one way to look
//               at a failure and go on
//
// Below it everything speaks errno (TextFile, Replacement, ScratchFile,
// LockFile, the file system); here alone errno becomes a DOS number
// (dosfs/dos_errors.h).
//
// A failing operation stores its DOS error number as the pending result; a
// succeeding one leaves it alone. While a
// result is pending, reads, writes and the end-of-file test do nothing (the
// test then answers "not at the end"); opening, creating, closing and erasing
// still act. A failed open or create leaves the file closed; closing a file
// that is not open stores 103.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io_result.h"
#include "dosfs/byte_tally.h"
#include "dosfs/drives.h"
#include "dosfs/file_failure.h"
#include "dosfs/file_system.h"
#include "dosfs/text_file.h"

namespace vorlindex::dosfs {

// What ends a line of a DOS text file.
inline constexpr std::string_view kLineEnd = "\r\n";

class DosFiles {
 public:
  // Names without a drive live in current_dir, a host directory.
  DosFiles(FileSystem& fs, const Drives& drives, std::string current_dir = ".")
      : fs_(fs), drives_(drives), current_dir_(std::move(current_dir)) {}

  // The pending I/O result of every file operation.
  IoResult& io_result() { return io_result_; }
  // The disk below.
  FileSystem& file_system() { return fs_; }
  // The I/O check: a pending result ends the program as a run-time error.
  void IoCheck() const { io_result_.Check(); }
  // Takes the pending result and clears it.
  int16_t TakeIoResult() { return io_result_.Take(); }
  // The latest failure of any operation, taken or not: the pending result's
  // when one is pending. Kept after the result is cleared.
  const FileFailure& last_failure() const { return last_failure_; }
  // What the user should know though nothing failed, each a line for
  // standard error without the program's name: where files were guarded
  // without locks. Each line once.
  const std::vector<std::string>& notices() const { return notices_; }

  const Drives& drives() const { return drives_; }

  // Names f: "X:\NAME" on drive X, "NAME" in the current directory, a
  // name that begins with "/" the host file of that path. Each
  // part of the name is matched case-insensitively against the directory,
  // so an existing file keeps the spelling it has; a new file gets name's.
  void Assign(TextFile& f, std::string_view name, Links links = Links::kFollow);

  // The host path a DOS name stands for, as Assign and an open would find
  // it; empty when the name leads nowhere. Leaves the pending result alone.
  std::string HostPath(std::string_view dos_name);

  // Opens f for reading; it must exist.
  void Reset(TextFile& f);
  // Creates f for writing; an existing file is emptied.
  void Rewrite(TextFile& f) { Create(f, false); }
  // Creates f for writing only if nothing of its name exists yet; else fails
  // with access denied and leaves what is there alone.
  void CreateNew(TextFile& f) { Create(f, true); }
  // Creates f for writing as a replacement of the whole file: the output goes
  // to a new file in the same directory, which Close() makes the file of
  // f's name. Until then, and whenever the replacement fails, the old file
  // stays as it was. A symbolic link keeps pointing where it did, and the
  // file it points to is replaced with its owner, attributes and mode. While
  // another run replaces the same file, fails with access denied.
  void Replace(TextFile& f);
  // The same for a copy of `model`, open for reading until f is closed,
  // with one difference: what f's name holds is replaced as it is, a
  // symbolic link too (never followed, its target never touched). The copy
  // gets the model's owner, attributes and mode, never those of the file it
  // replaces. In a world-writable sticky directory, a name that belongs
  // neither to us nor to the directory's owner is not replaced (access
  // denied).
  void ReplaceWithCopyOf(TextFile& f, TextFile& model);
  // Takes the lock of a later Replace(f) now, before f is read, so that no
  // other run replaces the file meanwhile; a failure to take it is stored,
  // having touched nothing. Where no file is there yet, only another run
  // holding the lock fails it: anything else is left for the creation of
  // the file to meet and report. A symbolic link that may not be followed
  // (see ReplaceWithCopyOf()) fails it with access denied at once.
  void Reserve(TextFile& f);

  // Creates f for writing as this run's own scratch file (see ScratchFile),
  // readable by no one who may not read `model`, an open file. Close()
  // keeps it, Reset() reads it from the start through a fresh open of the
  // same file, Erase() deletes it if it is still the file made here.
  void RewriteScratch(TextFile& f, TextFile& model);
  // Fails with access denied, touching nothing, when another run holds the
  // scratch file of f's name.
  void RefuseScratchInUse(TextFile& f);
  // Deletes f's scratch file, if it is still the one made here, without a
  // report.
  void Discard(TextFile& f);

  // Notes that the file of DOS name `name` was replaced whole, for the line
  // on stderr should the run fail after that.
  void NoteReplaced(std::string name) { replaced_ = std::move(name); }
  const std::string& replaced() const { return replaced_; }

  // One line without its line end. A line ends at CR (with an LF right after
  // it) or at a lone LF; Ctrl-Z or the physical end ends the file, and a read
  // there gives the empty line. The line stays in f's buffer, and so does
  // the line read before it (f.LineBefore()): both views are valid until
  // the next read or end-of-file test on f.
  std::string_view ReadLine(TextFile& f) {
    if (Pending() || !CheckInput(f)) return {};
    std::string_view line;
    if (FileResult r = f.ReadLine(&line); !r.done()) FailResult(f, r);
    return line;
  }
  // Of f's latest line, where f holds long lines by their start
  // (TextFile::BoundLines()), each read again from the file as far as
  // needed: whether it is the line before it in upper case
  // (TextFile::SameUpperAsBefore(); false after a failure), ...
  bool SameAsLineBefore(TextFile& f) {
    bool same = false;
    if (Pending() || !CheckInput(f)) return false;
    if (FileResult r = f.SameUpperAsBefore(&same); !r.done()) FailResult(f, r);
    return same;
  }
  // ... the line written whole to `to`, open for writing, ...
  void WriteLine(TextFile& from, TextFile& to) {
    if (Pending() || !CheckInput(from)) return;
    if (to.mode() != TextFile::Mode::kOutput) return FailNotForOutput(to);
    TextFile::CopyResult r = from.PutLineInto(to);
    if (!r.result.done()) FailResult(r.writing ? to : from, r.result);
  }
  // ... its bytes [from, from + size) (TextFile::LineBytes()), and the
  // first n of its bytes other than code 0 (TextFile::LineHead()).
  void LineBytes(TextFile& f, std::size_t from, std::size_t size, std::string* out) {
    if (Pending() || !CheckInput(f)) return;
    if (FileResult r = f.LineBytes(from, size, out); !r.done()) FailResult(f, r);
  }
  void LineHead(TextFile& f, std::size_t n, std::string* out) {
    if (Pending() || !CheckInput(f)) return;
    if (FileResult r = f.LineHead(n, out); !r.done()) FailResult(f, r);
  }
  // Appends the whole of f, open for reading and not yet read, to `bytes`
  // as it is: every byte, line ends and a Ctrl-Z with what follows it too.
  void ReadAll(TextFile& f, std::string& bytes);
  // The same into `line`, which a pending result leaves as it was.
  void ReadLn(TextFile& f, std::string& line);
  // Output is buffered: a failure to write it is stored by a later write or
  // at the latest by the close, and then a replacement does not take effect.
  void Write(TextFile& f, std::string_view text) {
    if (Pending()) return;
    if (f.mode() != TextFile::Mode::kOutput) return FailNotForOutput(f);
    if (FileResult r = f.Put(text); !r.done()) FailResult(f, r);
  }
  void WriteLn(TextFile& f) { Write(f, kLineEnd); }
  // A write `f` made through its writer (TextFile::WriteThrough()) that
  // has failed since is met now: its failure, which came first, becomes
  // the pending result, whatever was pending.
  void MeetWriteThrough(TextFile& f) {
    if (FileResult r = f.ThroughResult(); !r.done()) FailResult(f, r);
  }
  // Copies every byte of `from` from where it stands to its end to `to`,
  // open for writing, behind what `to` was given before, as it is (a Ctrl-Z
  // and what follows it too): in the kernel where the file systems let it,
  // else in large blocks (see TextFile::CopyTo()). `each_chunk`, if given,
  // is called before every chunk, and may throw to stop the copy. `holds`,
  // the tally of what `from` holds from where it stands, goes into `to`'s
  // output tally for the bytes copied.
  void Copy(TextFile& from, TextFile& to, const std::function<void()>& each_chunk = {},
            const ByteTally* holds = nullptr);
  // Reads f, open for writing, back whole through a fresh open, its output
  // buffer written out first: where it holds other than `expected` (by
  // length and checksum), stores a data error (154); f is then not put in
  // place when it is a replacement.
  void CheckWritten(TextFile& f, const ByteTally& expected);
  // The same for `copy`, open for writing, against `model`, open for
  // reading, each read whole from its start: a copy that holds other than
  // the model does is a data error (154).
  void CheckCopy(TextFile& copy, TextFile& model);
  bool Eof(TextFile& f) {
    if (Pending()) return false;
    if (!CheckInput(f)) return true;
    FileResult r;
    const bool end = f.AtEnd(&r);
    if (!r.done()) FailResult(f, r);
    return end;
  }
  // Stores error n for f, refused for a reason of the program's own (said
  // in words) before anything of it was written.
  void FailRefused(const TextFile& f, int16_t n, std::string reason, std::string advice);
  // Stores a data error (154) for f, a file that read back other than it
  // was written; `kept` names the file that was therefore left as it was
  // (f's own name: the new content of f, a replacement, read back wrongly).
  void FailReadBack(const TextFile& f, const std::string& kept);
  void Close(TextFile& f);
  // Deletes the closed file of f's name.
  void Erase(TextFile& f);

 private:
  struct Location {
    int16_t error = 0;
    std::string dir;   // host directory holding the file
    std::string path;  // host path of the file
  };
  Location Locate(std::string_view dos_name);
  // A name on a drive mapped read-only (a CD-ROM of DOSBox's): never written.
  bool OnReadOnlyDrive(std::string_view name) const {
    return name.size() >= 2 && name[1] == ':' && drives_.ReadOnly(name[0]);
  }
  // Whether a symbolic link at loc may be followed: not in a world-writable
  // sticky directory when it belongs to someone other than the directory's
  // owner and us.
  // The same for an entry of any kind that is to be replaced.
  bool MayFollow(const Location& loc, const FileStatus& link);
  // Whether what loc names may be replaced: not through a link that may
  // not be followed.
  bool MayReplaceThrough(const Location& loc);
  // The entry of dir that matches name, exact spelling first.
  int16_t Match(const std::string& dir, const std::string& name, std::string* found);

  void Create(TextFile& f, bool exclusive);
  bool Pending() const { return io_result_.pending(); }
  // Stores n as the pending result and notes f's name with it; a reason and
  // advice, when given, say more than the number does.
  void Fail(const TextFile& f, int16_t n, std::string reason = {}, std::string advice = {});
  void FailErrno(const TextFile& f, int err);
  // A failed read or write of f.
  void FailResult(const TextFile& f, const FileResult& r);
  // The DOS number of a replacement that could not begin with errno err.
  static int16_t ReplacementError(const Replacement& replacement, int err);
  // A replacement that could not begin; another run holding its lock is
  // said in words.
  void FailReplacement(const TextFile& f, const Replacement& replacement, int err);
  // A replacement that could not be put in place at `step`, or whose file
  // failed after it was.
  void FailCommit(const TextFile& f, Replacement::Step step, int err);
  // Notes that f's files are guarded by exclusive creation alone.
  void NoteNoLocks(const TextFile& f);
  void FailScratchInUse(const TextFile& f, LockFile::Holder holder);
  // Stores the failure of a write to a file that is not open for output.
  void FailNotForOutput(const TextFile& f);
  // Whether f can be read; if not, stores why.
  bool CheckInput(const TextFile& f) {
    return (f.mode() == TextFile::Mode::kInput && !f.refused()) || FailInput(f);
  }
  // CheckInput() for a file that cannot be read: stores why; false.
  bool FailInput(const TextFile& f);
  // The permission bits of a file made in the likeness of `model` (open for
  // reading): no wider than the model's.
  mode_t ModeLike(const TextFile& model);

  IoResult io_result_;
  FileFailure last_failure_;
  std::vector<std::string> notices_;
  std::string replaced_;
  FileSystem& fs_;
  const Drives& drives_;
  std::string current_dir_;
};

}  // namespace vorlindex::dosfs
