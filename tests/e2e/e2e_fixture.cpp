#include "e2e_fixture.h"

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "start_screen_layout.h"

namespace e2e {

namespace {

std::vector<std::string> SplitUtf8(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(text.substr(i, len));
    i += len;
  }
  return out;
}

std::string Colour(int c) {
  return c == kNoColour ? "none" : std::to_string(c);
}

// The foreground as the user sees it: on the Linux console bold brightens
// the eight base colours.
int SeenFg(const ScreenCell& c, ColourMode mode) {
  if (mode == ColourMode::kLinux && c.bold && c.fg >= 0 && c.fg < 8) return c.fg + 8;
  return c.fg;
}

// Whether a cell's colours were sent the way the mode asks for.
std::string EncodingProblem(const ScreenCell& c, bool blank, ColourMode mode) {
  bool truecolour = mode == ColourMode::kTrueColour;
  if (c.bg_rgb != truecolour) return truecolour ? "background not 24-bit" : "background 24-bit";
  if (!blank && c.fg_rgb != truecolour) return truecolour ? "colour not 24-bit" : "colour 24-bit";
  if (mode == ColourMode::kLinux && !blank && c.fg >= 8) return "bright colour index on linux";
  return "";
}

struct Mismatches {
  int count = 0;
  std::ostringstream text;
  void Add(int col, int row, const std::string& what) {
    if (++count <= 12) text << "  col " << col << " row " << row << ": " << what << "\n";
  }
};

void CompareCell(const ScreenCell& got, const ExpectedScreen::Cell& want, int col, int row,
                 ColourMode mode, Mismatches& m) {
  bool blank = want.glyph && *want.glyph == " ";
  if (want.glyph && got.glyph != *want.glyph) {
    m.Add(col, row, "glyph '" + got.glyph + "', want '" + *want.glyph + "'");
    return;
  }
  if (got.bg != want.bg)
    m.Add(col, row, "background " + Colour(got.bg) + ", want " + Colour(want.bg));
  if (!blank && SeenFg(got, mode) != want.fg)
    m.Add(col, row, "colour " + Colour(SeenFg(got, mode)) + ", want " + Colour(want.fg));
  std::string problem = EncodingProblem(got, blank, mode);
  if (!problem.empty()) m.Add(col, row, problem);
}

}  // namespace

std::string ModeName(ColourMode mode) {
  switch (mode) {
    case ColourMode::k16:
      return "Sixteen";
    case ColourMode::kTrueColour:
      return "TrueColour";
    case ColourMode::kLinux:
      return "LinuxConsole";
  }
  return "?";
}

void ExpectedScreen::Put(int col, int row, const std::string& text, int fg, int bg) {
  for (const std::string& glyph : SplitUtf8(text)) {
    At(col, row) = {glyph, fg, bg};
    ++col;
  }
}

void ExpectedScreen::Blank(int row, int from_col, int to_col, int bg) {
  for (int col = from_col; col <= to_col; ++col) At(col, row) = {" ", kWhite, bg};
}

void ExpectedScreen::AnyGlyph(int col, int row, int fg, int bg) {
  At(col, row) = {std::nullopt, fg, bg};
}

ExpectedScreen StartScreen() {
  ExpectedScreen e;
  for (const auto& t : vorlindex::testing::kStartScreenTexts)
    e.Put(t.col, t.row, std::string(t.text), t.fg);
  for (int col = 1; col <= 79; ++col)
    e.AnyGlyph(col, 25, vorlindex::testing::kStatusBarFg, vorlindex::testing::kStatusBarBg);
  return e;
}

