// Typed characters in the keyboard's character set, through the key decoder
// into code page 437.
#include "console/codeset_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/key_decoder.h"

namespace vorlindex::console {
namespace {

// The keys for bytes fed in one piece, then (with `timeout`) settled.
std::vector<int> Keys(CodesetDecoder& codeset, std::string_view bytes, bool timeout = true) {
  KeyDecoder d(codeset);
  d.Feed(bytes);
  if (timeout) d.Timeout();
  std::vector<int> keys;
  while (auto key = d.Pop()) keys.push_back(*key);
  return keys;
}

struct KeysCase {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

TEST(CodesetDecoder, NamesOfCharacterSets) {
  EXPECT_TRUE(IsUtf8("UTF-8"));
  EXPECT_TRUE(IsUtf8("utf8"));
  EXPECT_FALSE(IsUtf8("ISO-8859-1"));
  EXPECT_TRUE(IsAscii("ANSI_X3.4-1968"));  // the C locale's, as glibc names it
  EXPECT_TRUE(IsAscii("US-ASCII"));
  EXPECT_FALSE(IsAscii("UTF-8"));
  EXPECT_NE(dynamic_cast<Utf8Decoder*>(DecoderForCodeset("UTF-8").get()), nullptr);
  EXPECT_NE(dynamic_cast<AsciiLocaleDecoder*>(DecoderForCodeset("ANSI_X3.4-1968").get()), nullptr);
  EXPECT_NE(dynamic_cast<AsciiLocaleDecoder*>(DecoderForCodeset("NO-SUCH-SET-9").get()), nullptr)
      << "a set iconv does not know is read as the C locale's";
}

// The C locale: UTF-8 where the bytes form it, every other byte Latin-1.
TEST(CodesetDecoder, AsciiLocaleTakesUtf8ElseLatin1) {
  AsciiLocaleDecoder codeset;
  const KeysCase cases[] = {
      {"Utf8EAcute", "\xc3\xa9", {130}},
      {"Utf8Block", "\xe2\x96\x88", {219}},
      {"Latin1EAcute", "\xe9", {130}},  // a 3-byte lead with nothing after it
      {"Latin1UUmlaut", "\xfc", {129}},
      {"Latin1LeadThenAscii", "\xc4x", {142, 'x'}},
      {"Latin1Word",
       "Gr\xfc\xdf"
       "e",
       {'G', 'r', 129, 225, 'e'}},
      {"Latin1NotInCp437", "\xa4z", {'z'}},  // the currency sign
      {"C1Control", "\x85z", {'z'}},
      {"EscapeStillAKey", "\xe9\x1b[A", {130, 0, 72}},
  };
  for (const KeysCase& c : cases) EXPECT_EQ(Keys(codeset, c.bytes), c.keys) << c.name;
  // A lead byte waits for what may complete it.
  EXPECT_EQ(Keys(codeset, "\xc3", false), std::vector<int>{});
}

// An 8-bit character set through iconv: an 8-bit terminal's é is code page
// 437's é, at once.
TEST(CodesetDecoder, Latin1ThroughIconv) {
  std::unique_ptr<IconvDecoder> codeset = IconvDecoder::Open("ISO-8859-1");
  if (!codeset) GTEST_SKIP() << "iconv has no ISO-8859-1 here";
  const KeysCase cases[] = {
      {"EAcute", "\xe9", {130}},
      {"Word",
       "Gr\xfc\xdf"
       "e \xe9",
       {'G', 'r', 129, 225, 'e', ' ', 130}},
      {"NotInCp437", "\xa4z", {'z'}},
      {"NoBreakSpace", "\xa0", {255}},
      {"EscapeStillAKey", "\xe9\x1b[A", {130, 0, 72}},
  };
  for (const KeysCase& c : cases) EXPECT_EQ(Keys(*codeset, c.bytes, false), c.keys) << c.name;
}

// A character set of several bytes a character through iconv: a character
// split across reads waits for its rest; an unfinished one is dropped.
TEST(CodesetDecoder, MultibyteThroughIconv) {
  std::unique_ptr<IconvDecoder> codeset = IconvDecoder::Open("UTF-8");
  if (!codeset) GTEST_SKIP() << "iconv has no UTF-8 here";
  KeyDecoder d(*codeset);
  d.Feed("a\xc3");
  EXPECT_TRUE(d.Holding());
  d.Feed("\xa9\xe2\x96");
  d.Feed("\x88");
  std::vector<int> keys;
  while (auto key = d.Pop()) keys.push_back(*key);
  EXPECT_EQ(keys, (std::vector<int>{'a', 130, 219}));
  EXPECT_EQ(Keys(*codeset, "\xc3"), std::vector<int>{}) << "unfinished";
  EXPECT_EQ(Keys(*codeset,
                 "\xff"
                 "b"),
            std::vector<int>{'b'})
      << "invalid";
  EXPECT_EQ(Keys(*codeset,
                 "\xc3"
                 "b"),
            std::vector<int>{'b'})
      << "lead without its rest";
}

}  // namespace
}  // namespace vorlindex::console
