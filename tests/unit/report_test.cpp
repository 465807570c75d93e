// The report after a normal end: the files written, the new prompt as DOS
// shows it, and the warnings; plain with colours named, or in colour.
#include "program/report.h"

#include <gtest/gtest.h>

#include <string>

#include "install_session.h"

namespace vorlindex {
namespace {

using testing::InstallSession;

compose::RenderContext Context(compose::Style style = compose::Style::kNamed) {
  compose::RenderContext c;
  c.clock = {2025, 6, 30, 1, 14, 5, 9, 50};
  c.style = style;
  return c;
}

std::string Report(const InstallSession& s, compose::Style style = compose::Style::kNamed) {
  const compose::PromptBuilder& b = s.program->builder();
  return RunReport(s.Summary(), b.prompt_codes(), b.typed_texts(), Context(style));
}

TEST(Report, AnUpdateWhoseFileSetsThePromptAgain) {
  InstallSession s;
  s.SetAutoexec("@ECHO OFF\r\nPATH C:\\DOS\r\n@PROMPT $P$G\r\n");
  ASSERT_EQ(s.Run("1b3c8h>\rQyc"), 0);
  EXPECT_EQ(Report(s),
            "Files written:\n"
            "  C:\\AUTOEXEC.BAT  " +
                s.drive +
                "/AUTOEXEC.BAT  (3 lines kept, 0 dropped, below "
                "the new prompt block)\n"
                "  PRMPT.BAT        " +
                s.cwd +
                "/PRMPT.BAT\n"
                "The new prompt, as MS-DOS 6.22 shows it on drive C:\n"
                "  [light red]14:05:09.50[light green]C:\\[white]>\n"
                "Warning: Line 7 of C:\\AUTOEXEC.BAT, below the new block, sets the prompt again "
                "in DOS 3.3 and later (DOS 2 answers \"Bad command or file name\" to a line that "
                "begins with \"@\"): \"@PROMPT $P$G\": the new prompt will not show.\n");
  // On a terminal: the rendered prompt in DOS's colours on DOS's black,
  // its own words in the terminal's default colours (no colour sent for
  // them at all), the indent included, and the colours reset before each
  // line end.
  const std::string ansi = Report(s, compose::Style::kAnsi);
  const std::string rendering =
      "  \x1b[0;91;40m14:05:09.50\x1b[0;92;40mC:\\\x1b[0;97;40m>\x1b[0m\n";
  const std::size_t at = ansi.find(rendering);
  ASSERT_NE(at, std::string::npos) << ansi;
  std::string words = ansi;
  words.erase(at, rendering.size());
  EXPECT_EQ(words.find('\x1b'), std::string::npos) << words;

  // Quiet: the warnings alone.
  const compose::PromptBuilder& b = s.program->builder();
  EXPECT_EQ(RunReport(s.Summary(), b.prompt_codes(), b.typed_texts(), Context(),
                      ReportParts::kWarningsOnly),
            "Warning: Line 7 of C:\\AUTOEXEC.BAT, below the new block, sets the prompt again "
            "in DOS 3.3 and later (DOS 2 answers \"Bad command or file name\" to a line that "
            "begins with \"@\"): \"@PROMPT $P$G\": the new prompt will not show.\n");
}

TEST(Report, DeclinedCreatedAndBackedUp) {
  InstallSession declined;
  ASSERT_EQ(declined.Run("6Qn"), 0);
  EXPECT_EQ(Report(declined),
            "Files written:\n"
            "  PRMPT.BAT  " +
                declined.cwd +
                "/PRMPT.BAT\n"
                "The new prompt, as MS-DOS 6.22 shows it on drive C:\n"
                "  \n  \n");
  InstallSession empty;
  ASSERT_EQ(empty.Run("Qn"), 0);
  EXPECT_NE(Report(empty).find("C:\n  (nothing: an empty prompt)\n"), std::string::npos)
      << Report(empty);

  InstallSession created;
  created.options.backup = true;
  ASSERT_EQ(created.Run("5aQyC"), 0);
  const std::string report = Report(created);
  EXPECT_NE(report.find("  C:\\AUTOEXEC.BAT  " + created.drive +
                        "/AUTOEXEC.BAT  (new: there was none; the new prompt block above one "
                        "rem line)\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("No AUTOEXEC.BAK: there was no AUTOEXEC.BAT to keep.\n"),
            std::string::npos);
  EXPECT_NE(report.find("  [dark grey]C\n"), std::string::npos) << report;

  InstallSession backed_up;
  backed_up.options.backup = true;
  backed_up.SetAutoexec("rem\r\n");
  ASSERT_EQ(backed_up.Run("QyC"), 0);
  EXPECT_NE(Report(backed_up).find("  C:\\AUTOEXEC.BAK  " + backed_up.drive +
                                   "/AUTOEXEC.BAK  (the old AUTOEXEC.BAT)\n"),
            std::string::npos)
      << Report(backed_up);
}

TEST(Report, TheDriveChosenIsTheOnePShows) {
  InstallSession s;
  dosfs::Drives& drives = s.drives;
  std::filesystem::create_directory(s.scratch / "e");
  ASSERT_EQ(drives.Add("e=" + (s.scratch / "e")), "");
  ASSERT_EQ(s.Run("3hQye"), 0);
  EXPECT_NE(Report(s).find("on drive E:\n  [white]E:\\\n"), std::string::npos) << Report(s);
}

}  // namespace
}  // namespace vorlindex
