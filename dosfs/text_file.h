// A DOS text file variable: the name it was given and, while open, the host
// descriptor with its buffer, or the replacement its output goes to. A
// replacement taken in advance (its lock held) and a scratch file stay with
// the name while the file is closed and opened again.
//
// It opens, reads, writes and closes itself, and says how each went in a
// FileResult: the host errno value of a failed call, or the end of the file
// or a disk that took nothing, never a DOS number. DosFiles decides what is
// done when, and turns a failure into the pending I/O result.
//
// Both directions are buffered. Input is read in blocks of kBlock bytes; the
// buffer grows only to hold a line (and the line before it) longer than
// itself, and, where lines are bounded (BoundLines()), only to hold a
// line's start. Output is gathered into a buffer of kBlock bytes and written when
// it is full and when the file is closed; text longer than the buffer goes
// out directly.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/byte_buffer.h"
#include "base/byte_words.h"
#include "dosfs/background_reader.h"
#include "dosfs/byte_tally.h"
#include "dosfs/file_system.h"
#include "dosfs/replacement.h"
#include "dosfs/scratch_file.h"

namespace vorlindex::dosfs {

class BackgroundWriter;

// Ctrl-Z: where a DOS text file ends, whatever follows it.
inline constexpr char kCtrlZ = 26;

// Whether a symbolic link at the file's name may be opened through.
enum class Links { kFollow, kRefuse };

// How a read or a write came out.
struct FileResult {
  enum class Kind {
    kDone,
    kEnd,     // a read met the physical end of the file
    kNoRoom,  // a write stored nothing: the disk is full
    kFailed,  // a host call failed with `err`
  };
  Kind kind = Kind::kDone;
  int err = 0;  // the host errno value, with kFailed

  static FileResult Failed(int err) { return {Kind::kFailed, err}; }
  // A host call's errno value, 0 for a success.
  static FileResult Of(int err) { return err ? Failed(err) : FileResult{}; }
  bool done() const { return kind == Kind::kDone; }
};

// The first CR or LF in [p, end), or end: 32 bytes a step where the machine
// compares sixteen at once (most lines end within the first step), else
// eight.
inline const char* FindCrOrLf(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  const auto ends = [&](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
  };
  for (; end - p >= 32; p += 32) {
    const unsigned hits = ends(p) | ends(p + 16) << 16;
    if (hits != 0) return p + std::countr_zero(hits);
  }
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    if (hits != 0) return p + std::countr_zero(hits);
  }
#else
  if constexpr (byte_words::kWordsWork) {
    for (; end - p >= 8; p += 8) {
      const uint64_t w = byte_words::Load(p);
      const uint64_t hits = byte_words::BytesEqual(w, '\r') | byte_words::BytesEqual(w, '\n');
      if (hits != 0) return p + byte_words::FirstFlagged(hits);
    }
  }
#endif
  while (p != end && *p != '\r' && *p != '\n') ++p;
  return p;
}

class TextFile {
 public:
  static constexpr std::size_t kBlock = 64 * 1024;
  // How much a copy in the kernel moves between two calls of its
  // `each_chunk`.
  static constexpr std::size_t kCopyChunk = 16 * kBlock;

  enum class Mode { kClosed, kInput, kOutput };

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // Releases the descriptor; a replacement not yet committed is rolled back.
  ~TextFile() { Drop(); }

  void SetName(std::string_view dos_name, Links links) {
    Drop();
    name_ = std::string(dos_name);
    links_ = links;
  }
  const std::string& name() const { return name_; }
  Links links() const { return links_; }

  Mode mode() const { return mode_; }

