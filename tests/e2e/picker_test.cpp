// The colour picker in the real terminal.
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace e2e {
namespace {

// The build screen with the picker drawn over the work area.
ExpectedScreen PickerScreen() {
  ExpectedScreen e = StartScreen();
  e.Blank(15, 1, 80);
  e.Blank(16, 1, 80);
  e.Put(1, 10, "Select a color for this item or Q for last color used:", kMagenta);
  const int swatch[8] = {kDarkGrey,  kLightRed,     kLightGreen, kYellow,
                         kLightBlue, kLightMagenta, kLightCyan,  kWhite};
  for (int i = 0; i < 8; ++i) {
    int col = 1 + 10 * i;
    if (i > 0) e.Put(col - 2, 12, "  ", kWhite);
    e.Put(col, 12, std::string(1, static_cast<char>('A' + i)) + "  ", kWhite);
    for (int k = 0; k < 5; ++k) e.Put(col + 3 + k, 12, kFullBlock, swatch[i]);
  }
  e.Put(1, 14, ">", kBrown);
  return e;
}

bool PickerWaiting(const PtySession& s) {
  return s.RowText(12).rfind("A  ", 0) == 0 && s.RowText(14).rfind(">", 0) == 0 &&
         s.CursorCol() == 2 && s.CursorRow() == 14;
}

class PickerScreenTest : public VorlindexTest, public ::testing::WithParamInterface<ColourMode> {};

TEST_P(PickerScreenTest, EveryCellOfThePalette) {
  StartAndWaitForBuildScreen({}, GetParam());
  Type(
      "1", [&] { return PickerWaiting(s_); }, "the picker");
  EXPECT_TRUE(ScreenMatches(s_, PickerScreen(), GetParam()));
}

INSTANTIATE_TEST_SUITE_P(ColourModes, PickerScreenTest,
                         ::testing::Values(ColourMode::k16, ColourMode::kTrueColour,
                                           ColourMode::kLinux),
                         [](const auto& param_info) { return ModeName(param_info.param); });

TEST_F(VorlindexTest, InvalidColourStaysOnRow20UntilAValidKey) {
  StartAndWaitForBuildScreen();
  Type(
      "1", [&] { return PickerWaiting(s_); }, "the picker");
  TypeUntilText("x", 20, "Invalid Selection!");
  ExpectedScreen want = PickerScreen();
  want.Put(1, 20, "Invalid Selection!", kLightRed);
  EXPECT_TRUE(ScreenMatches(s_, want));
  EXPECT_EQ(s_.CursorCol(), 2);
  EXPECT_EQ(s_.CursorRow(), 14);

  // A second wrong key (Enter) changes nothing; then a valid one.
  s_.Send(keys::kEnter);
  s_.WaitQuiet();
  EXPECT_TRUE(ScreenMatches(s_, want));
  TypeUntilText("b", 23, "<TIME>");
  want = StartScreen();
  want.Put(17, 23, "<TIME>", kLightRed);
  EXPECT_TRUE(ScreenMatches(s_, want));
}

// Extended keys in the picker: the 0 is an invalid answer, the scan code the
// next one (Up is "H", Home "G", PgDn "Q", F1 ";").
struct PickerKeyCase {
  const char* name;
  std::string before;  // an earlier item, to give the last colour a value
  std::string key;
  int colour;  // of the label; -1: still asking after the key
};
void PrintTo(const PickerKeyCase& c, std::ostream* os) {
  *os << c.name;
}

class PickerExtendedKeyTest : public VorlindexTest,
                              public ::testing::WithParamInterface<PickerKeyCase> {};

TEST_P(PickerExtendedKeyTest, TakesTheScanCodeAsTheNextAnswer) {
  const PickerKeyCase& c = GetParam();
  StartAndWaitForBuildScreen();
  int col = 17;
  if (!c.before.empty()) {
    TypeUntilText(c.before, 23, "<VER>");
    col += 5;
  }
  Type(
      "2", [&] { return PickerWaiting(s_); }, "the picker");
  if (c.colour < 0) {
    TypeUntilText(c.key, 20, "Invalid Selection!");
    s_.WaitQuiet();
    EXPECT_TRUE(PickerWaiting(s_)) << Dump();
    TypeUntilText("c", 23, "<DATE>");
    EXPECT_TRUE(TextAt(s_, col, 23, "<DATE>", kLightGreen));
    return;
  }
  TypeUntilText(c.key, 23, "<DATE>");
  EXPECT_TRUE(TextAt(s_, col, 23, "<DATE>", c.colour));
  EXPECT_EQ(s_.RowText(20).find("Invalid"), std::string::npos) << Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PickerExtendedKeyTest,
    ::testing::Values(PickerKeyCase{"UpIsWhite", "", keys::kUp, kWhite},
                      PickerKeyCase{"HomeIsLightCyan", "", keys::kHome, kLightCyan},
                      PickerKeyCase{"PgDnReusesLastColour", "4b", keys::kPgDn, kLightRed},
                      PickerKeyCase{"F1IsTwiceInvalid", "", keys::kF1, -1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace e2e
