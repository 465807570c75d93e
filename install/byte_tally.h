// A count and a checksum of a stream of bytes, the same however the stream
// is cut into pieces: what was written to a file is tallied line by line,
// what is read back block by block. The checksum is Fletcher's, over 64
// bits: the sum of the bytes and the sum of those sums, so that a changed,
// lost or moved byte shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorlindex::install {

class ByteTally {
 public:
  void Add(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    count_ += n;
    // Eight bytes at a time: the running sum goes into the sum of sums
    // once for each of them, and each byte as many times as bytes follow
    // it in the eight, itself included.
    for (; n >= 8; n -= 8, p += 8) {
      uint64_t sum = 0, weighted = 0;
      for (int i = 0; i < 8; ++i) {
        sum += p[i];
        weighted += static_cast<uint64_t>(8 - i) * p[i];
      }
      sums_ += 8 * sum_ + weighted;
      sum_ += sum;
    }
    for (; n > 0; --n, ++p) {
      sum_ += *p;
      sums_ += sum_;
    }
  }
  uint64_t count() const { return count_; }

  bool operator==(const ByteTally&) const = default;

 private:
  uint64_t count_ = 0;
  uint64_t sum_ = 0;   // of the bytes
  uint64_t sums_ = 0;  // of sum_ after each byte
};

}  // namespace vorlindex::install
