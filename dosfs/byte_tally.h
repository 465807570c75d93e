// A count and a checksum of a stream of bytes, the same however the stream
// is cut into pieces: what was written to a file is tallied line by line,
// what is read back block by block. The checksum is Fletcher's, over 64
// bits: the sum of the bytes and the sum of those sums, so that a changed,
// lost or moved byte shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorlindex::dosfs {

class ByteTally {
 public:
  void Add(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    count_ += n;
    // Rows of kLanes bytes at a time, which the compiler turns into vector
    // adds: each lane keeps the running sum of its column (r) and the sum
    // of those sums after each row (q). Over k bytes the sum of sums then
    // grows by k times the sum so far, plus each byte as many times as
    // bytes follow it, itself included: kLanes times the q's, less each
    // lane's r as often as its place in the row.
    while (n >= kLanes) {
      const std::size_t rows = n / kLanes < kMaxRows ? n / kLanes : kMaxRows;
      uint32_t r[kLanes] = {}, q[kLanes] = {};
      for (std::size_t row = 0; row < rows; ++row, p += kLanes) {
        for (std::size_t j = 0; j < kLanes; ++j) {
          r[j] += p[j];
          q[j] += r[j];
        }
      }
      uint64_t sum = 0, weighted = 0;
      for (std::size_t j = 0; j < kLanes; ++j) {
        sum += r[j];
        weighted += kLanes * uint64_t{q[j]} - j * uint64_t{r[j]};
      }
      const std::size_t k = rows * kLanes;
      sums_ += k * sum_ + weighted;
      sum_ += sum;
      n -= k;
    }
    for (; n > 0; --n, ++p) {
      sum_ += *p;
      sums_ += sum_;
    }
  }
  // The tally of this stream followed by `later`'s: each byte of `later`
  // adds this stream's sum once more to the sum of sums.
  void Append(const ByteTally& later) {
    sums_ += later.sums_ + later.count_ * sum_;
    sum_ += later.sum_;
    count_ += later.count_;
  }
  uint64_t count() const { return count_; }

  bool operator==(const ByteTally&) const = default;

 private:
  static constexpr std::size_t kLanes = 16;
  // So many rows keep q within 32 bits: 255 times 4096 * 4097 / 2.
  static constexpr std::size_t kMaxRows = 4096;

  uint64_t count_ = 0;
  uint64_t sum_ = 0;   // of the bytes
  uint64_t sums_ = 0;  // of sum_ after each byte
};

}  // namespace vorlindex::dosfs
