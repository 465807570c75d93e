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

}  // namespace vorlindex::console::cp437
