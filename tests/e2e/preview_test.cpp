// The report after a run, --preview, --from and --backup with the real
// binary: through pipes (colours named) and on a terminal (in colour).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "e2e_fixture.h"
#include "terminal_output_check.h"

namespace e2e {
namespace {

using vorlindex::testing::StrayTerminalBytes;

// The times in a text, masked: two runs show different ones.
std::string MaskTimes(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([ \d]\d:\d\d:\d\d\.\d\d)"), "HH:MM:SS.hh");
}

// The line after `header`.
std::string LineAfter(const std::string& text, const std::string& header) {
  size_t at = text.find(header);
  if (at == std::string::npos) return "(no '" + header + "')";
  at += header.size();
  return text.substr(at, text.find('\n', at) - at);
}

class PreviewTest : public VorlindexTest {
 protected:
  void SetUp() override {
    VorlindexTest::SetUp();
    std::filesystem::create_directories(Path("DIR"));
    WriteFile("DIR/AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n@PROMPT $P$G\r\n");
  }
  PipedRun Run(std::vector<std::string> args, const std::string& keys = "") {
    args.insert(args.begin(), VORLINDEX_BINARY);
    return RunPiped(args, {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, dir_, keys);
  }
  const std::string kPro = "$e[0m$e[1;31m$t$e[1;32m$p$e[1;37m$g";
  const std::string kRendering = "  [light red]HH:MM:SS.hh[light green]C:\\[white]>";
};

// The whole road: the report, the preview of what was written, a run from
// it that writes the same file again, and a backup.
TEST_F(PreviewTest, ReportPreviewFromAndBackup) {
  PipedRun run = Run({"--drive", "C=DIR"}, "1b3c8h>\rQyC");
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string prmpt = ReadFile("PRMPT.BAT");
  ASSERT_EQ(prmpt, PrmptBat(kPro));
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "colours sent into a pipe";
  EXPECT_NE(run.err.find("  C:\\AUTOEXEC.BAT  " + Path("DIR/AUTOEXEC.BAT") +
                         "  (3 lines kept, 0 dropped, below the new prompt block)\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("  PRMPT.BAT        " + Path("PRMPT.BAT") + "\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(LineAfter(MaskTimes(run.err), "The new prompt, as MS-DOS 6.22 shows it on drive C:\n"),
            kRendering)
      << run.err;
  EXPECT_NE(run.err.find("Warning: Line 7 of C:\\AUTOEXEC.BAT, below the new block, sets the "
                         "prompt again in DOS 3.3 and later (DOS 2 answers \"Bad command or file "
                         "name\" to a line that begins with \"@\"): \"@PROMPT $P$G\": the new "
                         "prompt will not show.\n"),
            std::string::npos)
      << run.err;

  PipedRun preview = Run({"--preview"});
  ASSERT_TRUE(preview.finished);
  EXPECT_EQ(preview.exit_code, 0) << preview.err;
  EXPECT_EQ(preview.err, "");
  EXPECT_EQ(MaskTimes(preview.out), "PRMPT.BAT, line 3: Prompt " + kPro +
                                        "$e[0;1m\n"
                                        "The prompt, as MS-DOS 6.22 shows it on drive C:\n" +
                                        kRendering + "\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"DIR", "PRMPT.BAT"})) << "preview wrote";

  // The mapped drive's AUTOEXEC.BAT: its last line wins.
  PipedRun drive = Run({"--drive", "C=DIR", "--preview", "C:"});
  EXPECT_EQ(drive.exit_code, 0) << drive.err;
  EXPECT_EQ(drive.out,
            "C:\\AUTOEXEC.BAT, line 7: @PROMPT $P$G\n"
            "It overrides the prompt set on line 3 on DOS 3.3 and later; DOS 2 answers \"Bad "
            "command or file name\" to a line that begins with \"@\" and keeps that prompt.\n"
            "The prompt, as MS-DOS 6.22 shows it on drive C:\n"
            "  [light grey]C:\\>\n");
  // The drive named in either case is named in capitals throughout.
  EXPECT_EQ(Run({"--drive", "c=DIR", "--preview", "c:"}).out, drive.out);

  // Read, then written anew in its place: the same bytes.
  PipedRun again = Run({"--from", "PRMPT.BAT", "--quiet"}, "Qn");
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_NE(again.out.find("File written:PRMPT.BAT!\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("Current Prompt: <TIME><DIR>>\n"), std::string::npos) << again.out;
  EXPECT_EQ(ReadFile("PRMPT.BAT"), prmpt);

  const std::string autoexec = ReadFile("DIR/AUTOEXEC.BAT");
  PipedRun backup = Run({"--drive", "C=DIR", "--backup"}, "QyC");
  EXPECT_EQ(backup.exit_code, 0) << backup.err;
  EXPECT_EQ(ReadFile("DIR/AUTOEXEC.BAK"), autoexec);
  EXPECT_NE(backup.err.find("  C:\\AUTOEXEC.BAK  " + Path("DIR/AUTOEXEC.BAK") +
                            "  (the old AUTOEXEC.BAT)\n"),
            std::string::npos)
      << backup.err;

  // Quiet: the warnings alone, which still say that the prompt will not
  // show; the drive in capitals, however its key was typed.
  PipedRun quiet = Run({"--drive", "C=DIR", "--quiet"}, "Qyc");
  EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
  EXPECT_EQ(quiet.err,
            "Warning: Line 11 of C:\\AUTOEXEC.BAT, below the new block, sets the prompt again "
            "in DOS 3.3 and later (DOS 2 answers \"Bad command or file name\" to a line that "
            "begins with \"@\"): \"@PROMPT $P$G\": the new prompt will not show.\n");
}

TEST_F(PreviewTest, NothingToPreviewOrToStartFrom) {
  WriteFile("NONE.BAT", "@echo off\r\n");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--preview"}, {"--preview", "NONE.BAT"}, {"--from", "NONE.BAT"}, {"--from", "C:"}}) {
    SCOPED_TRACE(args.back());
    PipedRun run = Run(args, "Qn");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "") << "a screen was drawn";
    EXPECT_EQ(run.err.rfind("vorlindex: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_FALSE(Exists("PRMPT.BAT"));
  // An unmapped drive is named as such; a prompt too long to hold is refused.
  EXPECT_EQ(Run({"--from", "C:"}).err,
            "vorlindex: --from cannot read C:\\AUTOEXEC.BAT: no drive C: is mapped (use --drive "
            "C=DIR)\n");
  EXPECT_EQ(Run({"--preview", "C:"}).err,
            "vorlindex: cannot read C:\\AUTOEXEC.BAT: no drive C: is mapped (use --drive C=DIR)\n");
  WriteFile("LONG.BAT", "PROMPT " + std::string(251, 'x') + "\r\n");
  PipedRun long_run = Run({"--from", "LONG.BAT"}, "Qn");
  EXPECT_EQ(long_run.exit_code, 1);
  EXPECT_EQ(long_run.out, "") << "a screen was drawn";
  EXPECT_NE(long_run.err.find("the prompt is too long to start from"), std::string::npos)
      << long_run.err;
  EXPECT_FALSE(Exists("PRMPT.BAT"));
  // A bare PROMPT starts from DOS's default prompt; "@" is noted after the run.
  WriteFile("BARE.BAT", "@PROMPT\r\n");
  PipedRun bare = Run({"--from", "BARE.BAT"}, "Qn");
  EXPECT_EQ(bare.exit_code, 0) << bare.err;
  EXPECT_NE(bare.out.find("Current Prompt: <DRIVE>>\n"), std::string::npos) << bare.out;
  EXPECT_NE(bare.err.find("vorlindex: --from BARE.BAT, line 1 begins with \"@\""),
            std::string::npos)
      << bare.err;
  EXPECT_EQ(ReadFile("PRMPT.BAT"), PrmptBat("$e[0m$n$g"));
  std::filesystem::remove(Path("PRMPT.BAT"));
  EXPECT_EQ(Run({"--quiet"}, "Qn").err, "");
  EXPECT_EQ(Run({}, "3c").err.find("Files written"), std::string::npos) << "a report after a break";
}

// On a terminal the report is in the terminal's colours, below the final
// screen, which stays whole.
TEST_F(PreviewTest, ReportInColourBelowTheScreen) {
  StartAndWaitForBuildScreen({"--drive", "C=DIR"}, ColourMode::kTrueColour, {80, 40});
  s_.Send("1b3c8h>\rQyC");
  ExpectExit(0);
  EXPECT_TRUE(
      TextAt(s_, 1, 19, "File written:PRMPT.BAT!", kMagenta, kBlack, ColourMode::kTrueColour));
  EXPECT_TRUE(TextAt(s_, 1, 23, "Current Prompt: ", kLightGreen, kBlack, ColourMode::kTrueColour));
  EXPECT_TRUE(TextAt(s_, 17, 23, "<TIME>", kLightRed, kBlack, ColourMode::kTrueColour));
  EXPECT_NE(s_.RowText(25).find("Vorlindex ver. " VORLINDEX_VERSION), std::string::npos) << Dump();
  EXPECT_EQ(s_.RowText(26).rfind("Files written:", 0), 0u) << Dump();
  int row = 0;
  for (int r = 26; r <= 40 && row == 0; ++r)
    if (s_.RowText(r).rfind("The new prompt", 0) == 0) row = r + 1;
  ASSERT_NE(row, 0) << Dump();
  // "  " then the time in light red, the root in light green, ">" in white:
  // 16-colour SGR even on a 24-bit terminal.
  const struct {
    int from, to, fg;
  } runs[] = {{3, 13, kLightRed}, {14, 16, kLightGreen}, {17, 17, kWhite}};
  for (const auto& r : runs) {
    for (int col = r.from; col <= r.to; ++col) {
      ScreenCell cell = s_.Cell(col, row);
      EXPECT_EQ(cell.fg, r.fg) << "col " << col << "\n" << Dump();
      EXPECT_FALSE(cell.fg_rgb) << "col " << col;
    }
  }
  EXPECT_EQ(MaskTimes(s_.RowText(row)).substr(0, 17), "  HH:MM:SS.hhC:\\>");
  EXPECT_NE(s_.ScreenText().find("the new prompt will not show."), std::string::npos) << Dump();
  EXPECT_TRUE(TerminalRestored(s_));
  EXPECT_TRUE(s_.PenIsDefault()) << "colours left on";
}

TEST_F(PreviewTest, PreviewInColourOnATerminal) {
  WriteFile("P.BAT", PrmptBat("$e[0m$e[1;33m$n$e[2J$e[1;34m$g"));
  Start({"--preview", "P.BAT"});
  ExpectExit(0);
  EXPECT_EQ(s_.RowText(2).rfind("The prompt, as MS-DOS 6.22 shows it on drive C:", 0), 0u)
      << Dump();
  // The clear wipes the "C" before it: a marker on its own line, then
  // what the screen shows after it, in DOS's colours on DOS's black,
  // whatever the terminal's own background; the marker, the indent and the
  // report's words in the terminal's own colours.
  EXPECT_EQ(s_.RowText(3).rfind("  \u27e8clear screen\u27e9", 0), 0u) << Dump();
  EXPECT_TRUE(TextAt(s_, 3, 4, ">", kLightBlue, kBlack));
  EXPECT_TRUE(TextAt(s_, 1, 4, "  ", kNoColour, kNoColour));
  EXPECT_TRUE(TextAt(s_, 1, 2, "The prompt", kNoColour, kNoColour));
  EXPECT_EQ(s_.Cell(4, 4).bg, kNoColour) << "the black runs on past the prompt";
  EXPECT_EQ(s_.Output().find("\x1b[2J"), std::string::npos) << "the clear screen was sent";
  EXPECT_NE(s_.RowText(5).find("clears the screen before every prompt"), std::string::npos)
      << Dump();
  EXPECT_TRUE(s_.PenIsDefault());
}

// Markers and glyphs as the screen's glyph set has them: the locale's, or
// the one --ascii or --utf8 asks for.
TEST_F(PreviewTest, MarkersInTheScreensGlyphSet) {
  WriteFile("P.BAT", "PROMPT $e[2J\xdb$p\r\n");
  auto preview = [&](const std::string& lang, const std::vector<std::string>& more) {
    std::vector<std::string> argv = {VORLINDEX_BINARY, "--preview", "P.BAT"};
    argv.insert(argv.end(), more.begin(), more.end());
    return RunPiped(argv, {{"TERM", "xterm-256color"}, {"LANG", lang}}, dir_, "").out;
  };
  const std::string utf8 = "  \u27e8clear screen\u27e9\n  [light grey]\u2588C:\\\n";
  const std::string ascii = "  <clear screen>\n  [light grey]#C:\\\n";
  EXPECT_NE(preview("C.UTF-8", {}).find(utf8), std::string::npos) << preview("C.UTF-8", {});
  EXPECT_NE(preview("C", {}).find(ascii), std::string::npos) << preview("C", {});
  EXPECT_NE(preview("C.UTF-8", {"--ascii"}).find(ascii), std::string::npos);
  EXPECT_NE(preview("C", {"--utf8"}).find(utf8), std::string::npos);
}

// --dos chooses the shell's codes and its console driver's rules: $a and
// $s are DOSBox-X's alone; a key redefined is acted on by ANSI.SYS and by
// DOSBox-X's console, which also takes "l" as a redefinition, and by no
// other DOSBox.
TEST_F(PreviewTest, TheTargetChoosesCodesAndConsole) {
  WriteFile("P.BAT", "PROMPT [$a$s]$e[65;66pX$e[7lY$g\r\n");
  const struct {
    const char* target;
    const char* shown;
  } cases[] = {
      {"6", "  \u27e8key redefined\u27e9\n  [light grey][]XY>\n"},
      {"2", "  \u27e8key redefined\u27e9\n  [light grey][]XY>\n"},
      {"dosbox", "  [light grey][]XY>\n"},
      {"dosbox-x", "  \u27e8key redefined\u27e9\u27e8key redefined\u27e9\n  [light grey][& ]XY>\n"},
  };
  for (const auto& c : cases) {
    const PipedRun run = Run({"--dos", c.target, "--preview", "P.BAT"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << c.target << ":\n" << run.out;
  }
}

TEST_F(PreviewTest, FromShowsTheItemsOnTheStartScreen) {
  WriteFile("P.BAT", PrmptBat(kPro));
  StartAndWaitForBuildScreen({"--from", "P.BAT"});
  EXPECT_TRUE(TextAt(s_, 17, 23, "<TIME>", kLightRed));
  EXPECT_TRUE(TextAt(s_, 23, 23, "<DIR>", kLightGreen));
  EXPECT_TRUE(TextAt(s_, 28, 23, ">", kWhite));
  TypeUntilText("6", 23, "<CR/LF>");
  EXPECT_TRUE(TextAt(s_, 29, 23, "<CR/LF>", kWhite));
  s_.Send("Qn");
  ExpectExit(0);
  EXPECT_EQ(ReadFile("PRMPT.BAT"), PrmptBat(kPro + "$_"));
}

// Control bytes in the file's prompt are its text: each shows as its glyph
// on the build screen, none is sent to the terminal as a control (no bell,
// no cursor move), and the file is written back as it was.
TEST_F(PreviewTest, FromShowsControlBytesAsGlyphs) {
  const std::string pro = std::string(
      "$e[0mA\aB\bC\x1b"
      "c\x7f\x01\x0c\tD",
      17);
  WriteFile("P.BAT", PrmptBat(pro));
  StartAndWaitForBuildScreen({"--from", "P.BAT"});
  EXPECT_TRUE(TextAt(s_, 17, 23, "A\u2022B\u25d8C\u2190c\u2302\u263a\u2640\u25cbD", kWhite))
      << Dump();
  EXPECT_EQ(s_.Output().find('\a'), std::string::npos) << "a bell sent";
  EXPECT_EQ(StrayTerminalBytes(s_.Output()), "");
  s_.Send("Qn");
  ExpectExit(0);
  EXPECT_EQ(ReadFile("PRMPT.BAT"), PrmptBat(pro));
}

}  // namespace
}  // namespace e2e
