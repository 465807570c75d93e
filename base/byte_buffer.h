// A growable block of bytes taken from the system page by page. Growing it
// moves no bytes (the pages are remapped), and only the pages written to
// take up memory, so a buffer that one very long line made large costs that
// line once, not the sum of every size it went through.
#pragma once

#include <cstddef>

namespace vorlindex {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer() { Free(); }
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }

  // Room for at least `size` bytes, the content kept; grows at least
  // twofold. Throws std::bad_alloc when the memory cannot be had.
  void Reserve(std::size_t size);
  // Gives the pages back.
  void Free();

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace vorlindex
