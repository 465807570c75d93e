// Bytes from outside - typed keys, the lines of AUTOEXEC.BAT, command-line
// values - reach the terminal only as glyphs: whole sessions in-process, every
// frame rendered as the terminal would be sent it, and the bytes checked to be
// the program's own.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/printable.h"
#include "console/cp437.h"
#include "console/renderer.h"
#include "install_session.h"
#include "session.h"
#include "terminal_output_check.h"

namespace vorlindex {
namespace {

using testing::StrayTerminalBytes;

// Every byte, then fragments of the sequences a terminal acts on: CSI, OSC
// (ended by BEL and by ST), DCS, C1 CSI raw and in UTF-8, and cut-off UTF-8.
std::string Hostile() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  for (std::string_view fragment :
       {"\x1b[31m", "\x1b[2J", "\x1b[?1049h", "\x1b]0;title\a", "\x1b]52;c;cGFzdGU=\x1b\\",
        "\x1bP+q544e\x1b\\",
        "\x9b"
        "6n",
        "\xc2\x9b"
        "6n",
        "\xc2\x85", "\xe2\x80", "\xf0\x9f\x98", "\x1b[", "\x1b", "\xed\xa0\x80"})
    bytes += fragment;
  return bytes;
}

// Shows every frame as a terminal would be sent it.
class RenderingDisplay : public console::Display {
 public:
  explicit RenderingDisplay(console::ColourMode mode) : renderer_(mode) {}
  void Present(const console::Screen& screen) override { out += renderer_.Render(screen); }
  std::string out;

 private:
  console::Renderer renderer_;
};

// Scripted keys that show the screen after every write (the console asks
// for a break after each), as a terminal that is drawn to at any moment
// would show it: an echo that the next error screen covers still counts.
class ShowingKeys : public console::KeySource {
 public:
  ShowingKeys(testing::ScriptedKeys& keys, const console::Screen& screen, console::Display& display)
      : keys_(keys), screen_(screen), display_(display) {}
  console::KeyEvent WaitKey() override { return keys_.WaitKey(); }
  bool TakeBreak() override {
    if (every_write) display_.Present(screen_);
    return keys_.TakeBreak();
  }
  bool every_write = true;
  void Discard() override { keys_.Discard(); }

 private:
  testing::ScriptedKeys& keys_;
  const console::Screen& screen_;
  console::Display& display_;
};

// A whole session over scratch directories (drive C and the current
// directory), its output rendered after every write and key.
struct RenderedSession {
  testing::TempDir scratch;
  std::string drive = scratch / "c";
  console::Screen screen;
  testing::ScriptedKeys keys;
  RenderingDisplay display;
  ShowingKeys showing{keys, screen, display};
  console::Console con{screen, showing, display};
  dosfs::Drives drives;
  dosfs::HostFileSystem disk;

