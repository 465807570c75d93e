// The colour picker and the free-text item in whole sessions.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <random>
#include <string>

#include "base/ascii.h"
#include "base/upper_case.h"
#include "session.h"

namespace vorlindex {
namespace {

using testing::RowText;
using testing::Session;

constexpr uint8_t kMagenta = 0x05, kBrown = 0x06, kWhite = 0x0F, kLightRed = 0x0C;

void ExpectBlank(const console::Screen& s, int row, int from, int to, uint8_t attr) {
  for (int col = from; col <= to; ++col) {
    ASSERT_EQ(s.At(col, row).ch, ' ') << col << "," << row;
    ASSERT_EQ(s.At(col, row).attr, attr) << col << "," << row;
  }
}

TEST(ColourPicker, ScreenCellByCell) {
  Session s;
  s.Run("1");
  const console::Screen& w = s.waiting;
  const std::string ask = "Select a color for this item or Q for last color used:";
  EXPECT_EQ(RowText(w, 10, 1, ask.size()), ask);
  EXPECT_EQ(w.At(1, 10).attr, kMagenta);
  ExpectBlank(w, 10, ask.size() + 1, 79, kMagenta);
  for (int row : {11, 13, 15, 16, 17, 18, 19}) ExpectBlank(w, row, 1, 79, kMagenta);
  // Column 80 of rows 10-19 and all of row 20 are never written.
  for (int row = 10; row <= 20; ++row) EXPECT_EQ(w.At(80, row).attr, kWhite) << row;
  ExpectBlank(w, 20, 1, 80, kWhite);

  const char* letters = "ABCDEFGH";
  const uint8_t swatch[] = {8, 12, 10, 14, 9, 13, 11, 15};
  for (int i = 0; i < 8; ++i) {
    int letter_col = 1 + 10 * i;
    EXPECT_EQ(w.At(letter_col, 12).ch, letters[i]);
    EXPECT_EQ(w.At(letter_col, 12).attr, kWhite);
    for (int col = letter_col + 3; col < letter_col + 8; ++col) {
      EXPECT_EQ(w.At(col, 12).ch, 219) << col;
      EXPECT_EQ(w.At(col, 12).attr, swatch[i]) << col;
    }
  }
  EXPECT_EQ(RowText(w, 12, 1, 13), "A  \xdb\xdb\xdb\xdb\xdb  B  ");
  EXPECT_EQ(w.At(14, 14).ch, ' ');
  EXPECT_EQ(w.At(1, 14).ch, '>');
  EXPECT_EQ(w.At(1, 14).attr, kBrown);
  EXPECT_EQ(w.CursorCol(), 2);
  EXPECT_EQ(w.CursorRow(), 14);
  // Rows 1-9 and 23-25 are untouched.
  EXPECT_EQ(RowText(w, 8, 1, 23), "Q  Quit and Save Prompt");
  EXPECT_EQ(RowText(w, 23, 1, 16), "Current Prompt: ");
}

TEST(ColourPicker, EachColourCodeAndScreenColour) {
  struct Case {
    char key;
    const char* code;
    uint8_t colour;
  } cases[] = {{'a', "$e[1;30m", 8},  {'B', "$e[1;31m", 12}, {'c', "$e[1;32m", 10},
               {'D', "$e[1;33m", 14}, {'e', "$e[1;34m", 9},  {'F', "$e[1;35m", 13},
               {'g', "$e[1;36m", 11}, {'H', "$e[1;37m", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Session s;
    s.Run(std::string("4") + c.key);
    EXPECT_EQ(s.program.builder().prompt_codes(), std::string("$e[0m") + c.code + "$v");
    EXPECT_EQ(s.program.builder().last_colour(), c.colour);
    EXPECT_EQ(s.waiting.At(17, 23).attr, c.colour);
    // The closing blanking leaves rows 10-22 blank over all 80 columns, in
    // the chosen colour, apart from the selection prompt written again.
    ExpectBlank(s.waiting, 12, 1, 80, c.colour);
    ExpectBlank(s.waiting, 22, 1, 80, c.colour);
    EXPECT_EQ(RowText(s.waiting, 24), std::string(80, ' '));  // no scroll
  }
}

TEST(ColourPicker, QReusesLastColourWithoutAppending) {
  Session first;
  first.Run("2q");
  EXPECT_EQ(first.program.builder().prompt_codes(), "$e[0m$d");
  EXPECT_EQ(first.waiting.At(17, 23).attr, kWhite);

  Session later;
  later.Run("1e2Q");
  EXPECT_EQ(later.program.builder().prompt_codes(), "$e[0m$e[1;34m$t$d");
  EXPECT_EQ(later.waiting.At(23, 23).attr, 0x09);
  EXPECT_EQ(later.program.builder().last_colour(), 9);
}

TEST(ColourPicker, InvalidSelectionStaysUntilAValidKey) {
  Session s;
  s.Run("1x");
  EXPECT_EQ(RowText(s.waiting, 20, 1, 18), "Invalid Selection!");
  EXPECT_EQ(s.waiting.At(1, 20).attr, kLightRed);
  EXPECT_EQ(s.waiting.At(1, 14).ch, '>');  // asked again
  EXPECT_EQ(s.waiting.CursorRow(), 14);

  Session again;
  again.Run("1x\r 9");  // stays across further invalid passes
  EXPECT_EQ(RowText(again.waiting, 20, 1, 18), "Invalid Selection!");
  EXPECT_EQ(again.program.builder().prompt_codes(), "$e[0m");

  Session typed_ahead;  // x then b: one invalid pass, then light red
  typed_ahead.Run("1xb");
  EXPECT_EQ(RowText(typed_ahead.waiting, 20), std::string(80, ' '));
  EXPECT_EQ(typed_ahead.program.builder().prompt_codes(), "$e[0m$e[1;31m$t");
  EXPECT_EQ(typed_ahead.waiting.At(17, 23).attr, kLightRed);
}

TEST(ColourPicker, ExtendedKeysAreTwoAnswers) {
  struct Case {
    uint8_t scan;
    const char* pro;
    bool still_asking;
  } cases[] = {
      {72, "$e[0m$e[1;37m$t", false},  // Up = 'H': white on the second pass
      {71, "$e[0m$e[1;36m$t", false},  // Home = 'G': light cyan
      {81, "$e[0m$t", false},          // PgDn = 'Q': the last colour
      {59, "$e[0m", true},             // F1 = ';': a second invalid selection
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.scan));
    Session s;
    s.keys.Type("1");
    s.keys.Extended(c.scan);
    s.Run();
    EXPECT_EQ(s.program.builder().prompt_codes(), c.pro);
    EXPECT_EQ(RowText(s.waiting, 20, 1, 18) == "Invalid Selection!", c.still_asking);
    // Four key reads: the item, both halves of the key, then the next wait.
    EXPECT_EQ(s.display.presents, 4);
  }
}

TEST(Ucase, OnlyLowerCaseLettersChangeAndNulIsDropped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"a", "A"},
      {"Q", "Q"},
      {"$", "$"},
      {std::string(1, '\0'), ""},
      {std::string("a\0b", 3), "AB"},
      {"{`\xff", "{`\xff"},
      {"\x84\x81\x94z", "\x84\x81\x94Z"},  // CP437 accented letters stay
      {"prompt $p$g", "PROMPT $P$G"},
      {"\x01\x1f~", "\x01\x1f~"},
  };
  std::string reused = "left over";
  for (const Case& c : cases) {
    EXPECT_EQ(Upper(c.in), c.out);
    UpperInto(c.in, reused);
    EXPECT_EQ(reused, c.out);  // nothing of the earlier content stays
  }
  std::string all;
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  all = all.substr(0, 255);
  std::string up = Upper(all);
  ASSERT_EQ(up.size(), 255u);
  for (int i = 0; i < 255; ++i) {
    int code = i + 1;
    EXPECT_EQ(static_cast<uint8_t>(up[i]), code >= 97 && code <= 122 ? code - 32 : code) << code;
  }
}

