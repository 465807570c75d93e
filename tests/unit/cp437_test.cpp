#include "console/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlindex::console::cp437 {
namespace {

TEST(Cp437, GlyphsOfNotableBytes) {
  const std::pair<int, char32_t> cases[] = {
      {0, U' '},        {1, U'\u263A'},   {7, U'\u2022'},   {13, U'\u266A'},  {27, U'\u2190'},
      {31, U'\u25BC'},  {'A', U'A'},      {127, U'\u2302'}, {128, U'\u00C7'}, {179, U'\u2502'},
      {196, U'\u2500'}, {219, U'\u2588'}, {225, U'\u00DF'}, {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (auto [byte, glyph] : cases) EXPECT_EQ(ToUnicode(byte), glyph) << byte;
}

TEST(Cp437, NoByteShowsAsAControlCharacter) {
  for (int b = 0; b < 256; ++b) {
    char32_t g = ToUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(g >= 0x20 && g != 0x7F && !(g >= 0x80 && g < 0xA0)) << b;
  }
}

TEST(Cp437, TypedCharactersMapBackToTheirByte) {
  for (int b = 128; b < 256; ++b)
    EXPECT_EQ(FromUnicode(ToUnicode(static_cast<uint8_t>(b))), b) << "two bytes share a glyph";
  EXPECT_EQ(FromUnicode(U'\u20AC'), std::nullopt) << "euro sign";
  EXPECT_EQ(FromUnicode(U'\u263A'), std::nullopt) << "symbols of the control range are not typed";
}

// What a terminal that is not UTF-8 shows: a stand-in chosen to read alike.
TEST(Cp437, AsciiStandIns) {
  const std::pair<int, char> cases[] = {
      {219, '#'},  // the swatch block
      {179, '|'},  // the bar of the status line
      {186, '|'}, {196, '-'}, {205, '='}, {201, '+'}, {197, '+'}, {217, '+'},  // box
      {176, ':'}, {177, '%'}, {178, '#'}, {220, '#'}, {254, '#'},              // shades, blocks
      {128, 'C'}, {129, 'u'}, {130, 'e'}, {142, 'A'}, {154, 'U'}, {164, 'n'},  // accented
      {225, 's'}, {227, 'p'}, {168, '?'}, {173, '!'}, {174, '<'}, {175, '>'}, {241, '+'},
      {246, '/'}, {248, 'o'}, {253, '2'}, {171, '?'}, {236, '?'}, {0, ' '},   {255, ' '},
      {1, 'o'},   {3, '*'},   {16, '>'},  {17, '<'},  // blanks, controls
      {24, '^'},  {25, 'v'},  {26, '>'},  {27, '<'},  {127, '^'}, {'A', 'A'}, {'~', '~'},
  };
  for (auto [byte, stand_in] : cases) EXPECT_EQ(AsciiStandIn(byte), stand_in) << byte;
  for (int b = 0; b < 256; ++b) {
    char c = AsciiStandIn(static_cast<uint8_t>(b));
    EXPECT_TRUE(c >= ' ' && c <= '~') << b << " is no printable ASCII";
    if (b >= ' ' && b <= '~') {
      EXPECT_EQ(c, b) << "ASCII stands for itself";
    }
    std::string utf8, ascii;
    AppendGlyph(utf8, static_cast<uint8_t>(b), GlyphSet::kUtf8);
    AppendGlyph(ascii, static_cast<uint8_t>(b), GlyphSet::kAscii);
    std::string plain;
    AppendGlyph(plain, static_cast<uint8_t>(b));
    EXPECT_EQ(utf8, plain);
    EXPECT_EQ(ascii, std::string(1, c));
  }
}

// An 8-bit character set shows each glyph it has as its own byte, and the
// stand-in only for the glyphs it lacks.
TEST(Cp437, EightBitSetsShowTheGlyphsTheyHave) {
  const GlyphSet latin1 = GlyphSet::ForCodeset("ISO-8859-1");
  if (latin1 == GlyphSet::kAscii) GTEST_SKIP() << "iconv knows no ISO-8859-1 here";
  const std::pair<int, char> latin1_cases[] = {
      {130, '\xe9'}, {129, '\xfc'}, {225, '\xdf'}, {155, '\xa2'},  // é ü ß ¢
      {20, '\xb6'},  {21, '\xa7'},  {248, '\xb0'}, {255, '\xa0'},  // ¶ § ° no-break space
      {219, '#'},    {179, '|'},    {196, '-'},    {1, 'o'},       // lacking: stand-ins
      {224, 'a'},    {'A', 'A'},    {0, ' '},
  };
  for (auto [byte, shown] : latin1_cases) {
    EXPECT_EQ(latin1.Byte(static_cast<uint8_t>(byte)), shown) << byte;
    std::string out;
    AppendGlyph(out, static_cast<uint8_t>(byte), latin1);
    EXPECT_EQ(out, std::string(1, shown)) << byte;
  }
  EXPECT_FALSE(latin1.IsUtf8());
  EXPECT_EQ(GlyphSet::ForCodeset("ISO-8859-1"), latin1) << "one table for one set";
  EXPECT_NE(GlyphSet::ForCodeset("ISO-8859-15"), latin1);

  // KOI8-R has box lines in its upper half (its 128-159 are never sent).
  const GlyphSet koi8 = GlyphSet::ForCodeset("KOI8-R");
  if (koi8 != GlyphSet::kAscii) {
    EXPECT_EQ(koi8.Byte(205), '\xa0') << "the double horizontal line";
    EXPECT_EQ(koi8.Byte(196), '-') << "the single one is at 128, a C1 control elsewhere";
  }

  // Nothing a terminal would take as a control, in any set.
  for (const char* codeset : {"ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252", "ISO-8859-5"}) {
    const GlyphSet set = GlyphSet::ForCodeset(codeset);
    for (int b = 0; b < 256; ++b) {
      const auto c = static_cast<unsigned char>(set.Byte(static_cast<uint8_t>(b)));
      EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c >= 0xA0) << codeset << " " << b;
    }
  }

  // UTF-8 itself, ASCII, a multibyte set and an unknown one.
  EXPECT_EQ(GlyphSet::ForCodeset("UTF-8"), GlyphSet::kUtf8);
  EXPECT_EQ(GlyphSet::ForCodeset("utf8"), GlyphSet::kUtf8);
  EXPECT_EQ(GlyphSet::ForCodeset("ANSI_X3.4-1968"), GlyphSet::kAscii);
  EXPECT_EQ(GlyphSet::ForCodeset("EUC-JP"), GlyphSet::kAscii);
  EXPECT_EQ(GlyphSet::ForCodeset("NO-SUCH-SET"), GlyphSet::kAscii);
}

TEST(Cp437, Utf8Encoding) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"},
      {U'\u00A0', "\xc2\xa0"},
      {U'\u2588', "\xe2\x96\x88"},
      {U'\U0001F600', "\xf0\x9f\x98\x80"},
  };
  for (const auto& [cp, bytes] : cases) {
    std::string out;
    AppendUtf8(out, cp);
    EXPECT_EQ(out, bytes) << static_cast<unsigned>(cp);
  }
}

}  // namespace
}  // namespace vorlindex::console::cp437
