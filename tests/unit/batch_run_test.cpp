// Batch files run as each target's shell runs them: the prompt that shows
// in the end, the lines that set it, and what the shell answers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/upper_case.h"
#include "batch/run.h"

namespace vorlindex {
namespace {

using batch::DosTarget;

// Drives held in memory: file names as DOS names them, batch files by their
// lines.
class MemoryWorld : public batch::BatchWorld {
 public:
  std::map<std::string, std::vector<std::string>> files;
  // DOS names are told apart in any case.
  bool Exists(std::string_view dos_name) override { return files.count(Upper(dos_name)); }
  std::optional<batch::BatchFile> Batch(std::string_view command, char drive,
                                        std::string_view path) override {
    const std::string name = batch::FindBatch(
        command, drive, path, [this](const std::string& n) { return files.count(Upper(n)) > 0; });
    if (name.empty()) return std::nullopt;
    return batch::BatchFile{name, files[name]};
  }
};

batch::BatchRun RunLines(const std::vector<std::string>& lines, DosTarget target,
                         MemoryWorld* world = nullptr, bool boot = false) {
  batch::RunOptions options;
  options.target = target;
  options.boot = boot;
  return batch::RunBatch({"C:\\AUTOEXEC.BAT", lines}, options, world);
}

// The prompt each target ends with, "(none)" when no line set it, and the
// shell's answers as "line: answer".
TEST(BatchRun, ThePromptThatShowsPerTarget) {
  const struct {
    std::vector<std::string> lines;
    std::vector<std::string> files;  // C:\X and the like that exist
    const char* dos2;
    const char* dos6;
    const char* notes2;
    const char* notes6;
  } cases[] = {
      {{"PROMPT $p$g"}, {}, "$p$g", "$p$g", "", ""},
      {{"PROMPT $p$g", "PROMPT"}, {}, "", "", "", ""},
      // A jump past the line, when the file exists.
      {{"PROMPT $p", "IF EXIST X GOTO skip", "PROMPT $n$g", ":skip"}, {}, "$n$g", "$n$g", "", ""},
      {{"PROMPT $p", "IF EXIST X GOTO skip", "PROMPT $n$g", ":skip"},
       {"C:\\X"},
       "$p",
       "$p",
       "",
       ""},
      {{"PROMPT $p", "IF NOT EXIST X GOTO skip", "PROMPT $n$g", ":skip"}, {}, "$p", "$p", "", ""},
      // The file's own variables.
      {{"SET NAME=Bob", "SET PROMPT=[%NAME%]$g"}, {}, "[Bob]$g", "[Bob]$g", "", ""},
      {{"SET PROMPT=[%NAME%]$g"}, {}, "[NAME%]$g", "[]$g", "", ""},
      {{"SET NAME=Bob", "SET NAME=", "PROMPT %name%$g"}, {}, "name%$g", "$g", "", ""},
      // FOR's variable, once for each item.
      {{"FOR %%a IN (y) DO PROMPT %%a$g"}, {}, "y$g", "y$g", "", ""},
      {{"FOR %%a IN (x,y z) DO PROMPT %%a$g"}, {}, "z$g", "z$g", "", ""},
      // "@" and CALL are unknown to MS-DOS 2.
      {{"PROMPT a", "@PROMPT b"}, {}, "a", "b", "2: Bad command or file name", ""},
      {{"PROMPT a", "CALL P.BAT", "PROMPT c"},
       {"C:\\P.BAT"},
       "c",
       "c",
       "2: Bad command or file name",
       ""},
      // IF with strings and errorlevels.
      {{"IF \"%1\"==\"\" PROMPT e", "IF x==y PROMPT f"}, {}, "e", "e", "", ""},
      {{"IF ERRORLEVEL 1 PROMPT a", "IF NOT ERRORLEVEL 1 PROMPT b"}, {}, "b", "b", "", ""},
      // A redirection with no file: the shell does not run the line.
      {{"PROMPT a", "PROMPT b>"}, {}, "a", "a", "", ""},
      {{"GOTO nowhere", "PROMPT a"},
       {},
       "(none)",
       "(none)",
       "1: Label not found",
       "1: Label not found"},
      // A loop runs until the run stops it.
      {{":top", "GOTO top", "PROMPT a"}, {}, "(none)", "(none)", "", ""},
  };
  for (const auto& c : cases) {
    MemoryWorld world;
    for (const std::string& f : c.files) world.files[f] = {"PROMPT from " + f};
    // The later shells all read these files as MS-DOS 6 does.
    for (const batch::DosTargetName& t : batch::kDosTargets) {
      const DosTarget target = t.target;
      SCOPED_TRACE(::testing::PrintToString(c.lines) + " " + std::string(t.option));
      const batch::BatchRun run = RunLines(c.lines, target, &world);
      const std::string got = run.winner ? run.winner->value : "(none)";
      std::string notes;
      for (const batch::RunNote& n : run.notes)
        notes += (notes.empty() ? "" : "; ") + std::to_string(n.number) + ": " + n.answer;
      EXPECT_EQ(got, target == DosTarget::kMsDos2 ? c.dos2 : c.dos6);
      EXPECT_EQ(notes, target == DosTarget::kMsDos2 ? c.notes2 : c.notes6);
    }
  }
}

TEST(BatchRun, ALoopIsStopped) {
  EXPECT_FALSE(RunLines({":top", "GOTO top"}, DosTarget::kMsDos6).finished);
  EXPECT_TRUE(RunLines({"PROMPT a"}, DosTarget::kMsDos6).finished);
  // A line that sets the prompt in the loop is told once.
  const batch::BatchRun loop = RunLines({":top", "PROMPT a", "GOTO top"}, DosTarget::kMsDos6);
  EXPECT_FALSE(loop.finished);
  EXPECT_EQ(loop.settings.size(), 1u);
  EXPECT_EQ(loop.more_settings, 0);
  // A long file that runs no line again is run to its end.
  std::vector<std::string> sets(batch::kMostLines + 10, "SET A=1");
  sets.push_back("PROMPT end");
  const batch::BatchRun run = RunLines(sets, DosTarget::kMsDos6);
  EXPECT_TRUE(run.finished);
  ASSERT_TRUE(run.winner);
  EXPECT_EQ(run.winner->value, "end");
}

// What a run tells, as one line of text: each setting, note and colour line
// with its number, and the prompt that shows.
std::string Told(const batch::BatchRun& run) {
  std::string out;
  for (const batch::PromptSet& s : run.settings)
    out +=
        "set " + std::to_string(s.number) + (s.refused ? " refused" : "") + " [" + s.value + "]; ";
  for (const batch::RunNote& n : run.notes)
    out += std::to_string(n.number) + ": " + n.answer + "; ";
  for (const batch::RunNote& n : run.colours) out += "colours " + std::to_string(n.number) + "; ";
  out += run.winner ? "shows [" + run.winner->value + "]" : "shows none";
  return out + (run.finished ? "" : " (stopped)");
}

// A file held sparse, only the lines that matter with their numbers, runs
// as the whole file does, for every target: inert lines run as nothing.
TEST(BatchRun, AFileHeldSparseRunsAsTheWholeFile) {
  const std::vector<std::vector<std::string>> files = {
      {"@ECHO OFF", "rem", "PROMPT a", "CLS", "LH MOUSE.COM", "PROMPT b$g"},
      {"GOTO later", "PROMPT never", "echo x", ":later", "", "PROMPT later"},
      {"SET N=1", "cls", ":top", "echo \x1b[31m", "IF %N%==1 GOTO out", "GOTO top", "dir", ":out",
       "PROMPT %N%$g"},
      {"IF EXIST X GOTO skip", "ver", "PROMPT $n$g", ":skip", "echo done"},
      {"vol", ":top", "ver", "GOTO top", "PROMPT a"},
      {"GOTO nowhere", "ver", "PROMPT a"},
      {"PROMPT a", "CALL P.BAT", "ver", "@PROMPT b", "SUB.BAT", "PROMPT c"},
  };
  MemoryWorld world;
  world.files["C:\\X"] = {"x"};
  world.files["C:\\P.BAT"] = {"cls", "PROMPT p"};
  world.files["C:\\SUB.BAT"] = {"PROMPT sub"};
  for (const auto& lines : files) {
    for (const batch::DosTargetName& t : batch::kDosTargets) {
      SCOPED_TRACE(::testing::PrintToString(lines) + " " + std::string(t.option));
      batch::RunOptions options;
      options.target = t.target;
      batch::BatchFile sparse{"C:\\AUTOEXEC.BAT", {}};
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!batch::LineMatters(lines[i], t.target)) continue;
        sparse.lines.push_back(lines[i]);
        sparse.numbers.push_back(static_cast<long>(i + 1));
      }
      EXPECT_LT(sparse.lines.size(), lines.size());
      EXPECT_EQ(Told(batch::RunBatch(sparse, options, &world)),
                Told(batch::RunBatch({"C:\\AUTOEXEC.BAT", lines}, options, &world)));
    }
  }
}