// The line filter compares upper-case forms without making them: the
// answers are those of comparing the forms made by Upper, for texts across
// eight-byte words, with code 0 anywhere, and bytes just outside "a" to "z".
TEST(Ucase, ComparisonsWithoutTheFormsAgreeWithTheForms) {
  const char alphabet[] = {'a', 'A', 'z', '{', '`', '@', '\0', '\x81', 'P'};
  std::mt19937 rng(7);
  auto random_text = [&](std::size_t max_size) {
    std::string t(rng() % (max_size + 1), ' ');
    for (char& c : t) c = alphabet[rng() % std::size(alphabet)];
    return t;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string a = random_text(i % 2 ? 4 : 20);
    // Often b is a in other case, with code 0 moved about.
    std::string b;
    if (i % 3 == 0) {
      b = random_text(i % 2 ? 4 : 20);
    } else {
      for (char c : a) {
        if (c == '\0' && rng() % 2) continue;
        b.push_back(rng() % 2 ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
        if (rng() % 8 == 0) b.push_back('\0');
      }
    }
    SCOPED_TRACE(::testing::PrintToString(a) + " / " + ::testing::PrintToString(b));
    ASSERT_EQ(SameUpper(a, b), Upper(a) == Upper(b));
    const std::string prefix = Upper(b).substr(0, rng() % 14);
    ASSERT_EQ(UpperStartsWith(a, prefix), Upper(a).starts_with(prefix)) << prefix;
  }
}

// The comparison in pieces, as the update makes it for lines read again
// from the file: cut anywhere, each text fed a piece at a time, it answers
// as the whole forms do.
TEST(Ucase, ComparisonInPiecesAgreesWithTheForms) {
  const char alphabet[] = {'a', 'A', 'z', '\0', '\0', 'P', '`'};
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    std::string a(rng() % 24, ' '), b;
    for (char& c : a) c = alphabet[rng() % std::size(alphabet)];
    if (i % 4 == 0) {
      b.assign(rng() % 24, 'a');
      for (char& c : b) c = alphabet[rng() % std::size(alphabet)];
    } else {
      for (char c : a) {
        if (c == '\0' && rng() % 2) continue;
        b.push_back(rng() % 2 ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
        if (rng() % 6 == 0) b.push_back('\0');
      }
    }
    SCOPED_TRACE(::testing::PrintToString(a) + " / " + ::testing::PrintToString(b));
    // Pieces of 1 to 5 bytes; at the end of one text, the other's rest
    // must be code 0.
    const std::size_t step_a = 1 + rng() % 5, step_b = 1 + rng() % 5;
    std::size_t at_a = 0, at_b = 0;
    std::string_view x, y;
    bool same = true;
    for (;;) {
      if (x.empty() && at_a < a.size()) {
        x = std::string_view(a).substr(at_a, step_a);
        at_a += x.size();
      }
      if (y.empty() && at_b < b.size()) {
        y = std::string_view(b).substr(at_b, step_b);
        at_b += y.size();
      }
      if (x.empty() || y.empty()) {
        const std::string rest = (x.empty() ? b.substr(at_b) : a.substr(at_a));
        same = (x.empty() ? y : x).find_first_not_of('\0') == std::string_view::npos &&
               rest.find_first_not_of('\0') == std::string::npos;
        break;
      }
      if (!TakeSameUpper(x, y)) {
        same = false;
        break;
      }
    }
    ASSERT_EQ(same, Upper(a) == Upper(b));
  }
}

// The letter and case helpers that the drive letters, keys, codeset names
// and batch commands go through: every byte against the C locale's
// <cctype>, which knows only ASCII letters too.
TEST(Ascii, EveryByteAsTheCLocaleSeesIt) {
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    const bool letter = i < 128 && std::isalpha(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(ascii::IsLetter(c), letter);
    EXPECT_EQ(ascii::ToUpper(c), i < 128 ? static_cast<char>(std::toupper(i)) : c);
    EXPECT_EQ(ascii::ToLower(c), i < 128 ? static_cast<char>(std::tolower(i)) : c);
    EXPECT_EQ(ascii::LetterIndex(c), letter ? std::toupper(i) - 'A' : -1);
  }
}

}  // namespace
}  // namespace vorlindex
