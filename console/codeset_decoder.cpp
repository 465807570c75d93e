#include "console/codeset_decoder.h"

#include <cerrno>
#include <string>

#include "base/ascii.h"
#include "base/utf8.h"

namespace vorlindex::console {

namespace {

// Upper case, '-' and '_' left out: "utf-8", "UTF8" and "UTF-8" alike.
std::string Normalised(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    out.push_back(ascii::ToUpper(c));
  }
  return out;
}

}  // namespace

CodesetDecoder::Result Utf8Decoder::Decode(std::string_view bytes, bool final) {
  Utf8Char c = DecodeUtf8(bytes, final);
  return {c.used, c.code_point};
}

Utf8Decoder& Utf8Decoder::Instance() {
  static Utf8Decoder decoder;
  return decoder;
}

CodesetDecoder::Result AsciiLocaleDecoder::Decode(std::string_view bytes, bool final) {
  Result utf8 = Utf8Decoder::Instance().Decode(bytes, final);
  if (utf8.code_point || utf8.used == 0) return utf8;
  // Not UTF-8 (or cut short): the first byte alone, as Latin-1.
  return {1, static_cast<char32_t>(static_cast<uint8_t>(bytes[0]))};
}

std::unique_ptr<IconvDecoder> IconvDecoder::Open(const char* codeset) {
  iconv_t cd = iconv_open("UTF-32LE", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::unique_ptr<IconvDecoder>(new IconvDecoder(cd));
}

IconvDecoder::~IconvDecoder() {
  iconv_close(cd_);
}

CodesetDecoder::Result IconvDecoder::Decode(std::string_view bytes, bool final) {
  // Room for one code point only: iconv stops after the first character.
  unsigned char out[4];
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* out_ptr = reinterpret_cast<char*>(out);
  std::size_t out_left = sizeof out;
  std::size_t r = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
  int err = r == static_cast<std::size_t>(-1) ? errno : 0;
  std::size_t used = bytes.size() - in_left;
  if (out_left == 0) {
    char32_t code_point =
        out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
    return {used, code_point};
  }
  // Nothing came out: a shift state may be half-way; start afresh.
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  if (err == EINVAL && !final) return {0, std::nullopt};  // incomplete: wait for more
  if (err == EINVAL) return {bytes.size(), std::nullopt};
  return {used > 0 ? used : 1, std::nullopt};  // invalid, or no character at all
}

bool IsUtf8(std::string_view codeset) {
  return Normalised(codeset) == "UTF8";
}

bool IsAscii(std::string_view codeset) {
  std::string name = Normalised(codeset);
  return name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII" || name == "646";
}

std::unique_ptr<CodesetDecoder> DecoderForCodeset(const char* codeset) {
  if (IsUtf8(codeset)) return std::make_unique<Utf8Decoder>();
  if (!IsAscii(codeset))
    if (std::unique_ptr<IconvDecoder> decoder = IconvDecoder::Open(codeset)) return decoder;
  return std::make_unique<AsciiLocaleDecoder>();
}

}  // namespace vorlindex::console