  // Each of the openings closes the file first, without a report, and
  // leaves it closed when it fails.
  //
  // Opens the host file at `path` for reading with open(2) flags `flags`;
  // what opens but is not a regular file is closed again and leaves the
  // file refused (see OpenRefused()).
  int OpenInput(FileSystem& fs, const std::string& path, int flags);
  // Open for reading, but nothing was opened on the host (the name is not
  // a regular file): every read is refused.
  void OpenRefused(FileSystem& fs);
  bool refused() const { return mode_ == Mode::kInput && input_fd() < 0; }
  // Opens the host file at `path` for writing with `flags` (creation mode
  // 0666); EACCES for what is not a regular file.
  int OpenOutput(FileSystem& fs, const std::string& path, int flags);
  // Open for writing into a replacement under way.
  void OpenReplacement(FileSystem& fs, std::unique_ptr<Replacement> replacement);
  // A replacement begun ahead of its output, its lock held meanwhile.
  void Reserve(std::unique_ptr<Replacement> replacement) { reserved_ = std::move(replacement); }
  std::unique_ptr<Replacement> TakeReservation() { return std::move(reserved_); }
  const Replacement* reservation() const { return reserved_.get(); }
  // Makes the scratch file of the name anew at `path` and opens it for
  // writing (see ScratchFile::Open()); it is kept while the file is closed.
  // What an earlier one left is let go first. After a failure, *holder says
  // who holds the file.
  int OpenScratch(FileSystem& fs, const std::string& path, mode_t mode, LockFile::Holder* holder);
  ScratchFile* scratch() { return scratch_.get(); }
  // The scratch file opened again, for reading from its start.
  int OpenScratchInput();
  // The scratch file gone with the name: deleted if `remove` and its name
  // is still the file made here (errno of that), else left on the disk.
  int DropScratch(bool remove);
  // The replacement under way, if the file is one.
  Replacement* replacement() { return replacement_.get(); }
  // The descriptor reads come from, if the file is open for input.
  int input_fd() const { return scratch_ ? scratch_->read_fd() : fd_; }
  // Where output goes, if the file is open for output.
  int output_fd() const {
    return replacement_ ? replacement_->fd() : scratch_ ? scratch_->fd() : fd_;
  }
  // Every byte written out from now on is added to `written` too (nullptr:
  // no longer). Kept until the file is closed.
  void TallyOutput(ByteTally* written) { written_tally_ = written; }
  // From now on the file, open for reading, is read ahead on a thread of
  // its own through `fs` (FileSystem::OnAnotherThread() for its
  // descriptor), a block at a time, each read as a read here would have
  // read it and met where a read here would have been made; until it is
  // closed, or anything else reads its descriptor (a line held by its
  // start read again, a copy, a tally), after which it is read here again
  // from where the lines stand. 0 or errno.
  int ReadAhead(FileSystem& fs);
  // From now on each write out goes to `writer` (nullptr: no longer), which
  // makes it on a thread of its own, until the file is closed. Its first
  // failure is met by the next write out, or by the close (which waits for
  // every write), as the write itself would have met it.
  void WriteThrough(BackgroundWriter* writer) { through_ = writer; }
  // The failure of a write made through the writer, as the write would
  // have told it: done when there is none so far.
  FileResult ThroughResult() const;

  // Input. One line without its line end into *line: a line ends at CR
  // (with an LF right after it) or at a lone LF; Ctrl-Z or the physical end
  // ends the file, and a read there gives the empty line. The line stays in
  // the buffer, as does the line read before it (LineBefore()): both views
  // are valid until the next read or end test. After a failed read, the
  // line is what there is.
  //
  // Where lines are bounded, a line longer than the bound is not held
  // whole: *line is its start (its first `bound` bytes), and the rest is
  // passed over as it is read, a block at a time.
  FileResult ReadLine(std::string_view* line) {
    // Most lines lie whole in the buffer, before any Ctrl-Z: one look for
    // the first CR or LF finds their end.
    const char* p = buf_.data() + begin_;
    const char* stop = buf_.data() + ctrl_z_;
    const char* e = FindCrOrLf(p, stop);
    const auto length = static_cast<std::size_t>(e - p);
    if (e != stop && *e == '\n') {
      *line = TakeLine(length, 1);
      return {};
    }
    if (stop - e >= 2) {  // a CR, and what follows it is read
      *line = TakeLine(length, e[1] == '\n' ? 2 : 1);
      return {};
    }
    return ReadAnyLine(line);
  }
  // The line read before the latest one (empty while there is none); its
  // start where it is not held whole.
  std::string_view LineBefore() const { return View(before_); }