::testing::AssertionResult ScreenMatches(const PtySession& s, const ExpectedScreen& want,
                                         ColourMode mode) {
  Mismatches m;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      CompareCell(s.Cell(col, row), want.At(col, row), col, row, mode, m);
  if (m.count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << m.count << " cells differ (" << ModeName(mode) << "):\n"
                                       << m.text.str() << "screen:\n"
                                       << s.ScreenText();
}

::testing::AssertionResult TextAt(const PtySession& s, int col, int row, const std::string& text,
                                  int fg, int bg, ColourMode mode) {
  Mismatches m;
  for (const std::string& glyph : SplitUtf8(text)) {
    CompareCell(s.Cell(col, row), {glyph, fg, bg}, col, row, mode, m);
    ++col;
  }
  if (m.count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "'" << text << "':\n"
                                       << m.text.str() << "row: '" << s.RowText(row) << "'";
}

::testing::AssertionResult TerminalRestored(const PtySession& s) {
  struct termios now {
  }, fresh{};
  if (!s.TerminalModes(&now)) return ::testing::AssertionFailure() << "no terminal modes";
  int m, sl;
  if (openpty(&m, &sl, nullptr, nullptr, nullptr) != 0)
    return ::testing::AssertionFailure() << "openpty failed";
  tcgetattr(sl, &fresh);
  close(m);
  close(sl);
  auto failure = ::testing::AssertionFailure();
  bool ok = true;
  auto flag = [&](const char* name, tcflag_t got, tcflag_t want) {
    if (got != want) {
      ok = false;
      failure << name << " " << std::hex << got << ", want " << want << std::dec << "; ";
    }
  };
  flag("c_iflag", now.c_iflag, fresh.c_iflag);
  flag("c_oflag", now.c_oflag, fresh.c_oflag);
  flag("c_lflag", now.c_lflag, fresh.c_lflag);
  for (int cc : {VINTR, VQUIT, VSUSP, VEOF, VSTART, VSTOP})
    flag("c_cc", now.c_cc[cc], fresh.c_cc[cc]);
  if (!s.PenIsDefault()) ok = false, failure << "attributes not reset; ";
  if (!s.CursorVisible()) ok = false, failure << "cursor hidden; ";
  if (s.AltScreen()) ok = false, failure << "alternate screen left on; ";
  const std::string& out = s.Output();
  size_t off = out.rfind("\x1b[?7l");
  if (off != std::string::npos && out.find("\x1b[?7h", off) == std::string::npos)
    ok = false, failure << "autowrap left off; ";
  return ok ? ::testing::AssertionSuccess() : failure;
}

::testing::AssertionResult TerminalRaw(const PtySession& s) {
  struct termios now {};
  if (!s.TerminalModes(&now)) return ::testing::AssertionFailure() << "no terminal modes";
  auto failure = ::testing::AssertionFailure();
  bool ok = true;
  if (now.c_lflag & (ECHO | ICANON)) ok = false, failure << "echo or canonical input on; ";
  if (!(now.c_lflag & ISIG)) ok = false, failure << "interrupt key off; ";
  if (now.c_iflag & IXON) ok = false, failure << "flow control takes Ctrl+S; ";
  if (now.c_cc[VSUSP] != _POSIX_VDISABLE) ok = false, failure << "Ctrl+Z suspends; ";
  if (now.c_cc[VQUIT] != _POSIX_VDISABLE) ok = false, failure << "Ctrl+\\ quits; ";
  return ok ? ::testing::AssertionSuccess() : failure;
}

void VorlindexTest::SetUp() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorlindex-e2e-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  ASSERT_NE(mkdtemp(buf.data()), nullptr);
  dir_ = buf.data();
  // Beside the run's directory, so that its listing stays the run's own.
  state_home_ = dir_ + "-state";
  ASSERT_EQ(mkdir(state_home_.c_str(), 0700), 0);
  env_["XDG_STATE_HOME"] = state_home_;
}

void VorlindexTest::TearDown() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  std::filesystem::remove_all(state_home_, ec);
}

