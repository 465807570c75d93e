#include "install/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/byte_words.h"
#include "base/upper_case.h"
#include "install/dos_errors.h"
#include "install/host_path.h"
#include "install/scratch_file.h"

namespace vorlindex::install {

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

// The first CR, LF or Ctrl-Z in [p, end), or end: sixteen bytes at a time
// where the processor compares them at once, else eight.
const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                _mm_cmpeq_epi8(bytes, ctrl_z));
    if (int mask = _mm_movemask_epi8(hits))
      return p + std::countr_zero(static_cast<unsigned>(mask));
  }
#endif
  if constexpr (byte_words::kWordsWork) {
    for (; end - p >= 8; p += 8) {
      uint64_t w = byte_words::Load(p);
      uint64_t hits = byte_words::BytesEqual(w, '\r') | byte_words::BytesEqual(w, '\n') |
                      byte_words::BytesEqual(w, kCtrlZ);
      if (hits != 0) return p + byte_words::FirstFlagged(hits);
    }
  }
  while (p != end && *p != '\r' && *p != '\n' && *p != kCtrlZ) ++p;
  return p;
}

// The length of the longest start of text made of whole lines that end in
// CR LF: the first CR, LF or Ctrl-Z in text that is not part of such a line
// end (a lone CR or LF, a CR at the very end) is where it stops, at the
// line it is in.
std::size_t WholeCrLfLines(std::string_view text) {
  const char* const start = text.data();
  const char* const end = start + text.size();
  const char* p = start;
#if defined(__SSE2__)
  // Sixteen bytes at a time: every LF must have a CR before it and every CR
  // an LF after it, the bit masks of the two one place apart.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  unsigned cr_carry = 0;  // the byte before p is a CR
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    unsigned zs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ctrl_z)));
    unsigned after_cr = ((crs << 1) | cr_carry) & 0xFFFF;
    if ((after_cr ^ lfs) | zs) break;
    cr_carry = crs >> 15;
  }
  if (cr_carry) --p;  // that CR's LF is still to be looked at
#endif
  // Line by line from there; then back to the end of the last whole line.
  for (;;) {
    const char* e = FindLineEnd(p, end);
    if (end - e < 2 || e[0] != '\r' || e[1] != '\n') break;
    p = e + 2;
  }
  while (p != start && p[-1] != '\n') --p;
  return static_cast<std::size_t>(p - start);
}

}  // namespace

void DosFiles::FailErrno(const TextFile& f, int err) {
  Fail(f, DosErrorFromErrno(err));
}

void DosFiles::Fail(const TextFile& f, int16_t n, std::string reason, std::string advice) {
  io_result_.Fail(n);
  last_failure_.error = n;
  last_failure_.file = f.name();
  last_failure_.reason = std::move(reason);
  last_failure_.advice = std::move(advice);
}

void DosFiles::FailReplacement(const TextFile& f, const Replacement& replacement, int16_t n) {
  switch (replacement.holder()) {
    case LockFile::Holder::kNone:
      return Fail(f, n);
    case LockFile::Holder::kAnother:
      return Fail(f, n, "another run is updating " + f.name(),
                  "wait for it to end, then run again");
    case LockFile::Holder::kUnknown:
      return Fail(
          f, n,
          "another run may be updating " + f.name() + ": its file system has no locks to tell by",
          "if none is, remove " + Replacement::LockName(BaseName(replacement.target())) +
              " beside it and run again");
  }
}

