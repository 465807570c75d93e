#include "install/text_file.h"

#include <algorithm>
#include <cstring>

namespace vorlindex::install {

int TextFile::ReadMore() {
  if (at_end_) return kEnd;
  // The bytes not yet taken go to the front, with the latest line taken
  // (the line before the next one), and a block is read behind them: the
  // buffer grows only as far as two lines and a block.
  const std::size_t keep = line_.end > line_.begin ? std::min(line_.begin, begin_) : begin_;
  if (keep > 0) {
    std::memmove(buf_.data(), buf_.data() + keep, end_ - keep);
    end_ -= keep;
    begin_ -= keep;
    line_ = line_.end > line_.begin ? Span{line_.begin - keep, line_.end - keep} : Span{};
    before_ = {};  // replaced when the next line is taken
  }
  buf_.Reserve(end_ + kBlock);
  std::size_t got = 0;
  if (int err = fs_->Read(input_fd(), buf_.data() + end_, kBlock, &got)) return err;
  if (got == 0) {
    at_end_ = true;
    return kEnd;
  }
  end_ += got;
  return 0;
}

int TextFile::WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t put = 0;
    if (int err = fs_->Write(output_fd(), bytes.data(), bytes.size(), &put)) return err;
    if (put == 0) return kNoRoom;
    bytes.remove_prefix(put);
  }
  return 0;
}

int TextFile::FlushOutput() {
  std::size_t n = end_;
  end_ = 0;  // written or, after a failure, dropped
  return n == 0 ? 0 : WriteOut(std::string_view(buf_.data(), n));
}

int TextFile::PutAndWrite(std::string_view text) {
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
  if (int err = FlushOutput()) return err;
  if (text.size() >= buf_.capacity()) return WriteOut(text);
  std::memcpy(buf_.data(), text.data(), text.size());
  end_ = text.size();
  return 0;
}

void TextFile::Release() {
  if (mode_ == Mode::kOutput && !replacement_ && output_fd() >= 0) FlushOutput();
  if (fs_ != nullptr && fd_ >= 0) fs_->Close(fd_);
  fd_ = -1;
  replacement_.reset();
  mode_ = Mode::kClosed;
  buf_.Free();
  begin_ = end_ = 0;
  line_ = before_ = {};
  at_end_ = false;
}

}  // namespace vorlindex::install
