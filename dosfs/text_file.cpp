#include "dosfs/text_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/ascii.h"
#include "base/upper_case.h"
#include "dosfs/background_writer.h"

namespace vorlindex::dosfs {

namespace {

// Opens the host file at `path`; what opens but is not a regular file is
// closed again, *fd -1.
int OpenIfRegular(FileSystem& fs, const std::string& path, int flags, mode_t mode, int* fd) {
  if (int err = fs.Open(path, flags, mode, fd)) return err;
  FileStatus st;
  int err = fs.Status(*fd, &st);
  if (err == 0 && st.kind == FileStatus::Kind::kRegular) return 0;
  fs.Close(*fd);
  *fd = -1;
  return err;
}

// Reads `fd` from where it stands to its end into *tally, a block of
// `size` bytes at a time through buf; errno, or 0.
int TallyToEnd(FileSystem& fs, int fd, char* buf, std::size_t size, ByteTally* tally) {
  for (;;) {
    std::size_t got = 0;
    if (int err = fs.Read(fd, buf, size, &got)) return err;
    if (got == 0) return 0;
    tally->Add(std::string_view(buf, got));
  }
}

}  // namespace

int TextFile::OpenInput(FileSystem& fs, const std::string& path, int flags) {
  Release();
  int fd;
  if (int err = OpenIfRegular(fs, path, flags, 0, &fd)) return err;
  Opened(fs, Mode::kInput);
  fd_ = fd;  // -1: refused
  return 0;
}

void TextFile::OpenRefused(FileSystem& fs) {
  Release();
  Opened(fs, Mode::kInput);
}

int TextFile::OpenOutput(FileSystem& fs, const std::string& path, int flags) {
  Release();
  int fd;
  if (int err = OpenIfRegular(fs, path, flags, 0666, &fd)) return err;
  if (fd < 0) return EACCES;
  Opened(fs, Mode::kOutput);
  fd_ = fd;
  return 0;
}

void TextFile::OpenReplacement(FileSystem& fs, std::unique_ptr<Replacement> replacement) {
  Release();
  Opened(fs, Mode::kOutput);
  replacement_ = std::move(replacement);
}

int TextFile::OpenScratch(FileSystem& fs, const std::string& path, mode_t mode,
                          LockFile::Holder* holder) {
  Drop();
  auto scratch = std::make_unique<ScratchFile>(fs);
  if (int err = scratch->Open(path, mode)) {
    *holder = scratch->lock().holder();
    return err;
  }
  scratch_ = std::move(scratch);
  Opened(fs, Mode::kOutput);
  return 0;
}

int TextFile::OpenScratchInput() {
  Release();
  if (!scratch_) return EBADF;
  if (int err = scratch_->OpenForReading()) return err;
  Opened(*fs_, Mode::kInput);
  return 0;
}

int TextFile::DropScratch(bool remove) {
  int err = remove && scratch_ ? scratch_->Remove() : 0;
  Release();
  scratch_.reset();
  return err;
}

int TextFile::ReadAhead(FileSystem& fs) {
  if (mode_ != Mode::kInput || input_fd() < 0 || reader_) return EBADF;
  auto reader = std::make_unique<BackgroundReader>();
  if (int err = reader->Start(fs, input_fd(), kBlock, kHeadroom)) return err;
  reader_ = std::move(reader);
  return 0;
}

int TextFile::StopReadingAhead() {
  if (!reader_) return 0;
  std::size_t ahead = 0;
  for (const BackgroundReader::Block& b : reader_->Stop()) ahead += b.got;
  reader_.reset();
  return ahead > 0 ? fs_->Seek(input_fd(), read_) : 0;
}

std::size_t TextFile::HeldFrom() const {
  return line_.end > line_.begin ? std::min(line_.begin, begin_) : begin_;
}

void TextFile::HeldMoved(std::size_t from, std::size_t to) {
  const auto moved = [&](std::size_t at) { return at - from + to; };
  line_ = line_.end > line_.begin ? Span{moved(line_.begin), moved(line_.end)} : Span{};
  before_ = {};  // replaced when the next line is taken
  begin_ = moved(begin_);
  ctrl_z_ = moved(ctrl_z_);
  end_ = moved(end_);
}

void TextFile::HeldToFront() {
  const std::size_t keep = HeldFrom();
  if (keep == 0) return;
  std::memmove(buf_.data(), buf_.data() + keep, end_ - keep);
  HeldMoved(keep, 0);
}

void TextFile::BlockTaken(std::size_t got) {
  // The first Ctrl-Z, looked for once in each block.
  if (ctrl_z_ == end_) {
    const void* z = std::memchr(buf_.data() + end_, kCtrlZ, got);
    ctrl_z_ = z != nullptr ? static_cast<std::size_t>(static_cast<const char*>(z) - buf_.data())
                           : end_ + got;
  }
  end_ += got;
  read_ += static_cast<off_t>(got);
}

FileResult TextFile::ReadMoreAhead() {
  BackgroundReader::Block b = reader_->Take();
  const std::size_t keep = HeldFrom();
  const std::size_t held = end_ - keep;
  if (b.err == 0 && b.got > 0 && held <= kHeadroom) {
    // The block's buffer becomes the file's, the bytes still held put in
    // front of the block: only they are copied.
    const std::size_t base = kHeadroom - held;
    if (held > 0) std::memcpy(b.buffer.data() + base, buf_.data() + keep, held);
    HeldMoved(keep, base);
    std::swap(buf_, b.buffer);
    reader_->Return(std::move(b.buffer));
  } else {
    // As a read here: the bytes held to the front, the block behind them.
    HeldToFront();
    if (b.err != 0) return FileResult::Failed(b.err);
    if (b.got == 0) {
      at_end_ = true;
      return {FileResult::Kind::kEnd};
    }
    buf_.Reserve(end_ + b.got);
    std::memcpy(buf_.data() + end_, b.buffer.data() + kHeadroom, b.got);
    reader_->Return(std::move(b.buffer));
  }
  BlockTaken(b.got);
  return {};
}

FileResult TextFile::ReadMore() {
  if (at_end_) return {FileResult::Kind::kEnd};
  if (reader_) return ReadMoreAhead();
  // The bytes not yet taken go to the front, with the latest line taken
  // (the line before the next one), and a block is read behind them: the
  // buffer grows only as far as two lines and a block.
  HeldToFront();
  buf_.Reserve(end_ + kBlock);
  std::size_t got = 0;
  if (int err = fs_->Read(input_fd(), buf_.data() + end_, kBlock, &got))
    return FileResult::Failed(err);
  if (got == 0) {
    at_end_ = true;
    return {FileResult::Kind::kEnd};
  }
  BlockTaken(got);
  return {};
}

FileResult TextFile::ReadAnyLine(std::string_view* line) {
  // The line stays in the buffer: bytes [0, scanned) of what it holds are
  // the line's so far.
  std::size_t scanned = 0;
  for (;;) {
    // A Ctrl-Z ends the file: no line goes past it.
    std::string_view text = Buffered();
    const char* end = text.data() + text.size();
    const char* p = FindCrOrLf(text.data() + scanned, buf_.data() + ctrl_z_);
    scanned = static_cast<std::size_t>(p - text.data());
    if (p == end || (*p == '\r' && p + 1 == end)) {
      // The line goes on, or a CR may have its LF in the next block. At the
      // end or after a failed read the line is what there is.
      FileResult more;
      if (p == end && scanned >= bound_) {
        // Past the bound: the start alone stays in the buffer.
        more = PassOverLongLine(scanned);
        scanned = bound_;
      } else {
        more = ReadMore();
      }
      if (more.done()) continue;
      *line = TakeLine(scanned, Buffered().size() - scanned);
      return more.kind == FileResult::Kind::kEnd ? FileResult{} : more;
    }
    if (*p == kCtrlZ) {
      *line = TakeLine(scanned, 0);  // stays: the file ends here
    } else if (*p == '\n') {
      *line = TakeLine(scanned, 1);
    } else {
      *line = TakeLine(scanned, p[1] == '\n' ? 2 : 1);
    }
    return {};
  }
}

FileResult TextFile::PassOverLongLine(std::size_t scanned) {
  if (int err = StopReadingAhead()) return FileResult::Failed(err);
  const std::size_t start_end = begin_ + bound_;
  LineAt line{read_ - static_cast<off_t>(end_ - begin_), scanned,
              buf_.data()[begin_ + scanned - 1]};
  // No Ctrl-Z is buffered (the line would end there): what is read behind
  // the start from now on is looked at in the piece buffer.
  end_ = ctrl_z_ = start_end;
  long_ = line;
  long_pending_ = true;
  piece_.Reserve(kBlock);
  for (;;) {
    std::size_t got = 0;
    if (int err = fs_->Read(input_fd(), piece_.data(), kBlock, &got))
      return FileResult::Failed(err);
    if (got == 0) {
      at_end_ = true;
      return {FileResult::Kind::kEnd};
    }
    read_ += static_cast<off_t>(got);
    const char* p = piece_.data();
    const char* stop = p + got;
    const void* z = std::memchr(p, kCtrlZ, got);
    if (z != nullptr) stop = static_cast<const char*>(z);
    const char* e = FindCrOrLf(p, stop);
    long_.length += static_cast<std::size_t>(e - p);
    if (e > p) long_.last = e[-1];
    if (e == p + got) continue;
    // The line's end (and what follows it) goes behind the start, as if
    // the start were the whole line.
    const auto rest = static_cast<std::size_t>(p + got - e);
    buf_.Reserve(start_end + rest);
    std::memcpy(buf_.data() + start_end, e, rest);
    end_ = start_end + rest;
    const void* later_z = std::memchr(buf_.data() + start_end, kCtrlZ, rest);
    ctrl_z_ = later_z != nullptr
                  ? static_cast<std::size_t>(static_cast<const char*>(later_z) - buf_.data())
                  : end_;
    return {};
  }
}

FileResult TextFile::ReadAt(off_t at, char* buf, std::size_t size) {
  if (int err = StopReadingAhead()) return FileResult::Failed(err);
  const int fd = input_fd();
  if (int err = fs_->Seek(fd, at)) return FileResult::Failed(err);
  std::size_t n = 0;
  int err = 0;
  while (n < size) {
    std::size_t got = 0;
    if ((err = fs_->Read(fd, buf + n, size - n, &got)) != 0 || got == 0) break;
    n += got;
  }
  // Reading goes on from where it stood.
  const int back = fs_->Seek(fd, read_);
  if (err == 0 && n < size) err = EIO;  // the file is shorter than it was
  return FileResult::Of(err != 0 ? err : back);
}

FileResult TextFile::NextPiece(LinePieces& pieces, std::string_view* out) {
  if (pieces.pos < pieces.start.size()) {
    *out = pieces.start.substr(pieces.pos);
    pieces.pos = pieces.start.size();
    return {};
  }
  const std::size_t size = std::min(kBlock, pieces.line.length - pieces.pos);
  *out = {};
  if (size == 0) return {};
  pieces.piece->Reserve(kBlock);
  FileResult r =
      ReadAt(pieces.line.at + static_cast<off_t>(pieces.pos), pieces.piece->data(), size);
  if (!r.done()) return r;
  pieces.pos += size;
  *out = std::string_view(pieces.piece->data(), size);
  return {};
}

FileResult TextFile::SameUpperAsBefore(bool* same) {
  const std::string_view line = View(line_), before = View(before_);
  if (LinesWhole()) {
    *same = SameUpper(line, before);
    return {};
  }
  // Most lines differ in their first or last character.
  *same = false;
  if (!line.empty() && !before.empty()) {
    const auto differ = [](char a, char b) {
      return a != '\0' && b != '\0' && ascii::ToUpper(a) != ascii::ToUpper(b);
    };
    const auto last = [](std::string_view held, const LineAt& at) {
      return held.size() == at.length ? held.back() : at.last;
    };
    if (differ(line[0], before[0]) || differ(last(line, line_at_), last(before, before_at_)))
      return {};
  }
  LinePieces a{line, line_at_, &piece_}, b{before, before_at_, &piece_before_};
  std::string_view x, y;
  bool x_end = false, y_end = false;
  const auto all_zero = [](std::string_view s) {
    return s.find_first_not_of('\0') == std::string_view::npos;
  };
  for (;;) {
    if (x.empty() && !x_end) {
      if (FileResult r = NextPiece(a, &x); !r.done()) return r;
      x_end = x.empty();
    }
    if (y.empty() && !y_end) {
      if (FileResult r = NextPiece(b, &y); !r.done()) return r;
      y_end = y.empty();
    }
    if (x_end && y_end) break;
    // Where one has ended, the other's rest must be code 0 throughout.
    if (x_end || y_end) {
      if (!all_zero(x_end ? y : x)) return {};
      (x_end ? y : x) = {};
      continue;
    }
    if (!TakeSameUpper(x, y)) return {};
  }
  *same = true;
  return {};
}

TextFile::CopyResult TextFile::PutLineInto(TextFile& to) {
  CopyResult result;
  LinePieces pieces{View(line_), line_at_, &piece_};
  for (;;) {
    std::string_view piece;
    if (!(result.result = NextPiece(pieces, &piece)).done() || piece.empty()) return result;
    if (!(result.result = to.Put(piece)).done()) {
      result.writing = true;
      return result;
    }
  }
}

FileResult TextFile::LineBytes(std::size_t from, std::size_t size, std::string* out) {
  out->clear();
  LinePieces pieces{View(line_), line_at_, &piece_};
  std::size_t at = 0;
  while (out->size() < size) {
    std::string_view piece;
    if (FileResult r = NextPiece(pieces, &piece); !r.done()) return r;
    if (piece.empty()) break;
    if (at + piece.size() > from) {
      const std::size_t skip = from > at ? from - at : 0;
      out->append(piece.substr(skip, size - out->size()));
    }
    at += piece.size();
  }
  return {};
}

FileResult TextFile::LineHead(std::size_t n, std::string* out) {
  out->clear();
  LinePieces pieces{View(line_), line_at_, &piece_};
  while (out->size() < n) {
    std::string_view piece;
    if (FileResult r = NextPiece(pieces, &piece); !r.done()) return r;
    if (piece.empty()) break;
    for (char c : piece) {
      if (c == '\0') continue;
      out->push_back(c);
      if (out->size() == n) break;
    }
  }
  return {};
}

bool TextFile::AtEndAfterReading(FileResult* result) {
  FileResult more = ReadMore();
  if (more.kind == FileResult::Kind::kFailed) *result = more;
  return !more.done() || buf_.data()[begin_] == kCtrlZ;
}

TextFile::CopyResult TextFile::CopyTo(TextFile& to, const std::function<void()>& each_chunk,
                                      const ByteTally* holds) {
  CopyResult result;
  if (int err = StopReadingAhead()) {
    result.result = FileResult::Failed(err);
    return result;
  }
  // What `to` was given before goes out first, so that the file is
  // written in order, and is tallied as it goes; the bytes copied are
  // tallied as `holds` says, whichever way they go.
  if (!(result.result = to.FlushOutput()).done()) {
    result.writing = true;
    return result;
  }
  ByteTally* const tally = std::exchange(to.written_tally_, nullptr);
  result = [&] {
    CopyResult r;
    // What is buffered already goes through the buffer.
    if (!Buffered().empty() && !PutBuffered(to, &r)) return r;
    if (CopyInKernel(to, each_chunk, &r)) return r;
    for (;;) {
      if (each_chunk) each_chunk();
      ForgetLines();
      FileResult more = ReadMore();
      if (more.kind == FileResult::Kind::kEnd) return r;
      if (!more.done()) {
        r.result = more;
        return r;
      }
      if (!PutBuffered(to, &r)) return r;
    }
  }();
  // What the copy left in `to`'s buffer goes out too, untallied: it is
  // among the bytes `holds` counts.
  if (result.result.done() && !(result.result = to.FlushOutput()).done()) result.writing = true;
  to.written_tally_ = tally;
  if (tally != nullptr && holds != nullptr && result.result.done()) tally->Append(*holds);
  return result;
}

bool TextFile::PutBuffered(TextFile& to, CopyResult* result) {
  std::string_view block = Buffered();
  begin_ = ctrl_z_ = end_;
  if ((result->result = to.Put(block)).done()) return true;
  result->writing = true;
  return false;
}

void TextFile::ForgetLines() {
  begin_ = end_ = ctrl_z_ = 0;
  line_ = before_ = {};
  line_at_ = before_at_ = {};
  long_pending_ = false;
}

bool TextFile::CopyInKernel(TextFile& to, const std::function<void()>& each_chunk,
                            CopyResult* result) {
  if (at_end_ || input_fd() < 0 || to.output_fd() < 0) return false;
  ForgetLines();
  // The bytes go behind what `to` holds, its buffer written out before.
  if (!(result->result = to.FlushOutput()).done()) {
    result->writing = true;
    return true;
  }
  // The files' own offsets stay where they are until the end: a copy that
  // goes nowhere leaves both as they were, for the buffer to carry on from.
  off_t in_at = read_;
  off_t out_at = to.written_;
  for (;;) {
    if (each_chunk) each_chunk();
    std::size_t n = 0;
    // Refused or failed: the rest goes through the buffer, where a failure
    // says which side it is. Nothing copied is no proof of the end either
    // (some file systems copy nothing at all): the buffer's read tells.
    if (fs_->CopyRange(input_fd(), in_at, to.output_fd(), out_at, kCopyChunk, &n) != 0 || n == 0)
      break;
    in_at += static_cast<off_t>(n);
    out_at += static_cast<off_t>(n);
  }
  if (in_at != read_) {
    // The files' offsets to where the copy left them.
    read_ = in_at;
    to.written_ = out_at;
    if (int err = fs_->Seek(input_fd(), in_at)) {
      result->result = FileResult::Failed(err);
      return true;
    }
    if (int err = to.fs_->Seek(to.output_fd(), out_at)) {
      result->result = FileResult::Failed(err);
      result->writing = true;
      return true;
    }
  }
  return false;
}

int TextFile::TallyWhole(ByteTally* tally) {
  if (mode_ == Mode::kClosed || fs_ == nullptr) return EBADF;
  if (int err = StopReadingAhead()) return err;
  const bool output = mode_ == Mode::kOutput;
  if (output) {
    FileResult r = FlushOutput();
    if (r.kind == FileResult::Kind::kNoRoom) return ENOSPC;
    if (!r.done()) return r.err;
  }
  const int fd = output ? output_fd() : input_fd();
  if (fd < 0) return EBADF;
  ByteBuffer buf;
  buf.Reserve(kBlock);
  int fresh = -1;
  int err = OpenAgain(*fs_, fd, &fresh);
  if (err == 0) {
    err = TallyToEnd(*fs_, fresh, buf.data(), kBlock, tally);
    fs_->Close(fresh);
    return err;
  }
  if (err != ENOENT) return err;
  // No /proc: through the file's own descriptor, which is put back where it
  // stood.
  const off_t at = output ? written_ : read_;
  if ((err = fs_->Seek(fd, 0))) return err;
  err = TallyToEnd(*fs_, fd, buf.data(), kBlock, tally);
  const int back = fs_->Seek(fd, at);
  return err ? err : back;
}

FileResult TextFile::ThroughResult() const {
  const BackgroundWriter::Failure* failure = through_ ? through_->failure() : nullptr;
  if (failure == nullptr) return {};
  if (failure->nothing_taken) return {FileResult::Kind::kNoRoom};
  return FileResult::Failed(failure->err);
}

FileResult TextFile::WriteOut(std::string_view bytes) {
  if (through_ != nullptr) {
    if (FileResult r = ThroughResult(); !r.done()) return r;
    if (bytes.empty()) return {};
    if (written_tally_) written_tally_->Add(bytes);
    through_->Write(bytes);
    written_ += static_cast<off_t>(bytes.size());
    return {};
  }
  while (!bytes.empty()) {
    std::size_t put = 0;
    if (int err = fs_->Write(output_fd(), bytes.data(), bytes.size(), &put))
      return FileResult::Failed(err);
    if (put == 0) return {FileResult::Kind::kNoRoom};
    if (written_tally_) written_tally_->Add(bytes.substr(0, put));
    written_ += static_cast<off_t>(put);
    bytes.remove_prefix(put);
  }
  return {};
}

FileResult TextFile::FlushOutput() {
  std::size_t n = end_;
  end_ = 0;  // written or, after a failure, dropped
  return n == 0 ? FileResult{} : WriteOut(std::string_view(buf_.data(), n));
}

FileResult TextFile::PutAndWrite(std::string_view text) {
  if (buf_.capacity() == 0) {
    buf_.Reserve(kBlock);
    return Put(text);
  }
  std::size_t room = buf_.capacity() - end_;
  // The buffer filled up: out with it, and with text as well when that
  // would fill it again.
  std::memcpy(buf_.data() + end_, text.data(), room);
  end_ += room;
  text.remove_prefix(room);
  if (FileResult r = FlushOutput(); !r.done()) return r;
  if (text.size() >= buf_.capacity()) return WriteOut(text);
  std::memcpy(buf_.data(), text.data(), text.size());
  end_ = text.size();
  return {};
}

TextFile::Closing TextFile::Close() {
  Closing closing;
  if (mode_ == Mode::kOutput) closing.write = FlushOutput();
  if (through_ != nullptr) {
    // Every write made, or the first that failed met here.
    through_->Drain();
    if (closing.write.done()) closing.write = ThroughResult();
    through_ = nullptr;
  }
  if (replacement_) {
    if (closing.write.done() && (closing.err = replacement_->Commit()))
      closing.step = replacement_->failed_step();
  } else if (fd_ >= 0) {
    closing.err = fs_->Close(fd_);
    fd_ = -1;
  }
  Release();
  return closing;
}

void TextFile::Release() {
  if (mode_ == Mode::kOutput && !replacement_ && output_fd() >= 0) FlushOutput();
  // No write of the writer's, nor read of the reader's, may come after the
  // descriptor's close.
  if (through_ != nullptr) through_->Drain();
  reader_.reset();
  if (fs_ != nullptr && fd_ >= 0) fs_->Close(fd_);
  fd_ = -1;
  replacement_.reset();
  mode_ = Mode::kClosed;
  buf_.Free();
  begin_ = end_ = ctrl_z_ = 0;
  line_ = before_ = {};
  line_at_ = before_at_ = {};
  long_pending_ = false;
  piece_.Free();
  piece_before_.Free();
  at_end_ = false;
  read_ = written_ = 0;
  written_tally_ = nullptr;
  through_ = nullptr;
}

}  // namespace vorlindex::dosfs