  // From now on a line longer than `bound` bytes (at least 1) is held by
  // its start only, however long it is; npos, as a file starts: every line
  // whole. The buffer then holds no more than the starts of the latest line
  // and the one before it, and a block or two. What such a line holds past
  // its start is read again from the file, by its offset, where it is
  // needed: to compare it (SameUpperAsBefore()), to write it
  // (PutLineInto()), to look at a part of it (LineBytes(), LineHead()).
  void BoundLines(std::size_t bound) { bound_ = bound == 0 ? 1 : bound; }
  // The latest line's whole length: more than its view where only its start
  // is held.
  std::size_t LineLength() const { return line_at_.length; }
  // Whether the latest line and the one before it are held whole.
  bool LinesWhole() const {
    return line_at_.length == line_.end - line_.begin &&
           before_at_.length == before_.end - before_.begin;
  }
  // Whether the upper-case forms of the latest line and the one before it
  // are the same (SameUpper()), read again from the file as far as
  // needed where either is not held whole.
  FileResult SameUpperAsBefore(bool* same);
  // Gives the latest line whole to `to`, open for writing (Put()): its
  // start from the buffer, the rest read again from the file a block at a
  // time. A failure says which side it is.
  struct CopyResult;
  CopyResult PutLineInto(TextFile& to);
  // The latest line's bytes [from, from + size) into *out (which the
  // caller bounds: `size` is what it means to hold).
  FileResult LineBytes(std::size_t from, std::size_t size, std::string* out);
  // The first `n` bytes of the latest line other than code 0 (fewer where
  // it has no more), into *out: what the upper-case form of its start
  // depends on.
  FileResult LineHead(std::size_t n, std::string* out);
  // Whether the file ends before the next line: at a Ctrl-Z or the
  // physical end. A failed read ends it too, with the failure in *result.
  bool AtEnd(FileResult* result) {
    if (begin_ != end_) return buf_.data()[begin_] == kCtrlZ;
    return AtEndAfterReading(result);
  }
  // Copies what the file holds from where it stands to its end into `to`,
  // open for writing, as it is (a Ctrl-Z and what follows it too), behind
  // what `to` has been given so far (its buffer goes out first): in the
  // kernel where both file systems can (a chunk of kCopyChunk at a time),
  // else through the buffer (a block at a time), as cp does; a kernel copy
  // that stops short (refused, failed, or 0 before the end, as some file
  // systems give) goes on through the buffer from where it stopped, where a
  // failing read or write says which side failed. `each_chunk`, if given,
  // is called before every chunk or block. Where `to`'s output is tallied
  // (TallyOutput()), `holds`, the tally of what this file holds from where
  // it stands, is added for the bytes copied: what `to` is to hold, however
  // the bytes went.
  struct CopyResult {
    FileResult result;
    bool writing = false;  // the failure is the writing side's (to)
  };
  CopyResult CopyTo(TextFile& to, const std::function<void()>& each_chunk, const ByteTally* holds);

  // Reads what the file holds now from its start into *tally, through a
  // fresh open of the same file (OpenAgain(): what the file system stores,
  // not what a descriptor may have kept); output still buffered goes out
  // first. Without /proc, through the file's own descriptor. errno, or 0.
  int TallyWhole(ByteTally* tally);

  // Output. Takes text in; writes the buffer out when it is full. After a
  // failure what was not written is dropped.
  FileResult Put(std::string_view text) {
    if (text.size() >= buf_.capacity() - end_) return PutAndWrite(text);
    std::memcpy(buf_.data() + end_, text.data(), text.size());
    end_ += text.size();
    return {};
  }

  // Closes the file: what the buffer holds is written out, then the
  // descriptor closed or the replacement committed (not after a failed
  // write: it is rolled back). What failed: the write, else the close or
  // the commit (errno, and the replacement's step).
  struct Closing {
    FileResult write;
    int err = 0;
    Replacement::Step step = Replacement::Step::kNone;
  };
  Closing Close();
  // Closed again without a report. Output still buffered for a plain or a
  // scratch file is written out first as far as it goes (as it would have
  // been written at once without the buffer); a replacement not committed
  // is rolled back. A reservation and a scratch file stay.
  void Release();
  // Closed, and what stays with the name let go: a reservation is rolled
  // back, a scratch file closed.
  void Drop() {
    Release();
    reserved_.reset();
    scratch_.reset();
  }

