#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vorlindex::console {
namespace {

std::vector<int> Drain(KeyDecoder& d) {
  std::vector<int> keys;
  while (auto key = d.Pop()) keys.push_back(*key);
  return keys;
}

std::vector<int> Decode(std::string_view bytes) {
  KeyDecoder d;
  d.Feed(bytes);
  return Drain(d);
}

std::vector<int> Ext(int scan) {
  return {0, scan};
}

struct Case {
  const char* terminal;
  std::string bytes;
  std::vector<int> keys;
};

// What terminals send for the extended keys, each as 0 and its scan code.
const std::vector<Case> kSequences = {
    {"xterm up", "\x1b[A", Ext(72)},
    {"xterm down", "\x1b[B", Ext(80)},
    {"xterm right", "\x1b[C", Ext(77)},
    {"xterm left", "\x1b[D", Ext(75)},
    {"xterm home", "\x1b[H", Ext(71)},
    {"xterm end", "\x1b[F", Ext(79)},
    {"xterm ins", "\x1b[2~", Ext(82)},
    {"xterm del", "\x1b[3~", Ext(83)},
    {"xterm pgup", "\x1b[5~", Ext(73)},
    {"xterm pgdn", "\x1b[6~", Ext(81)},
    {"xterm F1", "\x1bOP", Ext(59)},
    {"xterm F2", "\x1bOQ", Ext(60)},
    {"xterm F3", "\x1bOR", Ext(61)},
    {"xterm F4", "\x1bOS", Ext(62)},
    {"xterm F5", "\x1b[15~", Ext(63)},
    {"xterm F6", "\x1b[17~", Ext(64)},
    {"xterm F7", "\x1b[18~", Ext(65)},
    {"xterm F8", "\x1b[19~", Ext(66)},
    {"xterm F9", "\x1b[20~", Ext(67)},
    {"xterm F10", "\x1b[21~", Ext(68)},
    {"xterm F11", "\x1b[23~", Ext(133)},
    {"xterm F12", "\x1b[24~", Ext(134)},
    {"xterm app up", "\x1bOA", Ext(72)},
    {"xterm app down", "\x1bOB", Ext(80)},
    {"xterm app right", "\x1bOC", Ext(77)},
    {"xterm app left", "\x1bOD", Ext(75)},
    {"xterm app home", "\x1bOH", Ext(71)},
    {"xterm app end", "\x1bOF", Ext(79)},
    {"xterm ctrl+up", "\x1b[1;5A", Ext(72)},
    {"xterm shift+F1", "\x1b[1;2P", Ext(59)},
    {"xterm ctrl+pgdn", "\x1b[6;5~", Ext(81)},
    {"xterm alt+F12", "\x1b[24;3~", Ext(134)},
    {"old xterm ctrl+right", "\x1bO5C", Ext(77)},
    {"vt220 home", "\x1b[1~", Ext(71)},
    {"vt220 end", "\x1b[4~", Ext(79)},
    {"vt220 F1", "\x1b[11~", Ext(59)},
    {"vt220 F4", "\x1b[14~", Ext(62)},
    {"rxvt home", "\x1b[7~", Ext(71)},
    {"rxvt end", "\x1b[8~", Ext(79)},
    {"rxvt shift+up", "\x1b[a", Ext(72)},
    {"rxvt ctrl+left", "\x1bOd", Ext(75)},
    {"rxvt ctrl+pgup", "\x1b[5^", Ext(73)},
    {"rxvt shift+del", "\x1b[3$", Ext(83)},
    {"rxvt ctrl+shift+ins", "\x1b[2@", Ext(82)},
    {"linux F1", "\x1b[[A", Ext(59)},
    {"linux F2", "\x1b[[B", Ext(60)},
    {"linux F5", "\x1b[[E", Ext(63)},
    {"linux F6", "\x1b[17~", Ext(64)},
    {"alt+q", "\x1bq", Ext(16)},
    {"alt+A",
     "\x1b"
     "A",
     Ext(30)},
    {"alt+z", "\x1bz", Ext(44)},
    {"alt+m", "\x1bm", Ext(50)},
};

TEST(KeyDecoder, DecodesEveryTerminalFamily) {
  for (const Case& c : kSequences) EXPECT_EQ(Decode(c.bytes), c.keys) << c.terminal;
}

TEST(KeyDecoder, SplitReadsDecodeTheSame) {
  for (const Case& c : kSequences) {
    std::string bytes = "x" + c.bytes + "y";
    std::vector<int> expected = {'x'};
    expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    expected.push_back('y');
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      KeyDecoder d;
      d.Feed(bytes.substr(0, cut));
      d.Feed(bytes.substr(cut));
      EXPECT_EQ(Drain(d), expected) << c.terminal << " cut at " << cut;
    }
    KeyDecoder d;  // one byte per read
    for (char b : bytes) d.Feed(std::string(1, b));
    EXPECT_EQ(Drain(d), expected) << c.terminal << " byte by byte";
  }
}