  explicit RenderedSession(console::ColourMode mode = console::ColourMode::kAnsi16)
      : display(mode) {
    std::filesystem::create_directory(drive);
    if (!drives.Add("C=" + drive).empty()) std::abort();
  }
  int Run(std::string_view script) {
    dosfs::DosFiles files(disk, drives, scratch.path());
    keys.Type(script);
    int status = Program(con, files).Run();
    display.Present(screen);  // the final screen, as the terminal closes
    return status;
  }
};

TEST(BadInput, TheCheckCatchesWhatIsNotTheProgramsOwn) {
  for (std::string_view stray : {"\x1b]0;x\a", "\x9b", "\xc2\x9b", "\x1b[?1049h", "\x01", "\x7f",
                                 "\xff", "\x1b", "\xe2\x96", "\x1bP"})
    EXPECT_NE(StrayTerminalBytes(std::string("ok") + std::string(stray)), "")
        << ::testing::PrintToString(stray);
  EXPECT_EQ(StrayTerminalBytes("\x1b[0;97;41mA\x1b[25;1H\r\n\x1b[?7h\x1b[?25h\a\u2588"), "");
}

// Whatever a cell holds, in any colour mode, it is sent as its glyph.
TEST(BadInput, EveryCellByteIsSentAsAGlyph) {
  for (auto mode : {console::ColourMode::kAnsi16, console::ColourMode::kLinux,
                    console::ColourMode::kTrueColour}) {
    console::Screen screen;
    // 7, 8, 10 and 13 act as they are written, and no cell ever holds them.
    for (int b = 0; b < 256; ++b) {
      screen.SetAttribute(static_cast<uint8_t>(b));
      screen.Put(static_cast<uint8_t>(b));
    }
    console::Renderer renderer(mode);
    EXPECT_EQ(StrayTerminalBytes(renderer.Render(screen)), "");
    EXPECT_EQ(StrayTerminalBytes(console::PlainText(screen)), "");
  }
}

// Typed text in the line editor: the hostile bytes as keys, a line at a time
// (Enter, 13, only at the ends of the lines).
TEST(BadInput, TypedTextIsShownAsGlyphs) {
  RenderedSession s;
  std::string script;
  std::string bytes = Hostile();
  std::erase(bytes, '\r');
  for (std::size_t at = 0; at < bytes.size(); at += 60)
    script += "8c" + bytes.substr(at, 60) + "\r";
  EXPECT_EQ(s.Run(script + "qn"), 0);
  EXPECT_EQ(StrayTerminalBytes(s.display.out), "");
  // What was typed was shown: the glyph of 155 (a cent sign) went out.
  std::string cent;
  console::cp437::AppendGlyph(cent, 155);
  EXPECT_NE(s.display.out.find(cent), std::string::npos);
}

// The answer to the colour picker and the drive key, each byte in turn: the
// drive key is echoed as typed, and it names the file the update opens.
TEST(BadInput, EveryKeyAsPickerAnswerAndDriveKey) {
  for (int b = 0; b < 256; ++b) {
    std::string key(1, static_cast<char>(b));
    SCOPED_TRACE(b);
    RenderedSession picker;
    picker.showing.every_write = false;  // the answer is never echoed
    picker.Run("1" + key + "cqn");
    EXPECT_EQ(StrayTerminalBytes(picker.display.out), "");
    RenderedSession drive;
    drive.Run("Qy" + key);
    EXPECT_EQ(StrayTerminalBytes(drive.display.out), "");
    if (HasFailure()) return;
  }
}

// The lines of AUTOEXEC.BAT are read, filtered and written back, never shown.
TEST(BadInput, TheLinesOfAutoexecAreNotShown) {
  RenderedSession s;
  std::string lines;
  std::string bytes = Hostile();
  for (std::size_t at = 0; at < bytes.size(); at += 7) lines += bytes.substr(at, 7) + "\r\n";
  testing::WriteBytes(s.drive + "/AUTOEXEC.BAT", lines);
  EXPECT_EQ(s.Run("Qyc"), 0);
  EXPECT_EQ(StrayTerminalBytes(s.display.out), "");
  EXPECT_TRUE(testing::ReadBytes(s.drive + "/AUTOEXEC.BAT").ends_with("\r\n"));
}

// Command-line values and host paths go to stderr escaped.
TEST(BadInput, PrintableEscapesWhatATerminalWouldActOn) {
  struct Case {
    std::string_view text, shown;
  } cases[] = {
      {"C=/srv/dos", "C=/srv/dos"},
      {"caf\xc3\xa9 \xe2\x96\x88", "caf\xc3\xa9 \xe2\x96\x88"},
      {"\x1b]0;pwned\a", "\\x1b]0;pwned\\x07"},
      {"a\x9b"
       "2J",
       "a\\x9b2J"},
      {"a\xc2\x9b"
       "2J",
       "a\\xc2\\x9b2J"},
      {"tab\tnew\nline\r", "tab\\x09new\\x0aline\\x0d"},
      {"\x7f", "\\x7f"},
      {"cut \xe2\x96", "cut \\xe2\\x96"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {std::string_view("nul\0x", 5), "nul\\x00x"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.text), c.shown);
  EXPECT_EQ(StrayTerminalBytes(Printable(Hostile())), "");
}

}  // namespace
}  // namespace vorlindex