 private:
  struct Span {
    std::size_t begin = 0, end = 0;  // offsets into the buffer
  };
  // A line in the file: its length and, where it is not held whole, where
  // it begins and its last byte.
  struct LineAt {
    off_t at = 0;
    std::size_t length = 0;
    char last = 0;
  };
  // A line as it is read again: its start from the buffer, then the rest
  // from the file a piece at a time into `piece`.
  struct LinePieces {
    std::string_view start;
    LineAt line;
    ByteBuffer* piece;
    std::size_t pos = 0;
  };
  // The next piece of the line into *out (empty at its end).
  FileResult NextPiece(LinePieces& pieces, std::string_view* out);
  // Reads exactly `size` bytes at offset `at` into buf, the file's own
  // offset put back after; EIO where the file ends before.
  FileResult ReadAt(off_t at, char* buf, std::size_t size);
  // The line at begin_ goes on past the bound: its start stays, the rest
  // is read and passed over up to the line's end, which is left in the
  // buffer right behind the start.
  FileResult PassOverLongLine(std::size_t scanned);
  std::string_view View(Span span) const {
    return std::string_view(buf_.data() + span.begin, span.end - span.begin);
  }
  void Opened(FileSystem& fs, Mode mode) {
    fs_ = &fs;
    mode_ = mode;
  }
  // The bytes read and not yet taken; valid until the next ReadMore().
  std::string_view Buffered() const {
    return std::string_view(buf_.data() + begin_, end_ - begin_);
  }
  // Takes the first `length` buffered bytes as a line and `ending` more as
  // its line end; returns the line. It stays in the buffer, as does the
  // line taken before it, until the line after the next one is taken.
  std::string_view TakeLine(std::size_t length, std::size_t ending) {
    before_ = line_;
    before_at_ = line_at_;
    if (long_pending_) {
      line_at_ = long_;
      long_pending_ = false;
    } else if (length <= bound_) {
      line_at_ = {0, length, 0};  // held whole: the view is all of it
    } else {
      line_at_ = {read_ - static_cast<off_t>(end_ - begin_), length,
                  buf_.data()[begin_ + length - 1]};
    }
    line_ = {begin_, begin_ + (length < bound_ ? length : bound_)};
    begin_ += length + ending;
    return View(line_);
  }
  // Reads what the file has next behind the buffered bytes, which stay (at
  // another address), the latest line taken with them. Throws
  // std::bad_alloc when a line does not fit into memory.
  FileResult ReadMore();
  // ReadLine() for every kind of line.
  FileResult ReadAnyLine(std::string_view* line);
  bool AtEndAfterReading(FileResult* result);
  // Copies in the kernel into `to` as far as it goes: true where that is
  // the end of the copy (a failure in *result), false where the buffer is
  // to carry on (from the end of what the kernel copied).
  bool CopyInKernel(TextFile& to, const std::function<void()>& each_chunk, CopyResult* result);
  // Copies what the buffer holds into `to`: false, with the failure in
  // *result, where the write failed.
  bool PutBuffered(TextFile& to, CopyResult* result);
  // Empties the buffer: no line is kept.
  void ForgetLines();
  // Writes out what the buffer holds.
  FileResult FlushOutput();
  // Put() for text that fills the buffer.
  FileResult PutAndWrite(std::string_view text);
  // One run of writes for all of bytes.
  FileResult WriteOut(std::string_view bytes);

  std::string name_;  // the DOS name
  Links links_ = Links::kFollow;

  Mode mode_ = Mode::kClosed;
  FileSystem* fs_ = nullptr;
  int fd_ = -1;
  std::unique_ptr<Replacement> replacement_;
  std::unique_ptr<Replacement> reserved_;
  std::unique_ptr<ScratchFile> scratch_;
  // Input: bytes [begin_, end_) are read and not yet taken; line_ and
  // before_ are the latest line taken and the one before it. Output: bytes
  // [0, end_) wait to be written.
  ByteBuffer buf_;
  std::size_t begin_ = 0, end_ = 0;
  std::size_t ctrl_z_ = 0;  // input: the first Ctrl-Z from begin_ on, or end_
  Span line_, before_;
  LineAt line_at_, before_at_;
  std::size_t bound_ = std::string_view::npos;  // see BoundLines()
  // A line passed over in part, to be taken next.
  LineAt long_;
  bool long_pending_ = false;
  ByteBuffer piece_, piece_before_;  // for lines read again
  bool at_end_ = false;              // the host reported the physical end
  off_t read_ = 0;                   // input: bytes read since the opening
  off_t written_ = 0;                // output: bytes written out since the opening
  ByteTally* written_tally_ = nullptr;
  BackgroundWriter* through_ = nullptr;
  // Reading ahead: blocks are read into buffers with this much room in
  // front, for the bytes still held when the block is taken.
  static constexpr std::size_t kHeadroom = 4096;
  std::unique_ptr<BackgroundReader> reader_;
  FileResult ReadMoreAhead();
  // Where the bytes still held begin: the latest line taken, then the bytes
  // not yet taken.
  std::size_t HeldFrom() const;
  // The bytes held, moved from offset `from` to `to`: the offsets follow.
  void HeldMoved(std::size_t from, std::size_t to);
  // The bytes held moved to the front of the buffer.
  void HeldToFront();
  // `got` bytes read behind the bytes held are the file's now.
  void BlockTaken(std::size_t got);
  // The reading ahead stopped, the descriptor put back where the lines
  // stand (what was read ahead is read again); errno of that, or 0.
  int StopReadingAhead();
};

}  // namespace vorlindex::dosfs
