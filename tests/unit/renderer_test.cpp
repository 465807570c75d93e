#include "console/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"

namespace vorlindex::console {
namespace {

// A minimal terminal with autowrap off that understands exactly what the
// renderer may send: CUP, CHA, ED 2, ECH, SGR, BEL and UTF-8 text; its
// erases paint the background set, as xterm's do. Each cell keeps
// the glyph and the SGR sequence in force when it was written. Anything else
// fails the test, so stray control bytes cannot slip through.
class FakeTerminal {
 public:
  // What SGR has set: the colours as sent (an SGR code or a 24-bit value,
  // -1 for the terminal's default) and bold.
  struct Pen {
    int fg = -2, bg = -2;  // -2: never set since the start
    bool bold = false;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  struct Shown {
    char32_t glyph = U'?';
    Pen pen;
  };

  // The pen after `sgr` (one SGR sequence) from `pen`; fails the test on a
  // parameter the renderer must not send.
  static Pen Apply(Pen pen, const std::vector<int>& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      int n = p[i];
      if (n == 0) {
        pen = Pen{-1, -1, false};
      } else if (n == 1) {
        pen.bold = true;
      } else if (n == 22) {
        pen.bold = false;
      } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
        pen.fg = n;
      } else if (n >= 40 && n <= 47) {
        pen.bg = n;
      } else if ((n == 38 || n == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        int rgb = 0x1000000 | (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];
        (n == 38 ? pen.fg : pen.bg) = rgb;
        i += 4;
      } else {
        ADD_FAILURE() << "unexpected SGR parameter " << n;
      }
    }
    return pen;
  }
  static std::vector<int> Params(const std::string& seq) {
    std::string params = seq.substr(2, seq.size() - 3);
    std::vector<int> p;
    std::size_t pos = 0;
    while (pos <= params.size() && !params.empty()) {
      std::size_t semi = params.find(';', pos);
      if (semi == std::string::npos) semi = params.size();
      p.push_back(
          params.substr(pos, semi - pos).empty() ? 0 : std::stoi(params.substr(pos, semi - pos)));
      pos = semi + 1;
    }
    if (p.empty()) p.push_back(0);
    return p;
  }
  // The pen that a full selection of `attr` leaves.
  static Pen PenFor(ColourMode mode, uint8_t attr) {
    return Apply(Pen{}, Params(SelectAttribute(mode, attr)));
  }

  void Feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences expected";
        std::size_t end = i + 2;
        while (end < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';'))
          ++end;
        ASSERT_LT(end, bytes.size());
        Control(bytes.substr(i, end - i + 1));
        i = end + 1;
      } else if (b == '\a') {
        ++bells;
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "control byte " << int(b) << " sent";
        ASSERT_NE(b, 0x7F) << "DEL sent";
        char32_t cp = 0;
        std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        cp = len == 1 ? b : (b & (0x7F >> len));
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
        i += len;
        ASSERT_TRUE(col >= 1 && col <= kCols && row >= 1 && row <= kRows);
        cells[(row - 1) * kCols + (col - 1)] = {cp, pen};
        if (col < kCols) ++col;  // autowrap off
      }
    }
  }

  const Shown& At(int c, int r) const { return cells[(r - 1) * kCols + (c - 1)]; }

  std::vector<Shown> cells = std::vector<Shown>(kCols * kRows);
  int col = 1, row = 1;
  Pen pen;
  int bells = 0;
  int moves = 0;

 private:
  void Control(const std::string& seq) {
    char final = seq.back();
    std::vector<int> p;
    if (final != 'm') p = seq.size() > 3 ? Params(seq) : std::vector<int>{};
    switch (final) {
      case 'H':
        row = p.size() > 0 ? p[0] : 1;
        col = p.size() > 1 ? p[1] : 1;
        ++moves;
        break;
      case 'G':
        col = p.empty() ? 1 : p[0];
        ++moves;
        break;
      case 'J':
        ASSERT_EQ(p, std::vector<int>{2});
        for (Shown& s : cells) s = {U' ', pen};
        break;
      case 'X':  // erases cells from the cursor on, in the pen's colours
        for (int c = col; c < col + (p.empty() ? 1 : p[0]) && c <= kCols; ++c)
          cells[(row - 1) * kCols + (c - 1)] = {U' ', pen};
        break;
      case 'm':
        pen = Apply(pen, Params(seq));
        break;
      default:
        FAIL() << "unexpected sequence " << seq.substr(1);
    }
  }
};

