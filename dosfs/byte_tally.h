// A count and a checksum of a stream of bytes, the same however the stream
// is cut into pieces: what was written to a file is tallied line by line,
// what is read back block by block. The checksum is Fletcher's, over 64
// bits: the sum of the bytes and the sum of those sums, so that a changed,
// lost or moved byte shows.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    // Rows of 16 bytes at a time, up to kSseRows in a run. Over the run's k
    // bytes the sum of sums grows by k times the sum so far, plus each byte
    // as many times as bytes follow it, itself included: 16 times (rows
    // left, this one included) for its row, less its place in the row. The
    // first part is a sum of running row sums (each row's bytes summed by
    // one instruction), the second the sum of each column's bytes weighted
    // by its place, the columns summed in 16-bit lanes.
    while (n >= 16) {
      const std::size_t rows = n / 16 < kSseRows ? n / 16 : kSseRows;
      const __m128i zero = _mm_setzero_si128();
      __m128i running = zero, sum_of_running = zero, columns_lo = zero, columns_hi = zero;
      for (std::size_t row = 0; row < rows; ++row, p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        running = _mm_add_epi64(running, _mm_sad_epu8(v, zero));
        sum_of_running = _mm_add_epi64(sum_of_running, running);
        columns_lo = _mm_add_epi16(columns_lo, _mm_unpacklo_epi8(v, zero));
        columns_hi = _mm_add_epi16(columns_hi, _mm_unpackhi_epi8(v, zero));
      }
      uint64_t halves[2], runs[2];
      uint16_t columns[16];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), running);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(runs), sum_of_running);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(columns), columns_lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + 8), columns_hi);
      uint64_t places = 0;
      for (std::size_t j = 1; j < 16; ++j) places += j * uint64_t{columns[j]};
      const std::size_t k = rows * 16;
      sums_ += k * sum_ + 16 * (runs[0] + runs[1]) - places;
      sum_ += halves[0] + halves[1];
      n -= k;
    }
#else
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
#endif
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
  uint64_t count() const {
    return count_;
  }

  bool operator==(const ByteTally&) const = default;

 private:
  static constexpr std::size_t kLanes = 16;
  // So many rows keep a column's sum within 16 bits: 256 times 255.
  static constexpr std::size_t kSseRows = 256;
  // So many rows keep q within 32 bits: 255 times 4096 * 4097 / 2.
  static constexpr std::size_t kMaxRows = 4096;

  uint64_t count_ = 0;
  uint64_t sum_ = 0;   // of the bytes
  uint64_t sums_ = 0;  // of sum_ after each byte
};

}  // namespace vorlindex::dosfs
