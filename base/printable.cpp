#include "base/printable.h"

#include <cstdint>

#include "base/utf8.h"

namespace vorlindex {

namespace {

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