class RendererTest : public ::testing::Test {
 protected:
  // Renders, feeds the fake terminal, and checks it shows the model exactly.
  std::string Show() {
    std::string out = renderer.Render(screen);
    term.Feed(out);
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        const Cell& cell = screen.At(c, r);
        const auto& shown = term.At(c, r);
        EXPECT_EQ(shown.glyph, cp437::ToUnicode(cell.ch)) << "col " << c << " row " << r;
        EXPECT_TRUE(LooksAlike(shown.pen, cell)) << "col " << c << " row " << r;
      }
    EXPECT_EQ(term.col, screen.CursorCol());
    EXPECT_EQ(term.row, screen.CursorRow());
    return out;
  }

  // The colour a cell is shown in matches the model; for a blank only its
  // background can be seen.
  bool LooksAlike(const FakeTerminal::Pen& pen, const Cell& cell) const {
    FakeTerminal::Pen want = FakeTerminal::PenFor(renderer.mode(), cell.attr & 0x7F);
    if (cell.ch == ' ' || cell.ch == 0 || cell.ch == 255) return pen.bg == want.bg;
    return pen == want;
  }

  Screen screen;
  Renderer renderer{ColourMode::kAnsi16};
  FakeTerminal term;
};

TEST_F(RendererTest, FirstFrameClearsAndDrawsEveryCell) {
  std::string out = Show();
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), kCols * kRows);
  EXPECT_EQ(Show(), "") << "nothing changed, nothing sent";
}

// Where the terminal's erase paints the background, the black blanks of a
// full redraw cost nothing of their own: the clear draws them (a terminal
// of the screen's size), or an erase of the screen's columns in each row.
TEST_F(RendererTest, BlackBlanksAreErasedInsteadOfSentWhereTheErasePaints) {
  struct Case {
    Renderer::BlackErase erase;
    std::size_t at_most;  // bytes of an empty screen
  };
  for (const Case& c : {Case{Renderer::BlackErase::kWholeTerminal, 20},
                        Case{Renderer::BlackErase::kScreenRows, 25 * 12}}) {
    SCOPED_TRACE(static_cast<int>(c.erase));
    screen = Screen();
    term = FakeTerminal();
    renderer = Renderer(ColourMode::kAnsi16);
    renderer.SetBlackErase(c.erase);
    std::string out = Show();
    EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 0) << "a blank sent";
    EXPECT_LE(out.size(), c.at_most);
    // A line of text on it: the text alone, and what is not black is drawn.
    screen.GotoXY(30, 12);
    screen.TextBackground(1);
    screen.Write("Build Screen");
    renderer.Invalidate();
    term = FakeTerminal();
    out = Show();
    EXPECT_LE(out.size(), c.at_most + 30);
    EXPECT_EQ(Show(), "") << "nothing changed, nothing sent";
  }
}

TEST_F(RendererTest, OneChangedCellSendsOnlyThatCell) {
  Show();
  screen.GotoXY(10, 5);
  screen.Put('X');
  // One move, the glyph; the cursor already stands after it; same colours.
  EXPECT_EQ(Show(), "\x1b[5;10HX");
}

TEST_F(RendererTest, BlanksAreResentOnlyWhenTheirBackgroundChanges) {
  Show();
  screen.TextColour(12);  // blanks in another foreground look the same
  screen.GotoXY(1, 10);
  screen.Write(std::string(80, ' '));
  EXPECT_EQ(Show(), "\x1b[11;1H");  // only the cursor moves
  screen.TextBackground(4);
  screen.GotoXY(1, 10);
  screen.Write("  ");
  std::string out = Show();
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 2);
  EXPECT_EQ(term.At(2, 10).pen.bg, 41);
  EXPECT_EQ(out.find("\x1b[0"), std::string::npos) << "the background alone changes: " << out;
}

