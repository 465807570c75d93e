// Batch lines that set the prompt, and the prompt a batch file sets in the
// end: what --preview and --from read.
#include "install/prompt_setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "install_session.h"
#include "program/prompt_source.h"
#include "program/report.h"

namespace vorlindex {
namespace {

using testing::TempDir;
using testing::WriteBytes;

TEST(PromptSetting, LinesThatSetThePromptAndLinesThatDoNot) {
  const struct {
    const char* line;
    std::optional<std::string> value;
  } cases[] = {
      {"PROMPT $p$g", "$p$g"},
      {"prompt $p$g", "$p$g"},
      {"@PROMPT $P$G", "$P$G"},
      {"  PROMPT $p$g", "$p$g"},
      {"\t@ @Prompt  $t", "$t"},
      {"PROMPT=$n$g", "$n$g"},
      {"PROMPT = $n", "$n"},
      {"PROMPT", ""},
      {"PROMPT   ", ""},
      {"SET PROMPT=$e[1m$p$g ", "$e[1m$p$g "},
      {"set   prompt=x", "x"},
      {"@SET PROMPT=", ""},
      {"SET PROMPT=a=b", "a=b"},
      // DOS skips blanks, tabs, commas, semicolons and equals signs after
      // the command's name; a redirection may follow it directly.
      {"PROMPT ,;[$n]", "[$n]"},
      {"PROMPT,;[$n]", "[$n]"},
      {"prompt\t,;=[$n]", "[$n]"},
      {"PROMPT;", ""},
      {"PROMPT>x", ">x"},
      {"SET PROMPT=,x", ",x"},
      // Not the prompt.
      {"SET PROMPT =x", std::nullopt},
      {"SET PROMPTX=x", std::nullopt},
      {"SETPROMPT=x", std::nullopt},
      {"PROMPTS $p", std::nullopt},
      {"PROMPT$p$g", std::nullopt},
      {"PROMP $p", std::nullopt},
      {"rem PROMPT $p", std::nullopt},
      {"ECHO PROMPT $p", std::nullopt},
      {"IF EXIST X PROMPT $p", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> got = install::PromptSetBy(c.line);
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.value)
        << c.line;
  }
}

TEST(PromptSetting, TheFileIsReadAsDosReadsIt) {
  TempDir dir;
  // A CR alone ends a line too; a Ctrl-Z ends the file.
  WriteBytes(dir / "A.BAT", "prompt 1\rPROMPT 2\r\nrem\nSET PROMPT=3\x1aPROMPT 4\r\n");
  dosfs::Drives drives;
  PromptSource source = ReadPromptSource(dir / "a.bat", drives);
  ASSERT_EQ(source.Problem(), "");
  ASSERT_EQ(source.lines.size(), 3u);
  EXPECT_EQ(source.lines[2].number, 4);
  EXPECT_EQ(source.lines[2].text, "SET PROMPT=3");
  EXPECT_EQ(source.drive, 'C');
}

TEST(PromptSetting, FilesByDriveDosPathHostPathOrBareName) {
  TempDir dir;
  std::filesystem::create_directories(dir / "d/SUB");
  WriteBytes(dir / "d/autoexec.bat", "@PROMPT $P$G\r\n");
  WriteBytes(dir / "d/SUB/P.BAT", "PROMPT x\r\n");
  dosfs::Drives drives;
  ASSERT_EQ(drives.Add("D=" + (dir / "d")), "");

  PromptSource source = ReadPromptSource("d:", drives);
  EXPECT_EQ(source.Problem(), "");
  EXPECT_EQ(source.shown, "D:\\AUTOEXEC.BAT") << "the drive in capitals, as everywhere";
  EXPECT_EQ(source.drive, 'D');
  ASSERT_EQ(source.lines.size(), 1u);
  EXPECT_EQ(source.lines[0].text, "@PROMPT $P$G");

  source = ReadPromptSource("D:\\sub\\p.bat", drives);
  EXPECT_EQ(source.Problem(), "");
  ASSERT_EQ(source.lines.size(), 1u);

  source = ReadPromptSource(dir / "d/SUB/P.BAT", drives);
  EXPECT_EQ(source.Problem(), "");
  EXPECT_EQ(source.drive, 'C');

  // A drive not mapped is named, as the interactive run names it.
  EXPECT_EQ(ReadPromptSource("E:", drives).Problem(),
            "cannot read E:\\AUTOEXEC.BAT: no drive E: is mapped (use --drive E=DIR)");
  EXPECT_EQ(ReadPromptSource("e:\\X.BAT", drives).Problem(),
            "cannot read E:\\X.BAT: no drive E: is mapped (use --drive E=DIR)");
  EXPECT_EQ(ReadPromptSource(dir / "none.bat", drives).Problem(),
            "cannot read " + (dir / "none.bat") + ": file not found (DOS error 2)");
  EXPECT_EQ(ReadPromptSource(dir / "d", drives).Problem(),
            "cannot read " + (dir / "d") + ": access denied (DOS error 5)");
  WriteBytes(dir / "none.bat", "@echo off\r\nSET PROMPT =x\r\n");
  EXPECT_EQ(ReadPromptSource(dir / "none.bat", drives).Problem(),
            dir / "none.bat" +
                " sets no prompt: none of its lines is a PROMPT, @PROMPT, PROMPT= or SET PROMPT= "
                "command");
}

TEST(PromptSetting, PreviewNamesTheLineAndWhatItOverrides) {
  TempDir dir;
  WriteBytes(dir / "A.BAT", "prompt $t\r\n@echo off\r\nPROMPT=$n\r\nSET PROMPT=$e[1;32m$p$g\r\n");
  dosfs::Drives drives;
  PromptSource source = ReadPromptSource(dir / "A.BAT", drives);
  compose::RenderContext context;
  context.drive = 'E';
  EXPECT_EQ(PreviewReport("A.BAT", source.lines, context),
            "A.BAT, line 4: SET PROMPT=$e[1;32m$p$g\n"
            "It overrides the prompt set on lines 1 and 3.\n"
            "The prompt, as MS-DOS 6.22 shows it on drive E:\n"
            "  [light green]E:\\>\n");
  WriteBytes(dir / "B.BAT", "PROMPT $p\r\nPROMPT\r\n");
  EXPECT_EQ(PreviewReport("B.BAT", ReadPromptSource(dir / "B.BAT", drives).lines, context),
            "B.BAT, line 2: PROMPT\n"
            "It overrides the prompt set on line 1.\n"
            "It sets no text: MS-DOS 6.22 shows its default prompt, $n$g, on drive E:\n"
            "  [light grey]E>\n");
  // A raw control character in the file is not sent on.
  WriteBytes(dir / "C.BAT", "PROMPT \x1b[2J$p\r\n");
  EXPECT_EQ(PreviewReport("C.BAT", ReadPromptSource(dir / "C.BAT", drives).lines, context),
            "C.BAT, line 1: PROMPT ^[[2J$p\n"
            "The prompt, as MS-DOS 6.22 shows it on drive E:\n"
            "  \u27e8clear screen\u27e9\n"
            "  [light grey]E:\\\n"
            "Warning: The prompt holds $e[2J, which clears the screen before every prompt: the "
            "output of each command is wiped.\n");
}

// What DOS does to the line before the command runs: "%" expanded,
// redirections taken off, "@" unknown to DOS 2.
TEST(PromptSetting, PreviewShowsTheLineAsDosRunsIt) {
  TempDir dir;
  dosfs::Drives drives;
  compose::RenderContext context;
  auto preview = [&](const std::string& text) {
    WriteBytes(dir / "P.BAT", text + "\r\n");
    const PromptSource source = ReadPromptSource(dir / "P.BAT", drives, context.target);
    return PreviewReport("P.BAT", source.lines, context, &source.run);
  };
  // An unset variable: MS-DOS 2 keeps its name and closing "%", the later
  // shells drop it whole.
  context.target = batch::DosTarget::kMsDos2;
  EXPECT_EQ(preview("PROMPT 100% off, 50%% and %1 x%0$g"),
            "P.BAT, line 1: PROMPT 100% off, 50%% and %1 x%0$g\n"
            "The prompt, as MS-DOS 2 shows it on drive C:\n"
            "  [light grey]100 off, 50% and %1 xP>\n");
  context.target = batch::DosTarget::kMsDos6;
  EXPECT_EQ(preview("PROMPT 100% off, 50%% and %1 x%0$g"),
            "P.BAT, line 1: PROMPT 100% off, 50%% and %1 x%0$g\n"
            "The prompt, as MS-DOS 6.22 shows it on drive C:\n"
            "  [light grey]1001 xP>\n");
  EXPECT_EQ(preview("PROMPT %comspec%$g"),
            "P.BAT, line 1: PROMPT %comspec%$g\n"
            "The prompt, as MS-DOS 6.22 shows it on drive C:\n"
            "  [light grey]C:\\COMMAND.COM>\n");
  // A prompt line that never runs: the file, run, sets none.
  EXPECT_EQ(preview("GOTO end\r\nPROMPT x\r\n:end"),
            "P.BAT sets no prompt as it runs now.\n"
            "Line 2, which sets the prompt, does not run as the file runs with the drives as they "
            "are now.\n");
  EXPECT_EQ(preview("PROMPT $p>nul"),
            "P.BAT, line 1: PROMPT $p>nul\n"
            "The prompt, as MS-DOS 6.22 shows it on drive C:\n"
            "  [light grey]C:\\\n"
            "Warning: The prompt line holds a raw \">\", which DOS reads as sending the output to "
            "the file \"nul\" (it creates it): it is not part of the prompt (write $g for a >).\n");
  EXPECT_EQ(preview("PROMPT $p>"),
            "P.BAT, line 1: PROMPT $p>\n"
            "DOS does not run the command: the prompt stays as it was.\n"
            "Warning: The prompt line holds a raw \">\", which DOS reads as sending the output to "
            "a file, but no file name follows: DOS answers \"File creation error\" and the "
            "prompt stays as it was (write $g for a >).\n");
  EXPECT_EQ(preview("PROMPT a|dir"),
            "P.BAT, line 1: PROMPT a|dir\n"
            "The prompt, as MS-DOS 6.22 shows it on drive C:\n"
            "  [light grey]a\n"
            "Warning: The prompt line holds a raw \"|\", which DOS reads as a pipe: the prompt is "
            "the text before it, and \"dir\" runs as a command of its own (write $b for a |).\n");
  EXPECT_NE(preview("PROMPT a<in.txt").find("\"File not found\""), std::string::npos);
  EXPECT_EQ(preview("PROMPT ,;[$n]"),
            "P.BAT, line 1: PROMPT ,;[$n]\n"
            "The prompt, as MS-DOS 6.22 shows it on drive C:\n"
            "  [light grey][C]\n");
  // DOSBox-X's PROMPT drops only the one character after its name.
  context.target = batch::DosTarget::kDosboxX;
  EXPECT_EQ(preview("PROMPT ,;[$n]"),
            "P.BAT, line 1: PROMPT ,;[$n]\n"
            "The prompt, as DOSBox-X shows it on drive C:\n"
            "  [light grey],;[C]\n");
  context.target = batch::DosTarget::kMsDos6;
  EXPECT_EQ(preview("@PROMPT $n$g"),
            "P.BAT, line 1: @PROMPT $n$g\n"
            "\"@\" before a command is new in DOS 3.3: DOS 2 answers \"Bad command or file name\" "
            "and keeps its prompt.\n"
            "The prompt, as MS-DOS 6.22 shows it on drive C:\n"
            "  [light grey]C>\n");
  EXPECT_EQ(preview("PROMPT $p\r\n@PROMPT $n$g").substr(0, 183),
            "P.BAT, line 2: @PROMPT $n$g\n"
            "It overrides the prompt set on line 1 on DOS 3.3 and later; DOS 2 answers \"Bad "
            "command or file name\" to a line that begins with \"@\" and keeps that prompt.\n");
}

// The prompt a file leaves is the one its run leaves: the same whether the
// file is named by its host path or as a drive's AUTOEXEC.BAT, and the same
// prompt that --from starts from.
TEST(PromptSetting, EveryViewOfAFileShowsThePromptItsRunLeaves) {
  const struct {
    const char* file;
    std::vector<std::string> exist;  // other files on the drive
    batch::DosTarget target;
    const char* shown;  // the rendering's row
    const char* claim;  // a line the preview says, or ""
  } cases[] = {
      {"PROMPT $p$g\r\nIF EXIST X GOTO skip\r\nPROMPT $n$g\r\n:skip\r\n",
       {},
       batch::DosTarget::kMsDos6,
       "  [light grey]C>",
       "The IF or FOR on line 2 decides that it runs, with the drives as they are now."},
      {"PROMPT $p$g\r\nIF EXIST X GOTO skip\r\nPROMPT $n$g\r\n:skip\r\n",
       {"X"},
       batch::DosTarget::kMsDos6,
       "  [light grey]C:\\>",
       "Line 3, which sets the prompt, does not run as the file runs with the drives as they "
       "are now."},
      {"SET NAME=Bob\r\nSET PROMPT=[%NAME%]$g\r\n",
       {},
       batch::DosTarget::kMsDos6,
       "  [light grey][Bob]>",
       ""},
      {"SET NAME=Bob\r\nSET PROMPT=[%NAME%]$g\r\n",
       {},
       batch::DosTarget::kMsDos2,
       "  [light grey][Bob]>",
       ""},
      {"FOR %%a IN (y) DO PROMPT %%a$g\r\n", {}, batch::DosTarget::kMsDos6, "  [light grey]y>", ""},
      {"PROMPT a$g\r\nCALL P.BAT\r\n",
       {"P.BAT"},
       batch::DosTarget::kMsDos6,
       "  [light grey]p>",
       "C:\\P.BAT (run from "},
      {"PROMPT a$g\r\nCALL P.BAT\r\n",
       {"P.BAT"},
       batch::DosTarget::kMsDos2,
       "  [light grey]a>",
       "Line 2, \"CALL P.BAT\": DOS answers \"Bad command or file name\"."},
      {"PROMPT a$g\r\n@PROMPT b$g\r\n",
       {},
       batch::DosTarget::kMsDos2,
       "",
       "DOS does not run the command: the prompt stays as it was."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    WriteBytes(dir / "AUTOEXEC.BAT", c.file);
    for (const std::string& f : c.exist) WriteBytes(dir / f, "PROMPT p$g\r\n");
    dosfs::Drives drives;
    ASSERT_EQ(drives.Add("C=" + dir.path()), "");
    compose::RenderContext context;
    context.target = c.target;
    std::vector<std::string> previews;
    for (const std::string& name : std::vector<std::string>{"C:", dir / "AUTOEXEC.BAT"}) {
      const PromptSource source = ReadPromptSource(name, drives, c.target);
      ASSERT_EQ(source.Problem(), "");
      std::string preview = PreviewReport(source.shown, source.lines, context, &source.run);
      if (*c.shown != '\0') {
        EXPECT_NE(preview.find(std::string("\n") + c.shown + "\n"), std::string::npos) << preview;
        // --from starts from the prompt shown.
        const std::string from = compose::RenderPrompt(StartPointOf(source).value, context);
        EXPECT_EQ("  " + from, c.shown);
      }
      if (*c.claim != '\0') {
        EXPECT_NE(preview.find(c.claim), std::string::npos) << preview;
      }
      previews.push_back(preview.substr(preview.find('\n')));
    }
    // Apart from the file's name in the first line, the two say the same.
    EXPECT_EQ(previews[0], previews[1]);
  }
}

// A line of a batch file run by one that AUTOEXEC.BAT runs is credited to
// the file it stands in, and each file on the way is named.
TEST(PromptSetting, APromptSetTwoFilesDownNamesEachFile) {
  TempDir dir;
  WriteBytes(dir / "AUTOEXEC.BAT", "CALL A\r\n");
  WriteBytes(dir / "A.BAT", "@echo off\r\nCALL B\r\n");
  WriteBytes(dir / "B.BAT", "PROMPT b$g\r\n");
  dosfs::Drives drives;
  ASSERT_EQ(drives.Add("C=" + dir.path()), "");
  compose::RenderContext context;
  const PromptSource source = ReadPromptSource("C:", drives);
  EXPECT_EQ(PreviewReport(source.shown, source.lines, context, &source.run),
            "C:\\B.BAT (run from C:\\A.BAT, run from C:\\AUTOEXEC.BAT), line 1: PROMPT b$g\n"
            "The prompt, as MS-DOS 6.22 shows it on drive C:\n"
            "  [light grey]b>\n");
}

TEST(PromptSetting, FromStartsFromWhatTheProgramCanHold) {
  TempDir dir;
  dosfs::Drives drives;
  auto start = [&](const std::string& text) {
    WriteBytes(dir / "P.BAT", text + "\r\n");
    return StartPointOf(ReadPromptSource(dir / "P.BAT", drives));
  };
  StartPoint s = start("PROMPT $p$g");
  EXPECT_EQ(s.value, "$p$g");
  EXPECT_EQ(s.problem, "");
  EXPECT_EQ(s.note, "");
  // 250 characters after the start code fit; 251 do not.
  EXPECT_EQ(start("PROMPT $e[0m" + std::string(250, 'x') + "$e[0;1m").problem, "");
  EXPECT_EQ(start("PROMPT $E[0m" + std::string(251, 'x') + "$E[0;1m").problem,
            (dir / "P.BAT") +
                ", line 1: the prompt is too long to start from: its codes take 251 characters "
                "after the start code $e[0m, and the program holds 255 characters of prompt in "
                "all, 250 after that code");
  // A byte that would break the prompt line, or end the file, in the block
  // written is refused, from a file (a NUL is all a line can hold) or from
  // the history, as a prompt too long is.
  EXPECT_EQ(start(std::string("PROMPT $p\0$g", 12)).problem,
            (dir / "P.BAT") +
                ", line 1: the prompt cannot be started from: it holds a NUL (code 0) at "
                "character 3, which would break the prompt line where the prompt block is "
                "written");
  struct Case {
    std::string value;
    std::string problem;  // after "history entry 1: the prompt cannot be started from: "
  };
  const Case cases[] = {
      {"$p\r\ndel c:\\*.*\r\n$g",
       "it holds a carriage return (code 13) at character 3, which would break the prompt line"},
      {"$p\ndel",
       "it holds a line feed (code 10) at character 3, which would break the prompt "
       "line"},
      {"$p$g\x1a", "it holds a Ctrl-Z (code 26) at character 5, which would end the batch file"},
      {std::string("\0", 1),
       "it holds a NUL (code 0) at character 1, which would break the "
       "prompt line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(StartPointOf(c.value, "history entry 1").problem,
              "history entry 1: the prompt cannot be started from: " + c.problem +
                  " where the prompt block is written");
  }
  EXPECT_EQ(StartPointOf("$p\x1b[1m\t$g", "history entry 1").problem, "")
      << "other control bytes stand in a batch line as they are";
  EXPECT_EQ(start("  @prompt $n").note,
            (dir / "P.BAT") +
                ", line 1 begins with \"@\", which is new in DOS 3.3: DOS 2 answers \"Bad command "
                "or file name\" to it and keeps its prompt");
}

}  // namespace
}  // namespace vorlindex

namespace vorlindex {
namespace {

// What a batch line does, as the later-lines scan reads it.
TEST(PromptSetting, WhatABatchLineDoes) {
  using Kind = install::BatchLine::Kind;
  const struct {
    const char* line;
    Kind kind;
    const char* name;
    const char* value;
    const char* flags;  // "@", "if", "for"
  } cases[] = {
      {"PROMPT $p$g", Kind::kPrompt, "", "$p$g", ""},
      {"@prompt $n", Kind::kPrompt, "", "$n", "@"},
      {"IF EXIST C:\\X.TXT PROMPT $d", Kind::kPrompt, "", "$d", "if"},
      {"if not errorlevel 1 set prompt=$t", Kind::kPrompt, "", "$t", "if"},
      {"IF \"%1\"==\"\" GOTO :End", Kind::kGoto, "End", "", "if"},
      {"IF a==b IF c==d CALL X.BAT", Kind::kCall, "X.BAT", "", "if"},
      {"FOR %%A IN (1 2) DO PROMPT %%A", Kind::kPrompt, "", "%%A", "for"},
      {"goto start", Kind::kGoto, "start", "", ""},
      {"  :START here", Kind::kLabel, "START", "", ""},
      {"CALL C:\\UTIL\\MENU.BAT 1", Kind::kCall, "C:\\UTIL\\MENU.BAT", "", ""},
      {"SETUP.BAT /Q", Kind::kRun, "SETUP.BAT", "", ""},
      {"C:\\DOS\\MOUSE", Kind::kRun, "C:\\DOS\\MOUSE", "", ""},
      {"SET BLASTER=A220 I5", Kind::kSet, "BLASTER", "A220 I5", ""},
      {"SET X=", Kind::kSet, "X", "", ""},
      {"PATH C:\\DOS;C:\\UTIL", Kind::kPath, "", "C:\\DOS;C:\\UTIL", ""},
      {"path=c:\\dos", Kind::kPath, "", "c:\\dos", ""},
      {"PATH ;", Kind::kPath, "", "", ""},
      {"echo.", Kind::kEcho, "", "", ""},
      {"@ECHO \x1b[1;37;44m", Kind::kEcho, "", "\x1b[1;37;44m", "@"},
      // Nothing that matters here.
      {"PATH", Kind::kNothing, "", "", ""},
      {"SET", Kind::kNothing, "", "", ""},
      {"rem GOTO x", Kind::kNothing, "", "", ""},
      {"CLS", Kind::kNothing, "", "", ""},
      {"D:", Kind::kNothing, "", "", ""},
      {"IF EXIST", Kind::kNothing, "", "", "if"},
      {"FOR %%A IN (1)", Kind::kNothing, "", "", ""},
  };
  for (const auto& c : cases) {
    const install::BatchLine b = install::ReadBatchLine(c.line);
    std::string flags = b.at_sign ? "@" : "";
    flags += b.conditional ? "if" : "";
    flags += b.repeated ? "for" : "";
    EXPECT_EQ(b.kind, c.kind) << c.line;
    EXPECT_EQ(b.name, c.name) << c.line;
    EXPECT_EQ(b.value, c.value) << c.line;
    EXPECT_EQ(flags, c.flags) << c.line;
  }
}

}  // namespace
}  // namespace vorlindex
