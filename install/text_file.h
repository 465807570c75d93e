// A DOS text file variable: the name it was given and, while open, the host
// descriptor with its buffer, or the replacement its output goes to. A
// replacement taken in advance (its lock held) and a scratch file stay with
// the name while the file is closed and opened again.
// DosFiles opens, reads, writes and closes it; the pending I/O result lives
// there.
//
// Both directions are buffered. Input is read in blocks of kBlock bytes; the
// buffer grows only to hold a line (and the line before it) longer than
// itself. Output is gathered into a buffer of kBlock bytes and written when
// it is full and when the file is closed; text longer than the buffer goes
// out directly.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/byte_buffer.h"
#include "install/file_system.h"
#include "install/replacement.h"
#include "install/scratch_file.h"

namespace vorlindex::install {

// Whether a symbolic link at the file's name may be opened through.
enum class Links { kFollow, kRefuse };

class TextFile {
 public:
  static constexpr std::size_t kBlock = 64 * 1024;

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

  // Open for reading on fd. With fd < 0 nothing was opened on the host
  // (the name is not a regular file) and every read is refused.
  void OpenInput(FileSystem& fs, int fd) {
    Release();
    fs_ = &fs;
    fd_ = fd;
    mode_ = Mode::kInput;
  }
  bool refused() const { return mode_ == Mode::kInput && input_fd() < 0; }
  // Open for writing on fd, or into a replacement under way.
  void OpenOutput(FileSystem& fs, int fd) {
    Release();
    fs_ = &fs;
    fd_ = fd;
    mode_ = Mode::kOutput;
  }
  void OpenReplacement(FileSystem& fs, std::unique_ptr<Replacement> replacement) {
    Release();
    fs_ = &fs;
    replacement_ = std::move(replacement);
    mode_ = Mode::kOutput;
  }
  // A replacement begun ahead of its output, its lock held meanwhile.
  void Reserve(std::unique_ptr<Replacement> replacement) { reserved_ = std::move(replacement); }
  std::unique_ptr<Replacement> TakeReservation() { return std::move(reserved_); }
  // The scratch file of the name, kept while the file is closed.
  void AttachScratch(FileSystem& fs, std::unique_ptr<ScratchFile> scratch) {
    Drop();
    fs_ = &fs;
    scratch_ = std::move(scratch);
    mode_ = Mode::kOutput;
  }
  ScratchFile* scratch() { return scratch_.get(); }
  // The scratch file opened again, for reading from where its read
  // descriptor stands.
  void OpenScratchInput() {
    Release();
    mode_ = Mode::kInput;
  }
  // The scratch file gone with the name: closed, and left on the disk.
  void DropScratch() {
    Release();
    scratch_.reset();
  }
  // Where output goes.
  int output_fd() const {
    return replacement_ ? replacement_->fd() : scratch_ ? scratch_->fd() : fd_;
  }
  int input_fd() const { return scratch_ ? scratch_->read_fd() : fd_; }
  // The replacement under way, if the file is one.
  Replacement* replacement() { return replacement_.get(); }

  // Input. The bytes read and not yet taken; valid until the next ReadMore().
  std::string_view Buffered() const {
    return std::string_view(buf_.data() + begin_, end_ - begin_);
  }
  void Consume(std::size_t n) { begin_ += n; }
  // Takes the first `length` buffered bytes as a line and `ending` more as
  // its line end; returns the line. It stays in the buffer, as does the
  // line taken before it, until the line after the next one is taken.
  std::string_view TakeLine(std::size_t length, std::size_t ending) {
    before_ = line_;
    line_ = {begin_, begin_ + length};
    begin_ += length + ending;
    return View(line_);
  }
  // The line taken before the latest one (empty while there is none).
  std::string_view LineBefore() const { return View(before_); }
  // Reads what the file has next behind the buffered bytes, which stay (at
  // another address), the latest line taken with them. Returns 0 when bytes
  // came, kEnd at the physical end, or the host errno value of a failed
  // read. Throws std::bad_alloc when a line does not fit into memory.
  static constexpr int kEnd = -1;
  int ReadMore();

  // Output. Takes text in; writes the buffer out when it is full. Returns 0,
  // the host errno value of a failed write or kNoRoom when the disk took
  // nothing. After a failure what was not written is dropped.
  static constexpr int kNoRoom = -2;
  int Put(std::string_view text) {
    if (text.size() >= buf_.capacity() - end_) return PutAndWrite(text);
    std::memcpy(buf_.data() + end_, text.data(), text.size());
    end_ += text.size();
    return 0;
  }
  // Writes out what the buffer holds; returns as Put() does.
  int FlushOutput();

  // Closed again; returns the plain descriptor (or -1) for the caller to
  // close with its error reported. A replacement not committed is rolled
  // back.
  int Detach() {
    int fd = fd_;
    fd_ = -1;
    Release();
    return fd;
  }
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
  std::string_view View(Span span) const {
    return std::string_view(buf_.data() + span.begin, span.end - span.begin);
  }
  // Put() for text that fills the buffer.
  int PutAndWrite(std::string_view text);
  // One run of writes for all of bytes.
  int WriteOut(std::string_view bytes);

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
  Span line_, before_;
  bool at_end_ = false;  // the host reported the physical end
};

}  // namespace vorlindex::install
