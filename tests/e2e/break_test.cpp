// Every way of ending the program from outside: Ctrl+C (the terminal's
// interrupt key, this platform's Ctrl+Break), SIGTERM, SIGHUP, a hangup.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "e2e_fixture.h"

namespace e2e {
namespace {

struct Place {
  const char* name;
  std::string keys;  // to get there from the start screen
  int row;
  std::string text;  // shown once there
  bool item_added;   // the keys have added an item to the prompt
};

const Place kPlaces[] = {
    {"ItemLoop", "6", 23, "<CR/LF>", true},
    {"Picker", "1", 12, "A  ", false},
    {"LineEditor", "8cab", 10, "Enter Text:ab", false},
};

struct BreakCase {
  Place place;
  const char* how;
  std::string bytes;  // typed, or empty when a signal is sent
  int sig;
};
void PrintTo(const BreakCase& c, std::ostream* os) {
  *os << c.place.name << "/" << c.how;
}

class BreakTest : public VorlindexTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakTest, EndsWithError255AndTheTerminalRestored) {
  const BreakCase& c = GetParam();
  // A terminal of just 25 rows: the error line stays in view all the same.
  StartAndWaitForBuildScreen({}, ColourMode::k16, {80, 25});
  TypeUntilText(c.place.keys, c.place.row, c.place.text);
  if (c.sig != 0) {
    ASSERT_TRUE(s_.Signal(c.sig));
  } else {
    ASSERT_TRUE(s_.Send(c.bytes));
  }
  ExpectExit(1);
  // Below the error line, once the terminal is restored: what happened,
  // and once an item was added, how to get the prompt back (a second row).
  const int below = c.place.item_added ? 4 : 3;
  ExpectErrorLineKept(255, below);
  const std::string line = s_.RowText(2) + s_.RowText(3);
  EXPECT_EQ(line.rfind("vorlindex: error 255: interrupted by Ctrl+C or a signal", 0), 0u) << Dump();
  EXPECT_EQ(line.find("vorlindex --resume") != std::string::npos, c.place.item_added) << Dump();
  EXPECT_EQ(s_.CursorCol(), 1);
  EXPECT_EQ(s_.CursorRow(), below);
  EXPECT_TRUE(TerminalRestored(s_));
  EXPECT_TRUE(Entries().empty()) << "a break writes no file";
}

std::vector<BreakCase> BreakCases() {
  std::vector<BreakCase> cases;
  for (const Place& p : kPlaces) cases.push_back({p, "CtrlC", keys::kCtrlC, 0});
  cases.push_back({kPlaces[0], "Sigint", "", SIGINT});
  for (const Place& p : kPlaces) cases.push_back({p, "Sigterm", "", SIGTERM});
  cases.push_back({kPlaces[0], "Sighup", "", SIGHUP});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Ways, BreakTest, ::testing::ValuesIn(BreakCases()),
                         [](const auto& param_info) {
                           return std::string(param_info.param.how) + "In" +
                                  param_info.param.place.name;
                         });

// A key and Ctrl+C right behind it: the terminal's flush on the interrupt
// may take the key after the program learnt it was there; the break is
// still acted on at once, every time.
TEST_F(VorlindexTest, CtrlCRightAfterAKeyEndsTheRunEveryTime) {
  constexpr int kRounds = 100;
  for (int round = 0; round < kRounds; ++round) {
    PtySession s;
    ASSERT_TRUE(s.Start({VORLINDEX_BINARY}, env_, kWindow, dir_)) << s.Error();
    ASSERT_TRUE(s.WaitForText(16, ">")) << s.ScreenText();
    ASSERT_TRUE(s.Send("1"));
    // The gap swept over the moments between the program's wake-up and its
    // read: a few microseconds up to a fifth of a millisecond.
    const auto gap = std::chrono::microseconds(2 * round);
    for (auto until = std::chrono::steady_clock::now() + gap;
         std::chrono::steady_clock::now() < until;) {
    }
    ASSERT_TRUE(s.Send(keys::kCtrlC));
    ASSERT_TRUE(s.WaitExit(2000)) << "round " << round << ": still running after Ctrl+C\n"
                                  << s.ScreenText();
    EXPECT_EQ(s.ExitCode(), 1) << "round " << round << ": " << s.DescribeStatus();
    EXPECT_TRUE(TerminalRestored(s));
  }
}

// Keys from a pipe: the Ctrl+C byte is the interrupt key there too, a break
// at the next look, however many keys follow it.
TEST_F(VorlindexTest, ACtrlCByteOnAPipeIsABreak) {
  PipedRun run = RunPiped({VORLINDEX_BINARY}, env_, dir_,
                          "3\x03"
                          "cQn");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.err.rfind("vorlindex: error 255: interrupted by Ctrl+C or a signal", 0), 0u)
      << run.err;
  EXPECT_NE(run.out.find("Error:255"), std::string::npos) << run.out;
  EXPECT_TRUE(Entries().empty()) << "a break writes no file";
}

TEST_F(VorlindexTest, HangupEndsTheProgramInsteadOfWritingToADeadTerminal) {
  StartAndWaitForBuildScreen();
  TypeUntilText("8c", 10, "Enter Text:");
  s_.Hangup();
  ASSERT_TRUE(s_.WaitExit(3000)) << "still running after the terminal went away";
  EXPECT_EQ(s_.ExitCode(), 1) << s_.DescribeStatus();
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace e2e
