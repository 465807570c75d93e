// Shared pieces of the end-to-end tests: a fixture that starts the built
// program in a pty inside a fresh directory, the expected screens, and the
// comparison of an expected screen with what the terminal shows.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace e2e {

// How the terminal advertises colours, and so how the program must send them.
enum class ColourMode {
  k16,          // TERM=xterm-256color: SGR 30-37/90-97 and 40-47
  kTrueColour,  // COLORTERM=truecolor: the VGA palette as 24-bit SGR
  kLinux,       // TERM=linux: 8 colours, bright foregrounds as bold plus 30-37
};
std::string ModeName(ColourMode mode);
// For gtest: a parameter shown by its name, not as bytes.
inline void PrintTo(ColourMode mode, std::ostream* os) {
  *os << ModeName(mode);
}

// Key sequences as an xterm sends them.
namespace keys {
inline const std::string kEnter = "\r";
inline const std::string kBackspace = "\x7f";
inline const std::string kEsc = "\x1b";
inline const std::string kCtrlC = "\x03";
inline const std::string kCtrlD = "\x04";
inline const std::string kCtrlF = "\x06";
inline const std::string kUp = "\x1b[A";
inline const std::string kHome = "\x1b[H";
inline const std::string kPgDn = "\x1b[6~";
inline const std::string kF1 = "\x1bOP";
}  // namespace keys

// DOS colours by name.
enum Dos {
  kBlack = 0,
  kBlue = 1,
  kMagenta = 5,
  kBrown = 6,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
  kRed = 4,
};

inline const std::string kFullBlock = "\u2588";  // code page 437 219

// An expected 80x25 screen. A cell holds a glyph (UTF-8) and colours; a cell
// whose glyph is left open matches any glyph. Blank cells are compared by
// glyph and background only, since their foreground cannot be seen.
class ExpectedScreen {
 public:
  struct Cell {
    std::optional<std::string> glyph = " ";
    int fg = kWhite;
    int bg = kBlack;
  };

  // Text is ASCII or UTF-8, one code point per cell, written from (col,row).
  void Put(int col, int row, const std::string& text, int fg, int bg = kBlack);
  void Blank(int row, int from_col, int to_col, int bg = kBlack);
  void AnyGlyph(int col, int row, int fg, int bg);
  Cell& At(int col, int row) { return cells_[(row - 1) * 80 + (col - 1)]; }
  const Cell& At(int col, int row) const { return cells_[(row - 1) * 80 + (col - 1)]; }

 private:
  std::array<Cell, 80 * 25> cells_{};
};

// The build screen right after start-up. Row 25 is the status bar: columns
// 1-79 white on red with any text (the test checks the version in it).
ExpectedScreen StartScreen();

// Compares the terminal's top-left 80x25 cells with the expected screen.
::testing::AssertionResult ScreenMatches(const PtySession& s, const ExpectedScreen& want,
                                         ColourMode mode = ColourMode::k16);
// Compares the cells of one row from a column, glyphs and colours.
::testing::AssertionResult TextAt(const PtySession& s, int col, int row, const std::string& text,
                                  int fg, int bg = kBlack, ColourMode mode = ColourMode::k16);

// The terminal is as a fresh pty leaves it, the attributes reset, the cursor
// shown, autowrap on again and no alternate screen in use.
::testing::AssertionResult TerminalRestored(const PtySession& s);
// Raw mode as the program needs it.
::testing::AssertionResult TerminalRaw(const PtySession& s);

// The window the tests run in: two rows more than the screen. At its end the
// program moves the cursor to the line below the screen, and a line on
// standard error goes there; with these rows to spare the final screen stays
// where it was drawn.
inline constexpr Size kWindow = {80, 27};

class VorlindexTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the built program in dir_ with the given arguments.
  void Start(const std::vector<std::string>& args = {}, ColourMode mode = ColourMode::k16,
             Size size = kWindow);
  // Starts it and waits until the start screen has been drawn.
  void StartAndWaitForBuildScreen(const std::vector<std::string>& args = {},
                                  ColourMode mode = ColourMode::k16, Size size = kWindow);
  // Sends keys and waits until pred holds. If it does not, the test ends
  // with the screen in its message (helpers throw, and the test framework
  // reports the exception as the test's failure).
  void Type(const std::string& keys, const std::function<bool()>& pred, const std::string& what);
  void TypeUntilText(const std::string& keys, int row, const std::string& text);
  // Waits for the program to end and fails the test if it does not.
  void ExpectExit(int code);
  // After a run-time error and the end: "Error:N" in light red at the top
  // left, still in view, and rows `blank_from` to 25 as the error left them,
  // cleared (the rows between hold what standard error said).
  void ExpectErrorLineKept(int number, int blank_from);
  // Quits from the build screen with quit_key, declines the AUTOEXEC.BAT
  // update with `answer`, expects the normal end, and returns PRMPT.BAT.
  std::string QuitAndReadPrmpt(const std::string& quit_key = "q", const std::string& answer = "n");

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string ReadFile(const std::string& name) const;
  void WriteFile(const std::string& name, const std::string& bytes) const;
  bool Exists(const std::string& name) const;
  // Names of the entries of a directory under dir_ ("" for dir_ itself).
  std::vector<std::string> Entries(const std::string& sub = "") const;
  std::string Dump() const { return "screen:\n" + s_.ScreenText(); }
  // The history file the runs keep in state_home_.
  std::string History() const;

  PtySession s_;
  std::string dir_;
  // The runs' XDG_STATE_HOME: a scratch directory beside dir_.
  std::string state_home_;
  // The program's whole environment; a test may change it before Start().
  // The colour mode given to Start() goes on top.
  std::map<std::string, std::string> env_ = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
};

// The prompt block of PRMPT.BAT for a prompt string.
std::string PrmptBat(const std::string& pro);
// The prompt block of AUTOEXEC.BAT for a prompt string.
std::string AutoexecBlock(const std::string& pro);

}  // namespace e2e
