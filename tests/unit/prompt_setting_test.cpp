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
  install::Drives drives;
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
  install::Drives drives;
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

  EXPECT_EQ(ReadPromptSource("E:", drives).Problem(),
            "cannot read E:\\AUTOEXEC.BAT: path not found (DOS error 3)");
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
  install::Drives drives;
  PromptSource source = ReadPromptSource(dir / "A.BAT", drives);
  prompt::RenderContext context;
  context.drive = 'E';
  EXPECT_EQ(PreviewReport("A.BAT", source.lines, context),
            "A.BAT, line 4: SET PROMPT=$e[1;32m$p$g\n"
            "It overrides the prompt set on lines 1 and 3.\n"
            "The prompt, as DOS shows it on drive E:\n"
            "  [light green]E:\\>\n");
  WriteBytes(dir / "B.BAT", "PROMPT $p\r\nPROMPT\r\n");
  EXPECT_EQ(PreviewReport("B.BAT", ReadPromptSource(dir / "B.BAT", drives).lines, context),
            "B.BAT, line 2: PROMPT\n"
            "It overrides the prompt set on line 1.\n"
            "It sets no text: the shell shows its default prompt.\n");
  // A raw control character in the file is not sent on.
  WriteBytes(dir / "C.BAT", "PROMPT \x1b[2J$p\r\n");
  EXPECT_EQ(PreviewReport("C.BAT", ReadPromptSource(dir / "C.BAT", drives).lines, context),
            "C.BAT, line 1: PROMPT ^[[2J$p\n"
            "The prompt, as DOS shows it on drive E:\n"
            "  [light grey]\u27e8clear screen\u27e9E:\\\n"
            "Warning: The prompt holds $e[2J, which clears the screen before every prompt: the "
            "output of each command is wiped.\n");
}

}  // namespace
}  // namespace vorlindex
