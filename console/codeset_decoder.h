// The character set the keyboard's bytes are in. A typed character whose
// first byte is 128 or more is decoded into its code point, which the key
// decoder turns into a code page 437 byte (or drops, when code page 437
// lacks it). Bytes below 128 are ASCII in every character set used here and
// never reach a decoder.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace vorlindex::console {

class CodesetDecoder {
 public:
  struct Result {
    // The bytes the character took; 0 when it is incomplete and more bytes
    // may complete it (never when `final`).
    std::size_t used = 0;
    // Nothing when the bytes are dropped (malformed, or not a character).
    std::optional<char32_t> code_point;
  };

  virtual ~CodesetDecoder() = default;
  // Decodes the character at the front of `bytes`, whose first byte is 128
  // or more. `final`: no more bytes will come for it.
  virtual Result Decode(std::string_view bytes, bool final) = 0;
};

// UTF-8: well-formed sequences only (no overlong forms or surrogates).
class Utf8Decoder final : public CodesetDecoder {
 public:
  Result Decode(std::string_view bytes, bool final) override;
  // One shared instance (the decoder has no state).
  static Utf8Decoder& Instance();
};

// The C locale's, which names no character set beyond ASCII: what forms
// UTF-8 is taken as UTF-8 (the terminal most likely sends it, the locale
// merely being unset), any other byte as ISO-8859-1 (an 8-bit terminal's
// Latin-1). A byte that may begin UTF-8 waits for its next one; if none
// comes, it is Latin-1.
class AsciiLocaleDecoder final : public CodesetDecoder {
 public:
  Result Decode(std::string_view bytes, bool final) override;
};

// Any character set iconv knows, by its name (as nl_langinfo(CODESET) gives
// it).
class IconvDecoder final : public CodesetDecoder {
 public:
  // Nothing when iconv does not know the character set.
  static std::unique_ptr<IconvDecoder> Open(const char* codeset);
  ~IconvDecoder() override;
  IconvDecoder(const IconvDecoder&) = delete;
  IconvDecoder& operator=(const IconvDecoder&) = delete;

  Result Decode(std::string_view bytes, bool final) override;

 private:
  explicit IconvDecoder(iconv_t cd) : cd_(cd) {}
  iconv_t cd_;
};

// Whether a character set name (nl_langinfo(CODESET)) is UTF-8.
bool IsUtf8(std::string_view codeset);
// Whether it is plain ASCII, as in the C and POSIX locales.
bool IsAscii(std::string_view codeset);

// The decoder for a character set: UTF-8's, the C locale's for ASCII, else
// iconv's; the C locale's too when iconv does not know the set.
std::unique_ptr<CodesetDecoder> DecoderForCodeset(const char* codeset);

}  // namespace vorlindex::console