TEST_F(RendererTest, RunOfCellsNeedsOneMoveAndOneColourChange) {
  Show();
  screen.GotoXY(1, 3);
  screen.TextColour(12);
  screen.Write("Hello");
  EXPECT_EQ(Show(), "\x1b[3;1H\x1b[91mHello") << "the foreground alone changes";
  screen.GotoXY(20, 3);
  screen.Write("ab");
  EXPECT_EQ(Show(), "\x1b[20Gab") << "same row: column move only, colour kept";
}

TEST_F(RendererTest, ShortGapIsResentInsteadOfAMove) {
  Show();
  screen.GotoXY(1, 4);
  screen.Write("abcdefghij");
  Show();
  screen.GotoXY(2, 4);
  screen.Put('B');
  screen.GotoXY(4, 4);
  screen.Put('D');  // c in between is unchanged
  screen.GotoXY(9, 4);
  screen.Put('I');  // e to h: a move is shorter
  EXPECT_EQ(Show(), "\x1b[2GBcD\x1b[9GI");
  screen.GotoXY(3, 4);
  screen.Put('C');
  screen.GotoXY(6, 4);
  screen.Put('F');  // d and e: resent, the same colour is in force
  EXPECT_EQ(Show(), "\x1b[3GCDeF");
  screen.GotoXY(1, 4);
  screen.TextColour(2);
  screen.Write("A");
  screen.GotoXY(3, 4);
  screen.TextColour(7);
  screen.Write("X");  // B between has another colour than the one in force
  EXPECT_EQ(Show(), "\x1b[1G\x1b[32mA\x1b[3G\x1b[37mX");
}

TEST_F(RendererTest, CursorIsRepositionedAfterTheLastColumn) {
  Show();
  screen.GotoXY(80, 3);
  screen.Write("AB");  // column 80 of row 3, then column 1 of row 4
  std::string out = Show();
  EXPECT_NE(out.find("\x1b[3;80HA\x1b[4;1HB"), std::string::npos) << out;
}

TEST_F(RendererTest, CursorOnlyMoveAndBeep) {
  Show();
  screen.GotoXY(5, 7);
  EXPECT_EQ(Show(), "\x1b[7;5H");
  screen.Put(7);
  EXPECT_EQ(Show(), "\a");
  EXPECT_EQ(Show(), "") << "an old beep is not sounded again";
  EXPECT_EQ(term.bells, 1);
}

TEST_F(RendererTest, ControlRangeGlyphsAreNeverSentAsControlBytes) {
  Show();
  screen.GotoXY(1, 2);
  for (int b = 0; b < 32; ++b)
    if (b != 7 && b != 8 && b != 10 && b != 13) screen.Put(static_cast<uint8_t>(b));
  screen.Put(127);
  screen.Put(219);
  screen.Put(255);
  std::string out = Show();  // the fake terminal rejects any control byte
  EXPECT_NE(out.find("\xe2\x98\xba"), std::string::npos) << "1 as a smiley";
  EXPECT_NE(out.find("\xe2\x86\x90"), std::string::npos) << "27 as a left arrow";
  EXPECT_NE(out.find("\xe2\x8c\x82"), std::string::npos) << "127 as a house";
  EXPECT_NE(out.find("\xe2\x96\x88"), std::string::npos) << "219 as a full block";
  EXPECT_EQ(term.At(1, 2).glyph, U' ') << "0 as a blank";
}

TEST_F(RendererTest, InvalidateRedrawsEverything) {
  screen.TextBackground(1);
  screen.ClearScreen();
  Show();
  term = FakeTerminal();  // the terminal lost its contents
  renderer.Invalidate();
  std::string out = Show();
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), kCols * kRows);
}

