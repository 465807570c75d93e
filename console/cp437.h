// Code page 437: the byte a cell holds and the character a terminal shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorlindex::console::cp437 {

// The glyph of a byte as a Unicode code point. Every byte has one: 0 is a
// blank, 1-31 and 127 are the symbols the PC draws for them (never control
// characters), 219 is the full block U+2588, 255 the no-break space.
char32_t ToUnicode(uint8_t byte);

// The byte for a typed character: ASCII as itself, otherwise the byte of
// 128-255 whose glyph it is; nothing when code page 437 lacks it.
std::optional<uint8_t> FromUnicode(char32_t code_point);

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, char32_t code_point);

// Appends the UTF-8 encoding of a byte's glyph.
void AppendGlyph(std::string& out, uint8_t byte);

// How glyphs are sent to a terminal: as UTF-8; as plain ASCII stand-ins; or
// in an 8-bit character set (ISO-8859-1, KOI8-R, ...), each glyph the set
// has as its byte there and the ASCII stand-in for the rest. Cheap to copy:
// the tables live as long as the program.
class GlyphSet {
 public:
  static const GlyphSet kUtf8;
  static const GlyphSet kAscii;

  // The glyphs of a terminal whose character set is `codeset`, named as
  // nl_langinfo(CODESET) names it: UTF-8's for UTF-8; else each glyph that
  // iconv finds as one printable byte of the set (never a control, C1 ones
  // included), the ASCII stand-in for the others; kAscii when that is all
  // there is (ASCII itself, a multibyte set, a set iconv does not know).
  static GlyphSet ForCodeset(const char* codeset);

  bool IsUtf8() const { return kind_ == Kind::kUtf8; }
  // The byte that shows a glyph, outside UTF-8.
  char Byte(uint8_t byte) const;

  bool operator==(const GlyphSet&) const = default;

 private:
  enum class Kind { kUtf8, kAscii, kEightBit };
  constexpr GlyphSet(Kind kind, const char* table) : kind_(kind), table_(table) {}

  Kind kind_;
  const char* table_;  // kEightBit: 256 bytes, one for each glyph
};
inline constexpr GlyphSet GlyphSet::kUtf8{GlyphSet::Kind::kUtf8, nullptr};
inline constexpr GlyphSet GlyphSet::kAscii{GlyphSet::Kind::kAscii, nullptr};

// The printable ASCII character that stands in for a byte's glyph, chosen
// to be read alike: ASCII as itself, accented letters as their base letter,
// the full block as '#', bars and lines as '|', '-' and '=', corners and
// crossings as '+', shades as ':', '%' and '#', arrows and pointers as
// '^', 'v', '<' and '>', blanks as ' ', and '?' where nothing is alike.
char AsciiStandIn(uint8_t byte);

// Appends a byte's glyph in the given set.
void AppendGlyph(std::string& out, uint8_t byte, GlyphSet set);

}  // namespace vorlindex::console::cp437