// Batch files run from the file: with CALL the file goes on after them,
// without it the file ends there; their arguments are their %1 to %9.
TEST(BatchRun, ChainedFiles) {
  MemoryWorld world;
  world.files["C:\\SUB.BAT"] = {"PROMPT sub %1$g"};
  world.files["C:\\UTIL\\MENU.BAT"] = {"PROMPT menu"};
  const struct {
    std::vector<std::string> lines;
    const char* prompt;
    const char* file;
  } cases[] = {
      {{"CALL SUB arg", "PROMPT after"}, "after", "C:\\AUTOEXEC.BAT"},
      {{"CALL SUB arg"}, "sub arg$g", "C:\\SUB.BAT"},
      {{"SUB.BAT x", "PROMPT never"}, "sub x$g", "C:\\SUB.BAT"},
      {{"PATH C:\\UTIL", "MENU"}, "menu", "C:\\UTIL\\MENU.BAT"},
      {{"MENU"}, "(none)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    const batch::BatchRun run = RunLines(c.lines, DosTarget::kMsDos6, &world);
    EXPECT_EQ(run.winner ? run.winner->value : "(none)", c.prompt);
    EXPECT_EQ(run.winner ? run.winner->file : "", c.file);
  }
}

// %0 per target: the command as written (its case and form kept, as the
// MS-DOS 2 shell was seen to give "p", "P.BAT" and "c:\p"); the file run
// first is taken as typed by its name in capitals, except AUTOEXEC.BAT at
// start-up, which MS-DOS 2 to 6 start with no name.
TEST(BatchRun, TheBatchNamePerTarget) {
  MemoryWorld world;
  world.files["C:\\SUB.BAT"] = {"PROMPT [%0]"};
  const struct {
    std::vector<std::string> lines;
    bool boot;
    const char* dos;    // MS-DOS 2 and 6
    const char* other;  // FreeDOS and DOSBox-X
  } cases[] = {
      {{"PROMPT [%0]"}, true, "[]", "[AUTOEXEC]"},
      {{"PROMPT [%0]"}, false, "[AUTOEXEC]", "[AUTOEXEC]"},
      {{"c:\\sub"}, true, "[c:\\sub]", "[c:\\sub]"},
      {{"Sub.Bat"}, false, "[Sub.Bat]", "[Sub.Bat]"},
  };
  for (const auto& c : cases) {
    for (DosTarget target :
         {DosTarget::kMsDos2, DosTarget::kMsDos6, DosTarget::kFreeDos, DosTarget::kDosboxX}) {
      SCOPED_TRACE(c.lines[0] + (c.boot ? " boot " : " ") +
                   std::string(batch::DosTargetEntry(target).option));
      const batch::BatchRun run = RunLines(c.lines, target, &world, c.boot);
      ASSERT_TRUE(run.winner);
      const bool dos = target == DosTarget::kMsDos2 || target == DosTarget::kMsDos6;
      EXPECT_EQ(run.winner->value, dos ? c.dos : c.other);
    }
  }
}

// The environment: MS-DOS 2 grows it while AUTOEXEC.BAT runs at start-up;
// elsewhere a variable that does not fit is not set.
TEST(BatchRun, TheEnvironmentPerTarget) {
  const std::string path = "SET PATH=" + std::string(100, 'p');
  const std::string temp = "SET TEMP=" + std::string(60, 't');
  const std::string blaster = "SET BLASTER=A220 I5 D1 T4";
  for (DosTarget target : {DosTarget::kMsDos2, DosTarget::kMsDos6}) {
    SCOPED_TRACE(target == DosTarget::kMsDos2 ? "2" : "6");
    const batch::BatchRun boot = RunLines({path, temp, blaster}, target, nullptr, true);
    EXPECT_TRUE(boot.notes.empty());
    EXPECT_EQ(boot.variables.size(), 4u);  // COMSPEC too
  }
  // Past the boot, MS-DOS 2's 160 bytes are full.
  const batch::BatchRun after = RunLines({path, temp, blaster}, DosTarget::kMsDos2);
  ASSERT_EQ(after.notes.size(), 1u);
  EXPECT_EQ(after.notes[0].answer, "Out of environment space");
  EXPECT_EQ(after.notes[0].number, 2);
  // A prompt too large keeps what fits.
  const batch::BatchRun cut = RunLines({"PROMPT " + std::string(300, 'x')}, DosTarget::kMsDos6);
  ASSERT_TRUE(cut.winner);
  EXPECT_EQ(cut.environment, 256u);
  EXPECT_EQ(cut.notes.size(), 1u);
}

// A prompt of 125 characters: MS-DOS 2 takes it whole while AUTOEXEC.BAT
// runs at start-up; after it (PRMPT.BAT run by hand), its 160 bytes, which
// hold an empty PATH= and COMSPEC, keep 122 of them, as its shell shows.
TEST(BatchRun, APromptSetAfterTheBootPerTarget) {
  const std::string prompt = "PROMPT " + std::string(125, 'x');
  const struct {
    DosTarget target;
    bool boot;
    std::size_t kept;
    const char* notes;
  } cases[] = {
      {DosTarget::kMsDos2, true, 125, ""},
      {DosTarget::kMsDos2, false, 122, "1: Out of environment space"},
      {DosTarget::kMsDos6, true, 125, ""},
      {DosTarget::kMsDos6, false, 125, ""},
      {DosTarget::kDosboxX, false, 125, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(batch::DosTargetEntry(c.target).option) + (c.boot ? " boot" : ""));
    const batch::BatchRun run = RunLines({prompt}, c.target, nullptr, c.boot);
    ASSERT_TRUE(run.winner);
    EXPECT_EQ(run.winner->value.size(), c.kept);
    std::string notes;
    for (const batch::RunNote& n : run.notes) notes += std::to_string(n.number) + ": " + n.answer;
    EXPECT_EQ(notes, c.notes);
  }
}

}  // namespace
}  // namespace vorlindex
