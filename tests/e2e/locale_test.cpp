// The locale's character set on the terminal: glyphs go out as UTF-8 only
// where it is UTF-8, as ASCII stand-ins elsewhere, and typed characters are
// read in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e_fixture.h"

namespace e2e {
namespace {

// What item 8 is given: ü as Latin-1, ß as UTF-8, é as Latin-1 (a byte that
// could begin UTF-8, followed by Enter, which does not continue it).
const std::string kMixedText =
    "Gr\xfc\xc3\x9f"
    "e \xe9";
// The same in ISO-8859-1 throughout, and then UTF-8's é, which ISO-8859-1
// reads as two characters code page 437 lacks (A tilde, the copyright sign).
const std::string kLatin1Text =
    "Gr\xfc\xdf"
    "e \xe9\xc3\xa9";
// As code page 437 writes it into PRMPT.BAT: ü 129, ß 225, é 130.
const std::string kCp437Text =
    "Gr\x81\xe1"
    "e \x82";

::testing::AssertionResult OnlyAscii(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) > 127)
      return ::testing::AssertionFailure()
             << "byte " << static_cast<int>(static_cast<unsigned char>(bytes[i])) << " at " << i
             << " of " << bytes.size();
  return ::testing::AssertionSuccess();
}

class LocaleTest : public VorlindexTest {
 protected:
  void UseLocale(const std::string& name) {
    env_.erase("LANG");
    env_["LC_ALL"] = name;
  }

  // The swatches and the bar as a terminal without UTF-8 shows them, the
  // text typed in its character set and shown as `shown` (UTF-8 here, as
  // the emulator reads it), and quit.
  void RunWithStandIns(const std::string& typed, const std::string& shown) {
    StartAndWaitForBuildScreen();
    EXPECT_NE(s_.RowText(25).find("  |  "), std::string::npos) << "the bar as |: " << Dump();
    TypeUntilText("8", 12, "A  ");
    const int swatch[8] = {kDarkGrey,  kLightRed,     kLightGreen, kYellow,
                           kLightBlue, kLightMagenta, kLightCyan,  kWhite};
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(TextAt(s_, 4 + 10 * i, 12, "#####", swatch[i]));
    TypeUntilText("c", 10, "Enter Text:");
    TypeUntilText(typed + keys::kEnter, 23, shown);
    EXPECT_TRUE(TextAt(s_, 17, 23, shown, kLightGreen));
    EXPECT_EQ(QuitAndReadPrmpt(), PrmptBat("$e[0m$e[1;32m" + kCp437Text));
    EXPECT_TRUE(TerminalRestored(s_));
  }
};

TEST_F(LocaleTest, CLocaleSendsOnlyAsciiAndReadsUtf8OrLatin1) {
  UseLocale("C");
  RunWithStandIns(kMixedText, "Gruse e");
  EXPECT_TRUE(OnlyAscii(s_.Output()));
}

// An 8-bit locale, made for the test in its own directory when the machine
// has the tools and the locale sources for it: the glyphs ISO-8859-1 has go
// out as its bytes (the typed letters), stand-ins only for the others (the
// swatches' block, the bar), and never a byte of its C1 controls.
TEST_F(LocaleTest, Latin1LocaleShowsLatin1GlyphsAndReadsLatin1) {
  const std::string locales = Path("locales");
  std::filesystem::create_directory(locales);
  std::string make =
      "localedef -i en_US -f ISO-8859-1 '" + locales + "/en_US.ISO-8859-1' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0 ||
      !std::filesystem::exists(locales + "/en_US.ISO-8859-1/LC_CTYPE"))
    GTEST_SKIP() << "cannot make an ISO-8859-1 locale here (localedef or the en_US "
                    "locale source is missing)";
  UseLocale("en_US.ISO-8859-1");
  env_["LOCPATH"] = locales;
  s_.UseLatin1(true);
  RunWithStandIns(kLatin1Text, "Gr\u00fc\u00dfe \u00e9");
  const std::string& out = s_.Output();
  EXPECT_NE(out.find("Gr\xfc\xdf"
                     "e \xe9"),
            std::string::npos)
      << "the typed text not sent in ISO-8859-1";
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    ASSERT_FALSE(c >= 0x80 && c < 0xA0) << "byte " << int{c} << " at " << i << ": a C1 control";
  }
}

// The glyph set forced either way, whatever the locale says.
TEST_F(LocaleTest, Utf8OptionUnderTheCLocale) {
  UseLocale("C");
  StartAndWaitForBuildScreen({"--utf8"});
  TypeUntilText("1", 12, "A  ");
  EXPECT_TRUE(TextAt(s_, 4, 12, kFullBlock, kDarkGrey));
  s_.Send(keys::kCtrlC);
  ExpectExit(1);
}

TEST_F(LocaleTest, AsciiOptionUnderUtf8) {
  StartAndWaitForBuildScreen({"--ascii"});
  TypeUntilText("1", 12, "A  ");
  EXPECT_TRUE(TextAt(s_, 4, 12, "#####", kDarkGrey));
  EXPECT_TRUE(OnlyAscii(s_.Output()));
  s_.Send(keys::kCtrlC);
  ExpectExit(1);
}

}  // namespace
}  // namespace e2e