TEST_F(RendererTest, RandomEditsKeepTheTerminalInStep) {
  std::mt19937 rng(1234);
  for (int frame = 0; frame < 60; ++frame) {
    int edits = frame % 7 == 0 ? 300 : 1 + static_cast<int>(rng() % 20);
    for (int e = 0; e < edits; ++e) {
      screen.SetAttribute(static_cast<uint8_t>(rng() % 128));
      screen.GotoXY(static_cast<uint8_t>(1 + rng() % 80), static_cast<uint8_t>(1 + rng() % 25));
      uint8_t ch = static_cast<uint8_t>(rng() % 256);
      if (ch != 7 && ch != 8 && ch != 10 && ch != 13) screen.Put(ch);
    }
    Show();
    if (HasFailure()) return;
  }
}

TEST_F(RendererTest, SmallChangeCostsFewBytes) {
  Show();
  int moves_before = term.moves;
  screen.GotoXY(40, 12);
  screen.TextColour(14);
  screen.Write("<TIME>");
  std::string out = Show();
  EXPECT_LE(out.size(), 30u) << "6 cells need one move, one SGR and the glyphs";
  EXPECT_EQ(term.moves - moves_before, 1);
}

TEST(SelectAttribute, DosColoursInEachMode) {
  struct Case {
    ColourMode mode;
    uint8_t attr;
    const char* sgr;
  };
  const Case cases[] = {
      {ColourMode::kAnsi16, 0x04, "\x1b[0;31;40m"},  // red is ANSI 1
      {ColourMode::kAnsi16, 0x01, "\x1b[0;34;40m"},  // blue is ANSI 4
      {ColourMode::kAnsi16, 0x06, "\x1b[0;33;40m"},  // brown
      {ColourMode::kAnsi16, 0x08, "\x1b[0;90;40m"},  // dark grey
      {ColourMode::kAnsi16, 0x4F, "\x1b[0;97;41m"},  // white on red
      {ColourMode::kAnsi16, 0x1E, "\x1b[0;93;44m"},  // yellow on blue
      {ColourMode::kAnsi16, 0x3B, "\x1b[0;96;46m"},  // light cyan on cyan
      {ColourMode::kLinux, 0x04, "\x1b[0;31;40m"},
      {ColourMode::kLinux, 0x0C, "\x1b[0;1;31;40m"},
      {ColourMode::kLinux, 0x4F, "\x1b[0;1;37;41m"},
      {ColourMode::kLinux, 0x19, "\x1b[0;1;34;44m"},
      {ColourMode::kTrueColour, 0x06, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      {ColourMode::kTrueColour, 0x4F, "\x1b[0;38;2;255;255;255;48;2;170;0;0m"},
      {ColourMode::kTrueColour, 0x19, "\x1b[0;38;2;85;85;255;48;2;0;0;170m"},
      {ColourMode::kTrueColour, 0x08, "\x1b[0;38;2;85;85;85;48;2;0;0;0m"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectAttribute(c.mode, c.attr), c.sgr)
        << "mode " << int(c.mode) << " attr " << int(c.attr);
}

// Once the terminal's colours are known, only what differs is sent: the
// foreground, the background or both; on the Linux console a change of
// brightness selects all anew.
TEST_F(RendererTest, ColourChangesSendOnlyWhatDiffers) {
  struct Case {
    ColourMode mode;
    uint8_t attr;
    uint8_t ch;
    const char* sent;  // the SGR in front of the glyph; "" for none
  };
  const Case cases[] = {
      {ColourMode::kAnsi16, 0x0C, 'a', "\x1b[91m"},
      {ColourMode::kAnsi16, 0x4C, 'b', "\x1b[41m"},
      {ColourMode::kAnsi16, 0x1E, 'c', "\x1b[93;44m"},
      {ColourMode::kAnsi16, 0x1E, 'd', ""},
      {ColourMode::kAnsi16, 0x27, ' ', "\x1b[37;42m"},
      {ColourMode::kTrueColour, 0x0C, 'a', "\x1b[38;2;255;85;85m"},
      {ColourMode::kTrueColour, 0x1C, 'b', "\x1b[48;2;0;0;170m"},
      {ColourMode::kLinux, 0x0C, 'a', "\x1b[0;1;31;40m"},
      {ColourMode::kLinux, 0x0E, 'b', "\x1b[33m"},
      {ColourMode::kLinux, 0x1E, 'c', "\x1b[44m"},
      {ColourMode::kLinux, 0x16, 'd', "\x1b[0;33;44m"},
  };
  bool first = true;
  ColourMode mode = ColourMode::kAnsi16;
  for (const Case& c : cases) {
    if (c.mode != mode) {
      mode = c.mode;
      renderer = Renderer(mode);
      term = FakeTerminal();
      screen = Screen();
      first = true;
    }
    if (first) Show();  // the screen in white on black: the colours are known
    SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " attr " << int(c.attr));
    screen.GotoXY(1, 3);
    screen.SetAttribute(c.attr);
    screen.Put(c.ch);
    screen.GotoXY(1, 3);
    EXPECT_EQ(Show(),
              std::string(first ? "\x1b[3;1H" : "") + c.sent + static_cast<char>(c.ch) + "\x1b[1G");
    first = false;
  }
}

TEST(ColourModeFor, TermAndColorterm) {
  EXPECT_EQ(ColourModeFor("xterm-256color", nullptr), ColourMode::kAnsi16);
  EXPECT_EQ(ColourModeFor(nullptr, nullptr), ColourMode::kAnsi16);
  EXPECT_EQ(ColourModeFor("linux", nullptr), ColourMode::kLinux);
  EXPECT_EQ(ColourModeFor("linux", ""), ColourMode::kLinux);
  EXPECT_EQ(ColourModeFor("xterm", "truecolor"), ColourMode::kTrueColour);
  EXPECT_EQ(ColourModeFor("linux", "24bit"), ColourMode::kTrueColour);
}

TEST_F(RendererTest, LinuxModeReturnsFromBoldToNormal) {
  renderer = Renderer(ColourMode::kLinux);
  Show();
  screen.GotoXY(1, 1);
  screen.TextColour(15);
  screen.Put('A');
  screen.TextColour(7);
  screen.Put('B');
  // The cursor is still at the top-left from the first frame.
  EXPECT_EQ(Show(), "\x1b[0;1;37;40mA\x1b[0;37;40mB");
}

TEST(PlainText, RowsAsUtf8WithTrailingBlanksCut) {
  Screen s;
  s.Write("Hello   ");
  s.GotoXY(1, 2);
  s.Put(0xC4);
  s.Put(0xDB);
  s.GotoXY(80, 25);
  s.Put('Z');  // the screen scrolls: row 1 goes, the Z ends up on row 24
  std::string text = PlainText(s);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kRows);
  EXPECT_EQ(text.rfind("\xe2\x94\x80\xe2\x96\x88\n", 0), 0u) << text;
  EXPECT_NE(text.find(std::string(79, ' ') + "Z\n\n"), std::string::npos);
}

