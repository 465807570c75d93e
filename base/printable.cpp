#include "base/printable.h"

#include <cstdint>

namespace vorlindex {

namespace {

// The length of the well-formed UTF-8 character at the front of s, or 0 when
// it does not start with one (overlong forms and surrogates are not).
std::size_t Utf8Length(std::string_view s) {
  auto byte = [&s](std::size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t lead = byte(0);
  std::size_t length;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  else
    return 0;
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    uint8_t low = 0x80, high = 0xBF;
    if (i == 1 && lead == 0xE0) low = 0xA0;
    if (i == 1 && lead == 0xED) high = 0x9F;
    if (i == 1 && lead == 0xF0) low = 0x90;
    if (i == 1 && lead == 0xF4) high = 0x8F;
    if (byte(i) < low || byte(i) > high) return 0;
  }
  return length;
}

void AppendEscaped(std::string& out, uint8_t byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    uint8_t byte = static_cast<uint8_t>(text[0]);
    std::size_t length = 1;
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[0];
    } else if (byte < 0x80) {
      AppendEscaped(out, byte);  // a C0 control or DEL
    } else if ((length = Utf8Length(text)) == 0) {
      length = 1;
      AppendEscaped(out, byte);  // no UTF-8
    } else if (byte == 0xC2 && static_cast<uint8_t>(text[1]) < 0xA0) {
      AppendEscaped(out, byte);  // a C1 control, U+0080 to U+009F
      AppendEscaped(out, static_cast<uint8_t>(text[1]));
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace vorlindex
