// Editing items at a cursor (--edit) in the real program, one key a case:
// the keys typed, then row 23 (the item under the cursor marked), row 24
// and the prompt line written.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "sample_clock.h"

namespace e2e {
namespace {

const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kDel = "\x1b[3~";
const std::string kCtrlLeft = "\x1b[1;5D", kCtrlRight = "\x1b[1;5C";
const std::string kBs = keys::kBackspace, kEnter = keys::kEnter;
constexpr int kLightGrey = 7;

struct Case {
  const char* what;
  std::string keys;
  std::string row23;   // from column 17, trailing blanks cut
  std::string marked;  // the item under the cursor; empty: the cursor at the end
  std::string row24;   // after "  As DOS shows: ", the time as " 0:00:00.00"
  std::string pro;     // the prompt codes written
};

// For gtest: a case shown by what it tries.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

std::string Trimmed(std::string row, int from) {
  row = row.substr(static_cast<std::size_t>(from - 1));
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

const std::vector<Case> kCases = {
    {"Left", "3c1a" + kLeft, "<DIR><TIME>", "<TIME>", "C:\\ 0:00:00.00",
     "$e[0m$e[1;32m$p$e[1;30m$t"},
    {"Right", "3c1a" + kLeft + kRight + "4b", "<DIR><TIME><VER>", "",
     "C:\\ 0:00:00.00MS-DOS Version 6.22", "$e[0m$e[1;32m$p$e[1;30m$t$e[1;31m$v"},
    {"insert", "3c1a" + kLeft + "4b", "<DIR><VER><TIME>", "<TIME>",
     "C:\\MS-DOS Version 6.22 0:00:00.00", "$e[0m$e[1;32m$p$e[1;31m$v$e[1;30m$t"},
    {"Delete", "3c1a4b" + kLeft + kLeft + kDel, "<DIR><VER>", "<VER>", "C:\\MS-DOS Version 6.22",
     "$e[0m$e[1;32m$p$e[1;31m$v"},
    {"Enter", "8cHi\r3d" + kLeft + kLeft + kEnter + kBs + kBs + "Yo\r", "Yo<DIR>", "Yo", "YoC:\\",
     "$e[0m$e[1;32mYo$e[1;33m$p"},
    {"<", "3c1a" + kLeft + "<", "<TIME><DIR>", "<TIME>", " 0:00:00.00C:\\",
     "$e[0m$e[1;30m$t$e[1;32m$p"},
    {"Ctrl+Left", "3c1a" + kLeft + kCtrlLeft, "<TIME><DIR>", "<TIME>", " 0:00:00.00C:\\",
     "$e[0m$e[1;30m$t$e[1;32m$p"},
    {">", "3c1a" + kLeft + kLeft + ">", "<TIME><DIR>", "<DIR>", " 0:00:00.00C:\\",
     "$e[0m$e[1;30m$t$e[1;32m$p"},
    {"Ctrl+Right", "3c1a" + kLeft + kLeft + kCtrlRight, "<TIME><DIR>", "<DIR>", " 0:00:00.00C:\\",
     "$e[0m$e[1;30m$t$e[1;32m$p"},
    {"Backspace after a move", "3c1a" + kLeft + "<" + kBs, "<DIR><TIME>", "<TIME>",
     "C:\\ 0:00:00.00", "$e[0m$e[1;32m$p$e[1;30m$t"},
    {"Backspace after Delete", "3c1a4b" + kLeft + kDel + kBs, "<DIR><TIME><VER>", "<VER>",
     "C:\\ 0:00:00.00MS-DOS Version 6.22", "$e[0m$e[1;32m$p$e[1;30m$t$e[1;31m$v"},
    {"Backspace after Enter", "8cHi\r3d" + kLeft + kLeft + kEnter + kBs + kBs + "Yo\r" + kBs,
     "Hi<DIR>", "Hi", "HiC:\\", "$e[0m$e[1;32mHi$e[1;33m$p"},
    {"Backspace after an insert", "3c1a" + kLeft + "4b" + kBs, "<DIR><TIME>", "<TIME>",
     "C:\\ 0:00:00.00", "$e[0m$e[1;32m$p$e[1;30m$t"},
};

class CursorEditTest : public VorlindexTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CursorEditTest, KeyChangesRowsAndLine) {
  const Case& c = GetParam();
  StartAndWaitForBuildScreen({"--edit", "--quiet"});
  // The rows and the mark all as the last key leaves them.
  const auto settled = [&] {
    if (Trimmed(s_.RowText(23), 17) != c.row23 ||
        vorlindex::testing::WithSampleTime(Trimmed(s_.RowText(24), 17)) != c.row24)
      return false;
    if (c.marked.empty())
      return !static_cast<bool>(TextAt(s_, 17, 23, c.row23.substr(0, 1), kBlack, kLightGrey));
    const int col = 17 + static_cast<int>(c.row23.find(c.marked));
    return static_cast<bool>(TextAt(s_, col, 23, c.marked, kBlack, kLightGrey));
  };
  Type(c.keys, settled, c.what);
  EXPECT_EQ(QuitAndReadPrmpt("Q", "n"), PrmptBat(c.pro));
}

INSTANTIATE_TEST_SUITE_P(EveryKey, CursorEditTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name;
                           for (const char* p = param.param.what; *p; ++p) {
                             const char ch = *p;
                             if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))
                               name += ch;
                             else if (ch == '<')
                               name += "Less";
                             else if (ch == '>')
                               name += "Greater";
                           }
                           return name;
                         });

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A pair of colours picked by keys alone: written as the shortest codes,
// shown on row 24 as DOS shows them, the console restored after the prompt.
TEST_F(VorlindexTest, ColourPairsWithoutTypingACode) {
  StartAndWaitForBuildScreen({"--edit", "--quiet"});
  TypeUntilText("3", 11, "Bright");
  TypeUntilText("4", 16, "blue \u25c4");
  TypeUntilText("o", 24, "C:\\");
  TypeUntilText("84d>\r", 24, "C:\\>");
  TypeUntilText("80p\r", 23, "<DIR>>");
  EXPECT_TRUE(TextAt(s_, 17, 24, "C:\\", 3, kBlue));
  EXPECT_TRUE(TextAt(s_, 20, 24, ">", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s_, 17, 23, "<DIR>", 3, kBlue));
  EXPECT_EQ(QuitAndReadPrmpt("Q", "n"), PrmptBat("$e[0m$e[0;36;44m$p$e[1;33;44m$g$e[0m"));
}

}  // namespace
}  // namespace e2e
