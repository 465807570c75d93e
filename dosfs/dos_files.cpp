#include "dosfs/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/upper_case.h"
#include "dosfs/dos_errors.h"
#include "dosfs/host_path.h"

namespace vorlindex::dosfs {

namespace {

using dos_error::kAccessDenied;
using dos_error::kDiskFull;
using dos_error::kFileNotOpen;
using dos_error::kNotOpenForInput;
using dos_error::kNotOpenForOutput;
using dos_error::kPathNotFound;

bool IsRegular(const FileStatus& st) {
  return st.kind == FileStatus::Kind::kRegular;
}

}  // namespace

void DosFiles::FailErrno(const TextFile& f, int err) {
  Fail(f, DosErrorFromErrno(err));
}

void DosFiles::FailResult(const TextFile& f, const FileResult& r) {
  Fail(f, r.kind == FileResult::Kind::kNoRoom ? kDiskFull : DosErrorFromErrno(r.err));
}

int16_t DosFiles::ReplacementError(const Replacement& replacement, int err) {
  // The new file could not be made where its directory is missing.
  if (err == ENOENT && replacement.failed_step() == Replacement::Step::kLocking)
    return kPathNotFound;
  return DosErrorFromErrno(err);
}

void DosFiles::Fail(const TextFile& f, int16_t n, std::string reason, std::string advice) {
  io_result_.Fail(n);
  last_failure_.error = n;
  last_failure_.file = f.name();
  last_failure_.reason = std::move(reason);
  last_failure_.advice = std::move(advice);
}

void DosFiles::FailReplacement(const TextFile& f, const Replacement& replacement, int err) {
  const int16_t n = ReplacementError(replacement, err);
  switch (replacement.lock().holder()) {
    case LockFile::Holder::kNone:
      return Fail(f, n);
    case LockFile::Holder::kAnother:
      return Fail(f, n, "another run is updating " + f.name(),
                  "wait for it to end, then run again");
    case LockFile::Holder::kUnknown:
      return Fail(
          f, n,
          "another run may be updating " + f.name() + ": its file system has no locks to tell by",
          "if none is, remove " + BaseName(replacement.lock().path()) + " beside it and run again");
  }
}

void DosFiles::FailCommit(const TextFile& f, Replacement::Step step, int err) {
  const int16_t n = DosErrorFromErrno(err);
  switch (step) {
    case Replacement::Step::kAttributes:
      return Fail(f, n,
                  f.name() +
                      " was left as it was: the mode, ACL or extended attributes for its new "
                      "content could not be set");
    case Replacement::Step::kClosing:
      NoteReplaced(f.name());
      return Fail(f, n, f.name() + " was updated, but closing it failed then");
    case Replacement::Step::kSyncingDirectory:
      NoteReplaced(f.name());
      return Fail(
          f, n, f.name() + " was updated, but its directory could not be synced to the disk then");
    case Replacement::Step::kNone:
    case Replacement::Step::kChecking:
    case Replacement::Step::kLocking:
    case Replacement::Step::kPlacing:
      return Fail(f, n);
  }
}

void DosFiles::FailScratchInUse(const TextFile& f, LockFile::Holder holder) {
  if (holder == LockFile::Holder::kUnknown)
    return Fail(f, kAccessDenied,
                f.name() +
                    " may be in use by another run in this directory: its file system has no "
                    "locks to tell by",
                "if none is, remove " + f.name() + " and run again");
  Fail(f, kAccessDenied, f.name() + " is in use by another run in this directory",
       "wait for it to end, or run from another directory");
}

void DosFiles::FailRefused(const TextFile& f, int16_t n, std::string reason, std::string advice) {
  Fail(f, n, std::move(reason), std::move(advice));
}

void DosFiles::FailReadBack(const TextFile& f, const std::string& kept) {
  const std::string what = kept == f.name() ? "the new content of " + f.name() : f.name();
  Fail(f, dos_error::kDataError,
       what + " read back other than it was written, so " + kept + " was left as it was",
       "its file system is faulty: run from a directory on another one");
}

void DosFiles::NoteNoLocks(const TextFile& f) {
  const std::string& name = f.name();
  const std::size_t sep = name.rfind('\\');
  std::string line = "no file locks on the file system of ";
  line += sep == std::string::npos ? "the current directory" : name.substr(0, sep + 1);
  line += ": other runs are kept out by exclusive creation alone";
  if (std::find(notices_.begin(), notices_.end(), line) == notices_.end())
    notices_.push_back(std::move(line));
}

void DosFiles::Assign(TextFile& f, std::string_view name, Links links) {
  f.SetName(name, links);
}

int16_t DosFiles::Match(const std::string& dir, const std::string& name, std::string* found) {
  std::vector<std::string> names;
  if (int err = fs_.ListDir(dir, &names)) {
    return err == ENOENT || err == ENOTDIR ? kPathNotFound : DosErrorFromErrno(err);
  }
  if (std::find(names.begin(), names.end(), name) != names.end()) {
    *found = name;
    return 0;
  }
  std::sort(names.begin(), names.end());  // the same choice on every run
  const std::string want = Upper(name);
  for (const std::string& n : names) {
    if (Upper(n) == want) {
      *found = n;
      return 0;
    }
  }
  *found = name;  // a new file gets the name as given
  return 0;
}

std::string DosFiles::HostPath(std::string_view dos_name) {
  Location loc = Locate(dos_name);
  return loc.error ? std::string() : loc.path;
}

DosFiles::Location DosFiles::Locate(std::string_view dos_name) {
  Location loc;
  if (dos_name.starts_with('/')) {
    // A host path, for a file of the host (a DOSBox configuration): its
    // directory as it is, its name matched as a DOS name's last part is.
    const std::string path(dos_name);
    loc.dir = DirName(path);
    std::string found;
    const std::string name = BaseName(path);
    if (name.empty()) {
      loc.error = kPathNotFound;
      return loc;
    }
    if ((loc.error = Match(loc.dir, name, &found))) return loc;
    loc.path = JoinPath(loc.dir, found);
    return loc;
  }
  std::string dir = current_dir_;
  std::string_view rest = dos_name;
  if (rest.size() >= 2 && rest[1] == ':') {
    std::optional<std::string> root = drives_.Root(rest[0]);
    if (!root) {
      loc.error = kPathNotFound;  // no such drive
      return loc;
    }
    dir = *root;
    rest.remove_prefix(2);
    if (!rest.empty() && rest[0] == '\\') rest.remove_prefix(1);
  }
  for (;;) {
    std::size_t sep = rest.find('\\');
    std::string part(rest.substr(0, sep));
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
      loc.error = kPathNotFound;
      return loc;
    }
    std::string found;
    if (int16_t err = Match(dir, part, &found)) {
      loc.error = err;
      return loc;
    }
    if (sep == std::string_view::npos) {
      loc.dir = dir;
      loc.path = JoinPath(dir, found);
      return loc;
    }
    dir = JoinPath(dir, found);
    rest.remove_prefix(sep + 1);
  }
}

