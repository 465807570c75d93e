// The key decoder over any bytes, read in any pieces, with the terminal going
// quiet (the Esc timeout) after any of them.
//
// What must hold: the keys are the same as when each stretch between two
// quiet moments comes in one read; once quiet, nothing is held; no key is
// made up and none is lost beyond what a key sequence or Alt+letter takes:
// each Esc can take at most the 16 bytes after it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/key_decoder.h"

namespace {

using vorlindex::console::KeyDecoder;

// A property that does not hold is a finding: said, then a crash for the
// fuzzer to keep the input.
#define Require(holds) \
  ((holds) ? (void)0 : (std::fprintf(stderr, "does not hold: %s\n", #holds), std::abort()))

std::vector<uint8_t> Drain(KeyDecoder& decoder) {
  std::vector<uint8_t> keys;
  while (auto key = decoder.Pop()) keys.push_back(*key);
  return keys;
}

// A stretch of reads, then the timeout.
struct Stretch {
  std::vector<std::string> reads;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<Stretch> stretches(1);
  while (in.remaining_bytes() > 0) {
    std::string read = in.ConsumeRandomLengthString(32);
    if (read.empty()) read = in.ConsumeBytesAsString(1);
    stretches.back().reads.push_back(read);
    if (in.ConsumeBool()) stretches.emplace_back();
  }

  KeyDecoder whole, pieces;
  std::string all;
  for (const Stretch& stretch : stretches) {
    std::string joined;
    for (const std::string& read : stretch.reads) {
      pieces.Feed(read);
      joined += read;
    }
    whole.Feed(joined);
    whole.Timeout();
    pieces.Timeout();
    Require(!whole.Holding() && !pieces.Holding());
    all += joined;
  }
  const std::vector<uint8_t> keys = Drain(whole);
  Require(Drain(pieces) == keys);

  // Keys below 128 and extended keys come from bytes below 128, one or more
  // each; keys of 128 and up from UTF-8 characters, one lead byte each.
  std::size_t ascii_bytes = 0, escapes = 0, lead_bytes = 0;
  for (char c : all) {
    auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) ++ascii_bytes;
    if (byte == 0x1B) ++escapes;
    if (byte >= 0xC2 && byte <= 0xF4) ++lead_bytes;
  }
  std::size_t ascii_keys = 0, high_keys = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0) {
      Require(i + 1 < keys.size());  // an extended key has its second code
      ++i;
      ++ascii_keys;
    } else if (keys[i] < 0x80) {
      ++ascii_keys;
    } else {
      ++high_keys;
    }
  }
  Require(ascii_keys <= ascii_bytes);
  Require(ascii_bytes - ascii_keys <= 16 * escapes);
  Require(high_keys <= lead_bytes);
  return 0;
}