// Every byte on screen, drawn for a terminal that is not UTF-8: only ASCII
// goes out, each glyph as its stand-in, in the drawing and in the text.
TEST(AsciiGlyphs, NothingAbove127IsSent) {
  Screen s;
  for (int b = 0; b < 256; ++b) {
    // (Bell, backspace, line feed and carriage return act instead.)
    if (b == 7 || b == 8 || b == 10 || b == 13) continue;
    s.GotoXY(static_cast<uint8_t>(1 + b % 64), static_cast<uint8_t>(2 + b / 64));
    s.Put(static_cast<uint8_t>(b));
  }
  Renderer renderer(ColourMode::kAnsi16, cp437::GlyphSet::kAscii);
  std::string drawn = renderer.Render(s);
  s.GotoXY(1, 1);
  s.Put(0xDB);
  s.Put(0xB0);
  s.GotoXY(5, 1);
  s.Put(0xB3);  // the short gap before it is resent, not moved over
  drawn += renderer.Render(s);
  std::string text = PlainText(s, cp437::GlyphSet::kAscii);
  for (const std::string* out : {&drawn, &text})
    for (char c : *out) EXPECT_LT(static_cast<unsigned char>(c), 128u);
  EXPECT_NE(drawn.find("#:  |"), std::string::npos) << drawn;
  EXPECT_EQ(text.substr(0, 6), "#:  |\n");
  EXPECT_NE(text.find("\nCueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?"), std::string::npos) << text;
}

}  // namespace
}  // namespace vorlindex::console