bool DosFiles::MayFollow(const Location& loc, const FileStatus& link) {
  FileStatus dir;
  if (fs_.PathStatus(loc.dir, &dir) != 0) return false;
  const bool shared = (dir.mode & S_ISVTX) != 0 && (dir.mode & S_IWOTH) != 0;
  return !shared || link.uid == dir.uid || link.uid == geteuid();
}

void DosFiles::ReadAll(TextFile& f, std::string& bytes) {
  if (Pending() || !CheckInput(f)) return;
  constexpr std::size_t kBlock = 64 * 1024;
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kBlock);
    std::size_t got = 0;
    const int err = fs_.Read(f.input_fd(), bytes.data() + had, kBlock, &got);
    bytes.resize(had + (err ? 0 : got));
    if (err) return FailErrno(f, err);
    if (got == 0) return;
  }
}

void DosFiles::Reset(TextFile& f) {
  if (f.scratch()) {
    // Read back through a fresh open of the file written.
    if (int err = f.OpenScratchInput()) FailErrno(f, err);
    return;
  }
  f.Release();  // an open file is closed first, without a report
  Location loc = Locate(f.name());
  if (loc.error) return Fail(f, loc.error);
  const bool follow = f.links() == Links::kFollow;
  // Something that is not a regular file is never opened: reading it would
  // block or have effects of its own. It stays "open" and refuses every read,
  // as a directory does.
  FileStatus st;
  int err = fs_.LinkStatus(loc.path, &st);
  if (err == 0 && st.kind == FileStatus::Kind::kSymlink) {
    if (!follow || !MayFollow(loc, st)) return Fail(f, kAccessDenied);  // not to be followed
    err = fs_.PathStatus(loc.path, &st);
  }
  if (err == 0 && !IsRegular(st)) return f.OpenRefused(fs_);
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
  if ((err = f.OpenInput(fs_, loc.path, flags))) FailErrno(f, err);
}

