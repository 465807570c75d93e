// Eight bytes at a time: a 64-bit word loaded from memory, with masks that
// flag the bytes holding a value, found without a branch per byte. Where
// words are stored least significant byte first, the flag of the first such
// byte in memory is exact (flags above it may be false), which is all a
// search needs; elsewhere kWordsWork is false and callers go byte by byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vorlindex::byte_words {

inline constexpr bool kWordsWork = std::endian::native == std::endian::little;
inline constexpr uint64_t kOnes = 0x0101010101010101u;
inline constexpr uint64_t kHighs = 0x8080808080808080u;

inline uint64_t Load(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

inline void Store(char* p, uint64_t w) {
  std::memcpy(p, &w, sizeof w);
}

// The high bit of every zero byte of w (and perhaps of bytes after the first).
inline uint64_t ZeroBytes(uint64_t w) {
  return (w - kOnes) & ~w & kHighs;
}

// The same for the bytes of w that hold `value`.
inline uint64_t BytesEqual(uint64_t w, uint8_t value) {
  return ZeroBytes(w ^ (kOnes * value));
}

// The position in memory of the first flagged byte (mask not 0).
inline int FirstFlagged(uint64_t mask) {
  return std::countr_zero(mask) / 8;
}

}  // namespace vorlindex::byte_words