void DosFiles::FailCommit(const TextFile& f, const Replacement& replacement, int16_t n) {
  switch (replacement.failed_step()) {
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

void DosFiles::FailReadBack(const TextFile& f, const std::string& kept) {
  Fail(f, dos_error::kDataError,
       f.name() + " read back other than it was written, so " + kept + " was left as it was",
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

void DosFiles::Reset(TextFile& f) {
  if (ScratchFile* scratch = f.scratch()) {
    // Read back through a fresh open of the file written.
    f.Release();
    if (int err = scratch->OpenForReading()) return FailErrno(f, err);
    return f.OpenScratchInput();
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
  if (err == 0 && !IsRegular(st)) return f.OpenInput(fs_, -1);
  int fd;
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
  if ((err = fs_.Open(loc.path, flags, 0, &fd))) return FailErrno(f, err);
  if ((err = fs_.Status(fd, &st)) || !IsRegular(st)) {
    fs_.Close(fd);
    if (err) return FailErrno(f, err);
    return f.OpenInput(fs_, -1);
  }
  f.OpenInput(fs_, fd);
}

void DosFiles::Create(TextFile& f, bool exclusive) {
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
  int fd;
  int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY |
              (through_link ? O_TRUNC : O_CREAT | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC));
  if ((err = fs_.Open(loc.path, flags, 0666, &fd)))
    return err == ENOENT && !through_link ? Fail(f, kPathNotFound) : FailErrno(f, err);
  if ((err = fs_.Status(fd, &st)) || !IsRegular(st)) {
    fs_.Close(fd);
    return err ? FailErrno(f, err) : Fail(f, kAccessDenied);
  }
  f.OpenOutput(fs_, fd);
}

void DosFiles::ReplaceWithCopyOf(TextFile& f, TextFile& model) {
  f.Release();  // an open file is closed first, without a report
  Location loc = Locate(f.name());
  if (loc.error) return Fail(f, loc.error);
  FileStatus st;
  if (fs_.LinkStatus(loc.path, &st) == 0 && !MayFollow(loc, st)) return Fail(f, kAccessDenied);
  if (!CheckInput(model)) return;
  auto replacement = std::make_unique<Replacement>(fs_);
  if (int16_t err = replacement->BeginCopy(loc.path, model.input_fd()))
    return FailReplacement(f, *replacement, err);
  if (!replacement->locked()) NoteNoLocks(f);
  f.OpenReplacement(fs_, std::move(replacement));
}

void DosFiles::Replace(TextFile& f) {
  std::unique_ptr<Replacement> replacement = f.TakeReservation();
  f.Release();  // an open file is closed first, without a report
  if (!replacement) {
    Location loc = Locate(f.name());
    if (loc.error) return Fail(f, loc.error);
    replacement = std::make_unique<Replacement>(fs_);
    if (int16_t err = replacement->Begin(loc.path)) return FailReplacement(f, *replacement, err);
    if (!replacement->locked()) NoteNoLocks(f);
  }
  f.OpenReplacement(fs_, std::move(replacement));
}

void DosFiles::Reserve(TextFile& f) {
  Location loc = Locate(f.name());
  if (loc.error) return;  // met again, and reported, where the file is used
  auto replacement = std::make_unique<Replacement>(fs_);
  if (int16_t err = replacement->Begin(loc.path)) {
    // A file that is not there (not even at the end of a link) is not read
    // before it is made: its creation meets the trouble and reports it.
    FileStatus st;
    if (!replacement->held_by_another() &&
        (err == kPathNotFound || fs_.PathStatus(loc.path, &st) == ENOENT))
      return;
    return FailReplacement(f, *replacement, err);
  }
  if (!replacement->locked()) NoteNoLocks(f);
  f.Reserve(std::move(replacement));
}

void DosFiles::RewriteScratch(TextFile& f, TextFile& model) {
  f.DropScratch();  // an open file is closed first, without a report
  Location loc = Locate(f.name());
  if (loc.error) return Fail(f, loc.error);
  // No one else may read it who may not read the model; its owner may always
  // read and write it, so that a copy left behind can be taken over later.
  const mode_t mode = ModeLike(model) | 0600;
  auto scratch = std::make_unique<ScratchFile>(fs_);
  if (int16_t err = scratch->Open(loc.path, mode)) {
    if (scratch->holder() != LockFile::Holder::kNone) return FailScratchInUse(f, scratch->holder());
    return Fail(f, err);
  }
  if (!scratch->locked()) NoteNoLocks(f);
  f.AttachScratch(fs_, std::move(scratch));
}

void DosFiles::RefuseScratchInUse(TextFile& f) {
  Location loc = Locate(f.name());
  if (loc.error) return;
  LockFile::Holder holder = LockFile::HolderOf(fs_, loc.path);
  if (holder != LockFile::Holder::kNone) FailScratchInUse(f, holder);
}

void DosFiles::Discard(TextFile& f) {
  if (ScratchFile* scratch = f.scratch()) scratch->Remove();
  f.DropScratch();
}

int DosFiles::Fill(TextFile& f) {
  int r = f.ReadMore();
  if (r == TextFile::kEnd) return 1;
  if (r != 0) {
    FailErrno(f, r);
    return -1;
  }
  return 0;
}

void DosFiles::FailWrite(const TextFile& f, int err) {
  Fail(f, err == TextFile::kNoRoom ? kDiskFull : DosErrorFromErrno(err));
}

std::string_view DosFiles::ReadLine(TextFile& f) {
  if (Pending() || !CheckInput(f)) return {};
  // The line stays in the buffer: bytes [0, scanned) of what it holds are
  // the line's so far.
  std::size_t scanned = 0;
  for (;;) {
    std::string_view text = f.Buffered();
    const char* p = text.data() + scanned;
    const char* end = text.data() + text.size();
    p = FindLineEnd(p, end);
    scanned = static_cast<std::size_t>(p - text.data());
    if (p == end || (*p == '\r' && p + 1 == end)) {
      // The line goes on, or a CR may have its LF in the next block. At the
      // end or after a failed read (stored) the line is what there is.
      if (Fill(f) == 0) continue;
      text = f.Buffered();
      return f.TakeLine(scanned, text.size() - scanned);
    }
    if (*p == kCtrlZ) return f.TakeLine(scanned, 0);  // stays: the file ends here
    if (*p == '\n') return f.TakeLine(scanned, 1);
    return f.TakeLine(scanned, p[1] == '\n' ? 2 : 1);
  }
}

void DosFiles::ReadLn(TextFile& f, std::string& line) {
  if (Pending()) return;
  line.assign(ReadLine(f));
}

void DosFiles::CopyLines(TextFile& from, TextFile& to, const std::function<void()>& each_block,
                         ByteTally* taken) {
  bool copied = false;
  while (!Pending()) {
    // Lines that end in CR LF already go across as they are, many at once.
    if (std::size_t whole = WholeCrLfLines(from.Buffered())) {
      if (each_block) each_block();
      std::string_view lines = from.Buffered().substr(0, whole);
      if (taken) taken->Add(lines);
      Write(to, lines);
      from.Consume(whole);
      copied = true;
      continue;
    }
    // Anything else, one line as it is read: where a line end is of another
    // kind, where a line goes on in the next block, and at the end of the
    // file, where the first line is copied all the same.
    if (copied && Eof(from)) return;
    std::string_view line = ReadLine(from);
    // The line and its line end lie before what is left in the buffer.
    if (taken && !Pending())
      taken->Add(std::string_view(line.data(),
                                  static_cast<std::size_t>(from.Buffered().data() - line.data())));
    Write(to, line);
    WriteLn(to);
    copied = true;
  }
}

bool DosFiles::EofAfterReading(TextFile& f) {
  if (Pending()) return false;
  if (!CheckInput(f)) return true;
  if (f.Buffered().empty() && Fill(f) != 0) return true;
  return f.Buffered()[0] == kCtrlZ;
}

void DosFiles::FailNotForOutput(const TextFile& f) {
  Fail(f, f.mode() == TextFile::Mode::kClosed ? kFileNotOpen : kNotOpenForOutput);
}

void DosFiles::Copy(TextFile& from, TextFile& to) {
  if (Pending() || !CheckInput(from)) return;
  // Every byte as it is, a Ctrl-Z and what follows it included.
  while (Fill(from) == 0) {
    std::string_view block = from.Buffered();
    Write(to, block);
    from.Consume(block.size());
    if (Pending()) return;
  }
}

bool DosFiles::CheckInput(const TextFile& f) {
  if (f.mode() != TextFile::Mode::kInput) {
    Fail(f, f.mode() == TextFile::Mode::kClosed ? kFileNotOpen : kNotOpenForInput);
    return false;
  }
  if (f.refused()) {
    Fail(f, kAccessDenied);
    return false;
  }
  return true;
}

mode_t DosFiles::ModeLike(const TextFile& model) {
  FileStatus st;
  if (model.input_fd() >= 0 && fs_.Status(model.input_fd(), &st) == 0) return st.mode & 0666;
  return 0600;
}

void DosFiles::Close(TextFile& f) {
  if (f.mode() == TextFile::Mode::kClosed) return Fail(f, kFileNotOpen);
  Replacement* replacement = f.replacement();
  if (replacement == nullptr) {
    // What the buffer holds goes out first. A failure there is the close's
    // report, unless an earlier one is pending: that one stays, as it would
    // have come after the write.
    int write_err = f.mode() == TextFile::Mode::kOutput ? f.FlushOutput() : 0;
    int fd = f.Detach();
    int close_err = fd >= 0 ? fs_.Close(fd) : 0;
    if (write_err && !Pending())
      FailWrite(f, write_err);
    else if (close_err)
      FailErrno(f, close_err);
    return;
  }
  // Output that a pending result held back is incomplete: it must not take
  // the old file's place; nor must output that could not all be written.
  if (Pending()) return f.Release();
  if (int err = f.FlushOutput()) {
    f.Release();
    return FailWrite(f, err);
  }
  int16_t err = replacement->Commit();
  if (err) FailCommit(f, *replacement, err);
  f.Release();
}

void DosFiles::Erase(TextFile& f) {
  if (ScratchFile* scratch = f.scratch()) {
    // Only while the name is still the file made here.
    int err = scratch->Remove();
    f.DropScratch();
    if (err) FailErrno(f, err);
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

}  // namespace vorlindex::install