void DosFiles::Create(TextFile& f, bool exclusive) {
  if (OnReadOnlyDrive(f.name())) return Fail(f, dos_error::kWriteProtected);
  f.Release();  // an open file is closed first, without a report
  Location loc = Locate(f.name());
  if (loc.error) return Fail(f, loc.error);
  const bool follow = f.links() == Links::kFollow && !exclusive;
  FileStatus st;
  int err = fs_.LinkStatus(loc.path, &st);
  bool through_link = false;
  if (err == 0 && st.kind == FileStatus::Kind::kSymlink && follow) {
    // Followed only to a file that is there: nothing is ever created
    // through a link, where it could point anywhere.
    if (!MayFollow(loc, st)) return Fail(f, kAccessDenied);
    err = fs_.PathStatus(loc.path, &st);
    if (err == ENOENT) return Fail(f, kAccessDenied);
    through_link = true;
  }
  if (err == 0 && !IsRegular(st)) return Fail(f, kAccessDenied);
  const int flags =
      O_WRONLY | O_NONBLOCK | O_NOCTTY |
      (through_link ? O_TRUNC : O_CREAT | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC));
  if ((err = f.OpenOutput(fs_, loc.path, flags)))
    // A file that cannot be made for want of its directory.
    Fail(f, err == ENOENT && !through_link ? kPathNotFound : DosErrorFromErrno(err));
}

void DosFiles::ReplaceWithCopyOf(TextFile& f, TextFile& model) {
  if (OnReadOnlyDrive(f.name())) return Fail(f, dos_error::kWriteProtected);
  f.Release();  // an open file is closed first, without a report
  Location loc = Locate(f.name());
  if (loc.error) return Fail(f, loc.error);
  FileStatus st;
  if (fs_.LinkStatus(loc.path, &st) == 0 && !MayFollow(loc, st)) return Fail(f, kAccessDenied);
  if (!CheckInput(model)) return;
  auto replacement = std::make_unique<Replacement>(fs_);
  if (int err = replacement->BeginCopy(loc.path, model.input_fd()))
    return FailReplacement(f, *replacement, err);
  if (!replacement->lock().locked()) NoteNoLocks(f);
  f.OpenReplacement(fs_, std::move(replacement));
}

bool DosFiles::MayReplaceThrough(const Location& loc) {
  FileStatus st;
  return fs_.LinkStatus(loc.path, &st) != 0 || st.kind != FileStatus::Kind::kSymlink ||
         MayFollow(loc, st);
}

void DosFiles::Replace(TextFile& f) {
  if (OnReadOnlyDrive(f.name())) return Fail(f, dos_error::kWriteProtected);
  std::unique_ptr<Replacement> replacement = f.TakeReservation();
  f.Release();  // an open file is closed first, without a report
  if (!replacement) {
    Location loc = Locate(f.name());
    if (loc.error) return Fail(f, loc.error);
    // A link not to be followed: neither its target nor a lock file beside
    // it is touched.
    if (!MayReplaceThrough(loc)) return Fail(f, kAccessDenied);
    replacement = std::make_unique<Replacement>(fs_);
    if (int err = replacement->Begin(loc.path)) return FailReplacement(f, *replacement, err);
    if (!replacement->lock().locked()) NoteNoLocks(f);
  }
  f.OpenReplacement(fs_, std::move(replacement));
}

void DosFiles::Reserve(TextFile& f) {
  if (OnReadOnlyDrive(f.name())) return Fail(f, dos_error::kWriteProtected);
  Location loc = Locate(f.name());
  if (loc.error) return;  // met again, and reported, where the file is used
  if (!MayReplaceThrough(loc)) return Fail(f, kAccessDenied);
  auto replacement = std::make_unique<Replacement>(fs_);
  if (int err = replacement->Begin(loc.path)) {
    // A file that is not there (not even at the end of a link) is not read
    // before it is made: its creation meets the trouble and reports it.
    FileStatus st;
    if (replacement->lock().holder() == LockFile::Holder::kNone &&
        (ReplacementError(*replacement, err) == kPathNotFound ||
         fs_.PathStatus(loc.path, &st) == ENOENT))
      return;
    return FailReplacement(f, *replacement, err);
  }
  if (!replacement->lock().locked()) NoteNoLocks(f);
  f.Reserve(std::move(replacement));
}