TEST(KeyDecoder, RandomInputDecodesAloneOrInPieces) {
  // Bytes that build sequences, broken ones included, and UTF-8 fragments.
  const std::string alphabet = "\x1b\x1b\x1b[[O~;;12345ABPa$^zq\r\x7f\xc3\xa9\xe2\x96\x88\x80";
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    int length = 1 + static_cast<int>(rng() % 24);
    for (int i = 0; i < length; ++i) bytes += alphabet[rng() % alphabet.size()];
    KeyDecoder whole;
    whole.Feed(bytes);
    whole.Timeout();
    KeyDecoder pieces;
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t n = 1 + rng() % 4;
      pieces.Feed(bytes.substr(at, n));
      at += n;
    }
    pieces.Timeout();
    EXPECT_FALSE(whole.Holding());
    std::vector<int> keys = Drain(whole);
    EXPECT_EQ(Drain(pieces), keys) << testing::PrintToString(bytes);
    // Every plain ASCII byte outside a sequence survives: none is lost.
    std::size_t plain = 0;
    for (char c : bytes) plain += (c == 'z' || c == 'q') ? 1 : 0;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == 0) {
        ++i;  // a scan code, not a character
        continue;
      }
      seen += (keys[i] == 'z' || keys[i] == 'q') ? 1 : 0;
    }
    EXPECT_LE(plain - seen,
              static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\x1b')))
        << "only an Alt+letter may take a letter: " << testing::PrintToString(bytes);
    if (HasFailure()) return;
  }
}

