#include "console/cp437.h"

#include <iconv.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "console/codeset_decoder.h"

namespace vorlindex::console::cp437 {

namespace {

// What each byte looks like on a VGA text screen. Byte 0 shows as a blank;
// the control range shows the symbols the display adapter draws for it.
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 32
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 40
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 48
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 56
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 64
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 72
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 80
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 88
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 96
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 104
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 120
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248
};

// The ASCII stand-ins, in rows of 32 bytes from 0. (Some rows are split
// where two question marks would begin a trigraph.)
constexpr std::string_view kStandIns =
    " oo*****#o#????*><|!PS-|^v><L-^v"   // 0: faces, suits, notes, pointers, arrows
    " !\"#$%&'()*+,-./0123456789:;<=>?"  // 32: ASCII itself
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"  // 64
    "`abcdefghijklmnopqrstuvwxyz{|}~^"   // 96; 127, the house, as a caret
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 128: accented letters, currency
    "aiounNao?--?"
    "?!<>:%#|++++++|+++++"              // 160: ..., shades, bars, box corners
    "++++-++++++++=+++++++++++++#####"  // 192: ... and crossings, blocks
    "asGpSsutFOOd?fen=+><?"
    "?/~o..vn2# ";  // 224: Greek letters, signs, the square, the no-break space
static_assert(kStandIns.size() == 256);

}  // namespace

char32_t ToUnicode(uint8_t byte) {
  return kGlyphs[byte];
}

std::optional<uint8_t> FromUnicode(char32_t code_point) {
  if (code_point < 0x80) return static_cast<uint8_t>(code_point);
  for (int byte = 0x80; byte <= 0xFF; ++byte)
    if (kGlyphs[byte] == code_point) return static_cast<uint8_t>(byte);
  return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t code_point) {
  auto put = [&out](unsigned v) { out.push_back(static_cast<char>(v)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

void AppendGlyph(std::string& out, uint8_t byte) {
  AppendUtf8(out, ToUnicode(byte));
}

char AsciiStandIn(uint8_t byte) {
  return kStandIns[byte];
}

char GlyphSet::Byte(uint8_t byte) const {
  return kind_ == Kind::kEightBit ? table_[byte] : AsciiStandIn(byte);
}

GlyphSet GlyphSet::ForCodeset(const char* codeset) {
  const std::string name = codeset != nullptr ? codeset : "";
  if (console::IsUtf8(name)) return kUtf8;
  // Made once for each set the program meets, and kept: a GlyphSet points
  // into it.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<std::array<char, 256>>> tables;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = tables.find(name); it != tables.end())
    return it->second ? GlyphSet(Kind::kEightBit, it->second->data()) : kAscii;

  std::unique_ptr<std::array<char, 256>> table;
  iconv_t cd = iconv_open(name.c_str(), "UTF-32LE");
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    auto made = std::make_unique<std::array<char, 256>>();
    bool any = false;
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<uint8_t>(b);
      char& shown = (*made)[byte];
      shown = AsciiStandIn(byte);
      // The glyphs are the VGA's, whatever iconv's code page 437 makes of
      // the control range: 20 is the pilcrow, not a control character.
      const char32_t code_point = kGlyphs[byte];
      if (code_point < 0x80) continue;
      const unsigned char in[4] = {static_cast<unsigned char>(code_point),
                                   static_cast<unsigned char>(code_point >> 8),
                                   static_cast<unsigned char>(code_point >> 16), 0};
      char out[8];
      char* in_ptr = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
      std::size_t in_left = sizeof in;
      char* out_ptr = out;
      std::size_t out_left = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const std::size_t r = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
      // One byte, of the set's printable upper half: 128-159 are the C1
      // controls on an 8-bit terminal.
      if (r == 0 && sizeof out - out_left == 1 && static_cast<unsigned char>(out[0]) >= 0xA0) {
        shown = out[0];
        any = true;
      }
    }
    iconv_close(cd);
    if (any) table = std::move(made);
  }
  const char* data = table ? table->data() : nullptr;
  tables.emplace(name, std::move(table));
  return data != nullptr ? GlyphSet(Kind::kEightBit, data) : kAscii;
}

void AppendGlyph(std::string& out, uint8_t byte, GlyphSet set) {
  if (set.IsUtf8())
    AppendGlyph(out, byte);
  else
    out.push_back(set.Byte(byte));
}

}  // namespace vorlindex::console::cp437