std::string VorlindexTest::History() const {
  std::ifstream in(state_home_ + "/vorlindex/history", std::ios::binary);
  if (!in) return "<no history>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void VorlindexTest::Start(const std::vector<std::string>& args, ColourMode mode, Size size) {
  std::vector<std::string> argv = {VORLINDEX_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::map<std::string, std::string> env = env_;
  if (mode == ColourMode::kTrueColour) env["COLORTERM"] = "truecolor";
  if (mode == ColourMode::kLinux) env["TERM"] = "linux";
  if (!s_.Start(argv, env, size, dir_)) throw std::runtime_error("cannot start: " + s_.Error());
}

void VorlindexTest::StartAndWaitForBuildScreen(const std::vector<std::string>& args,
                                               ColourMode mode, Size size) {
  Start(args, mode, size);
  if (!s_.WaitFor([&] {
        return s_.RowText(25).find("Vorlindex ver. " VORLINDEX_VERSION) != std::string::npos &&
               s_.RowText(16).rfind(">", 0) == 0 && s_.CursorCol() == 2 && s_.CursorRow() == 16;
      }))
    throw std::runtime_error("no build screen (" + s_.DescribeStatus() + ")\n" + Dump());
}

void VorlindexTest::Type(const std::string& keys, const std::function<bool()>& pred,
                         const std::string& what) {
  if (!s_.Send(keys)) throw std::runtime_error("cannot type (" + s_.DescribeStatus() + ")");
  if (!s_.WaitFor(pred))
    throw std::runtime_error("waited in vain for " + what + " (" + s_.DescribeStatus() + ")\n" +
                             Dump());
}

void VorlindexTest::TypeUntilText(const std::string& keys, int row, const std::string& text) {
  Type(
      keys, [&] { return s_.RowText(row).find(text) != std::string::npos; },
      "'" + text + "' on row " + std::to_string(row));
}

std::string VorlindexTest::QuitAndReadPrmpt(const std::string& quit_key,
                                            const std::string& answer) {
  TypeUntilText(quit_key, 10, "file?");
  s_.Send(answer);
  ExpectExit(0);
  return ReadFile("PRMPT.BAT");
}

void VorlindexTest::ExpectExit(int code) {
  if (!s_.WaitExit()) throw std::runtime_error("the program did not end\n" + Dump());
  EXPECT_EQ(s_.ExitCode(), code) << s_.DescribeStatus() << "\n" << Dump();
}

void VorlindexTest::ExpectErrorLineKept(int number, int blank_from) {
  EXPECT_TRUE(TextAt(s_, 1, 1, "Error:" + std::to_string(number), kLightRed)) << Dump();
  for (int row = blank_from; row <= 25; ++row) {
    EXPECT_EQ(s_.RowText(row), std::string(80, ' ')) << "row " << row << "\n" << Dump();
    EXPECT_EQ(s_.Cell(1, row).bg, kBlack) << "row " << row;
  }
}

std::string VorlindexTest::ReadFile(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  if (!in) return "<missing " + name + ">";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void VorlindexTest::WriteFile(const std::string& name, const std::string& bytes) const {
  std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
  std::ofstream(Path(name), std::ios::binary) << bytes;
}

bool VorlindexTest::Exists(const std::string& name) const {
  return std::filesystem::exists(Path(name));
}

std::vector<std::string> VorlindexTest::Entries(const std::string& sub) const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(sub.empty() ? dir_ : Path(sub)))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string PrmptBat(const std::string& pro) {
  return "Echo off\r\nEcho Vorlindex ver. " VORLINDEX_VERSION
         ", Installing new prompt!\r\nPrompt " +
         pro + "$e[0;1m\r\nEcho on\r\n";
}

std::string AutoexecBlock(const std::string& pro) {
  return "Echo off\r\necho Vorlindex ver. " VORLINDEX_VERSION
         ", Installing new prompt..\r\nPrompt " +
         pro + "$e[0;1m\r\nEcho on\r\n";
}

}  // namespace e2e