void DosFiles::RewriteScratch(TextFile& f, TextFile& model) {
  f.DropScratch(false);  // an open file is closed first, without a report
  Location loc = Locate(f.name());
  if (loc.error) return Fail(f, loc.error);
  // No one else may read it who may not read the model; its owner may always
  // read and write it, so that a copy left behind can be taken over later.
  const mode_t mode = ModeLike(model) | 0600;
  LockFile::Holder holder = LockFile::Holder::kNone;
  if (int err = f.OpenScratch(fs_, loc.path, mode, &holder)) {
    if (holder != LockFile::Holder::kNone) return FailScratchInUse(f, holder);
    // A file that cannot be made for want of its directory.
    return Fail(f, err == ENOENT ? kPathNotFound : DosErrorFromErrno(err));
  }
  if (!f.scratch()->lock().locked()) NoteNoLocks(f);
}

void DosFiles::RefuseScratchInUse(TextFile& f) {
  Location loc = Locate(f.name());
  if (loc.error) return;
  LockFile::Holder holder = LockFile::HolderOf(fs_, loc.path);
  if (holder != LockFile::Holder::kNone) FailScratchInUse(f, holder);
}

void DosFiles::Discard(TextFile& f) {
  f.DropScratch(true);
}

void DosFiles::ReadLn(TextFile& f, std::string& line) {
  if (Pending()) return;
  line.assign(ReadLine(f));
}

void DosFiles::FailNotForOutput(const TextFile& f) {
  Fail(f, f.mode() == TextFile::Mode::kClosed ? kFileNotOpen : kNotOpenForOutput);
}

void DosFiles::Copy(TextFile& from, TextFile& to, const std::function<void()>& each_chunk,
                    const ByteTally* holds) {
  if (Pending() || !CheckInput(from)) return;
  if (to.mode() != TextFile::Mode::kOutput) return FailNotForOutput(to);
  TextFile::CopyResult r = from.CopyTo(to, each_chunk, holds);
  if (!r.result.done()) FailResult(r.writing ? to : from, r.result);
}

void DosFiles::CheckWritten(TextFile& f, const ByteTally& expected) {
  if (Pending()) return;
  if (f.mode() != TextFile::Mode::kOutput) return FailNotForOutput(f);
  ByteTally got;
  if (int err = f.TallyWhole(&got)) return FailErrno(f, err);
  if (got != expected) FailReadBack(f, f.name());
}

void DosFiles::CheckCopy(TextFile& copy, TextFile& model) {
  if (Pending() || !CheckInput(model)) return;
  if (copy.mode() != TextFile::Mode::kOutput) return FailNotForOutput(copy);
  ByteTally want, got;
  if (int err = model.TallyWhole(&want)) return FailErrno(model, err);
  if (int err = copy.TallyWhole(&got)) return FailErrno(copy, err);
  if (got != want) FailReadBack(copy, copy.name());
}

bool DosFiles::FailInput(const TextFile& f) {
  if (f.mode() != TextFile::Mode::kInput)
    Fail(f, f.mode() == TextFile::Mode::kClosed ? kFileNotOpen : kNotOpenForInput);
  else
    Fail(f, kAccessDenied);  // refused
  return false;
}

mode_t DosFiles::ModeLike(const TextFile& model) {
  FileStatus st;
  if (model.input_fd() >= 0 && fs_.Status(model.input_fd(), &st) == 0) return st.mode & 0666;
  return 0600;
}

void DosFiles::Close(TextFile& f) {
  if (f.mode() == TextFile::Mode::kClosed) return Fail(f, kFileNotOpen);
  const bool replacing = f.replacement() != nullptr;
  // Output that a pending result held back is incomplete: it must not take
  // the old file's place.
  if (replacing && Pending()) return f.Release();
  // What the buffer holds goes out first. A failure there is the close's
  // report, unless an earlier one is pending: that one stays, as it would
  // have come after the write. Nor does output that could not all be
  // written replace the old file.
  TextFile::Closing closing = f.Close();
  if (!closing.write.done() && !Pending()) return FailResult(f, closing.write);
  if (closing.err == 0) return;
  if (replacing) return FailCommit(f, closing.step, closing.err);
  FailErrno(f, closing.err);
}

void DosFiles::Erase(TextFile& f) {
  if (f.scratch()) {
    // Only while the name is still the file made here.
    if (int err = f.DropScratch(true)) FailErrno(f, err);
    return;
  }
  Location loc = Locate(f.name());
  if (loc.error) return Fail(f, loc.error);
  FileStatus st;
  int err = fs_.LinkStatus(loc.path, &st);
  if (err == 0 && st.kind == FileStatus::Kind::kDirectory) return Fail(f, kAccessDenied);
  if (!err) err = fs_.Remove(loc.path);
  if (err) FailErrno(f, err);
}

}  // namespace vorlindex::dosfs