TEST(KeyDecoder, PlainBytes) {
  const std::vector<Case> cases = {
      {"printable", "a Z~", {'a', ' ', 'Z', '~'}},
      {"enter as CR", "\r", {13}},
      {"enter as LF", "\n", {13}},
      {"DEL is backspace", "\x7f", {8}},
      {"ctrl+H stays backspace", "\x08", {8}},
      {"ctrl+S ctrl+Z ctrl+\\ ctrl+C", "\x13\x1a\x1c\x03", {19, 26, 28, 3}},
      {"tab", "\t", {9}},
      {"NUL is the extended ctrl+@", std::string(1, '\0'), Ext(3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.terminal;
}

TEST(KeyDecoder, UnknownSequencesComeThroughAsTheirBytes) {
  const std::vector<Case> cases = {
      {"shift+tab", "\x1b[Z", {27, '[', 'Z'}},
      {"unknown tilde key", "\x1b[99~", {27, '[', '9', '9', '~'}},
      {"unknown SS3", "\x1bOx", {27, 'O', 'x'}},
      {"linux-style unknown", "\x1b[[Z", {27, '[', '[', 'Z'}},
      {"esc digit",
       "\x1b"
       "1",
       {27, '1'}},
      {"esc then a sequence", "\x1b\x1b[A", {27, 0, 72}},
      {"sequence cut by a control byte", "\x1b[1\x03", {27, '[', '1', 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.terminal;
}

TEST(KeyDecoder, OverlongGarbageIsNotHeld) {
  KeyDecoder d;
  std::string digits(30, '1');
  d.Feed("\x1b[" + digits);
  EXPECT_FALSE(d.Holding());
  std::vector<int> expected = {27, '['};
  expected.insert(expected.end(), digits.begin(), digits.end());
  EXPECT_EQ(Drain(d), expected);
}

TEST(KeyDecoder, HeldBytesSettleOnTimeout) {
  const std::vector<Case> cases = {
      {"lone esc", "\x1b", {27}},
      {"esc O is alt+O", "\x1bO", Ext(24)},
      {"CSI alone", "\x1b[", {27, '['}},
      {"unfinished modifier form", "\x1b[1;5", {27, '[', '1', ';', '5'}},
      {"unfinished UTF-8 dropped", "a\xc3", {'a'}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    d.Feed(c.bytes);
    EXPECT_TRUE(d.Holding()) << c.terminal;
    if (c.bytes[0] == '\x1b') {
      EXPECT_FALSE(d.Pop().has_value()) << c.terminal << " delivered too early";
    }
    d.Timeout();
    EXPECT_FALSE(d.Holding()) << c.terminal;
    EXPECT_EQ(Drain(d), c.keys) << c.terminal;
  }
}

TEST(KeyDecoder, EscThenKeysAfterTimeout) {
  KeyDecoder d;
  d.Feed("\x1b");
  d.Timeout();
  d.Feed("\x1b");
  d.Timeout();
  d.Feed("ab");
  EXPECT_EQ(Drain(d), (std::vector<int>{27, 27, 'a', 'b'}));
}

TEST(KeyDecoder, Utf8ToCodePage437) {
  const std::vector<Case> cases = {
      {"e acute", "\xc3\xa9", {130}},
      {"a umlaut", "\xc3\xa4", {132}},
      {"pound", "\xc2\xa3", {156}},
      {"full block", "\xe2\x96\x88", {219}},
      {"box horizontal", "\xe2\x94\x80", {196}},
      {"no-break space", "\xc2\xa0", {255}},
      {"euro has no byte", "x\xe2\x82\xacy", {'x', 'y'}},
      {"emoji has no byte", "\xf0\x9f\x98\x80z", {'z'}},
      {"lead without continuation", "\xc3(", {'('}},
      {"stray continuation", "\x80\xbfx", {'x'}},
      {"overlong slash", "\xc0\xaf/", {'/'}},
      {"surrogate", "\xed\xa0\x80q", {'q'}},
      {"lead followed by esc sequence", "\xe2\x96\x1b[A", Ext(72)},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.terminal;
}

TEST(KeyDecoder, Utf8SplitAcrossReads) {
  KeyDecoder d;
  d.Feed("\xe2");
  d.Feed("\x96");
  EXPECT_FALSE(d.Pop().has_value());
  d.Feed("\x88");
  EXPECT_EQ(Drain(d), std::vector<int>{219});
}

TEST(KeyDecoder, DiscardDropsQueuedKeysOnly) {
  KeyDecoder d;
  d.Feed("abc\x1b[");
  d.DiscardKeys();
  EXPECT_FALSE(d.Pop().has_value());
  d.Feed("B");
  EXPECT_EQ(Drain(d), Ext(80));
}

}  // namespace
}  // namespace vorlindex::console

namespace vorlindex::console {
namespace {

// Where they move items, Ctrl+Left and Ctrl+Right are keys of their own,
// whichever family sends them and however the reads split them; the other
// modified keys still lose their modifier, and without the setting the
// arrows do too.
TEST(KeyDecoder, CtrlArrowsKeptWhenAsked) {
  const Case cases[] = {
      {"xterm ctrl+left", "\x1b[1;5D", Ext(115)},
      {"xterm ctrl+right", "\x1b[1;5C", Ext(116)},
      {"old xterm ctrl+left", "\x1bO5D", Ext(115)},
      {"rxvt ctrl+right", "\x1bOc", Ext(116)},
      {"rxvt ctrl+left", "\x1bOd", Ext(115)},
      {"xterm ctrl+up", "\x1b[1;5A", Ext(72)},
      {"xterm left", "\x1b[D", Ext(75)},
      {"xterm shift+left", "\x1b[1;2D", Ext(75)},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 1; cut <= c.bytes.size(); ++cut) {
      KeyDecoder d;
      d.KeepCtrlArrows(true);
      d.Feed(c.bytes.substr(0, cut));
      d.Feed(c.bytes.substr(cut));
      EXPECT_EQ(Drain(d), c.keys) << c.terminal << " cut at " << cut;
    }
  }
  EXPECT_EQ(Decode("\x1b[1;5D"), Ext(75));
}

}  // namespace
}  // namespace vorlindex::console
