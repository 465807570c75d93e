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

// How glyphs are sent to a terminal: as UTF-8, or, for a terminal whose
// character set is not UTF-8, as plain ASCII stand-ins.
enum class GlyphSet { kUtf8, kAscii };

// The printable ASCII character that stands in for a byte's glyph, chosen
// to be read alike: ASCII as itself, accented letters as their base letter,
// the full block as '#', bars and lines as '|', '-' and '=', corners and
// crossings as '+', shades as ':', '%' and '#', arrows and pointers as
// '^', 'v', '<' and '>', blanks as ' ', and '?' where nothing is alike.
char AsciiStandIn(uint8_t byte);

// Appends a byte's glyph in the given set.
void AppendGlyph(std::string& out, uint8_t byte, GlyphSet set);

}  // namespace vorlindex::console::cp437
