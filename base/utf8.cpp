#include "base/utf8.h"

#include <cstdint>

namespace vorlindex {

Utf8Char DecodeUtf8(std::string_view bytes, bool final) {
  auto byte = [&bytes](std::size_t i) { return static_cast<uint8_t>(bytes[i]); };
  uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return {1, std::nullopt};  // a stray continuation byte or no lead byte at all
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {final ? i : 0, std::nullopt};
    uint8_t low = 0x80, high = 0xBF;  // overlong forms and surrogates excluded
    if (i == 1 && lead == 0xE0) low = 0xA0;
    if (i == 1 && lead == 0xED) high = 0x9F;
    if (i == 1 && lead == 0xF0) low = 0x90;
    if (i == 1 && lead == 0xF4) high = 0x8F;
    if (byte(i) < low || byte(i) > high) return {i, std::nullopt};  // malformed up to here
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  return {length, code_point};
}

}  // namespace vorlindex
