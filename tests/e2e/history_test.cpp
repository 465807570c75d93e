// Nothing built is lost: however a run ends, its prompt is in the history,
// and --resume brings it back byte for byte; the history never changes a
// run's outcome.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>

#include "e2e_fixture.h"
#include "faulty_mount.h"
#include "headless_files.h"

namespace e2e {
namespace {

class HistoryTest : public VorlindexTest {
 protected:
  // A run headless in dir_ with the same state directory.
  PipedRun Piped(std::vector<std::string> args, const std::string& keys) {
    args.insert(args.begin(), VORLINDEX_BINARY);
    return RunPiped(args, env_, dir_, keys);
  }
  // `vorlindex --resume [N]` then Q n: PRMPT.BAT as it writes it.
  std::string ResumeAndQuit(const std::string& n = "") {
    std::filesystem::remove(Path("PRMPT.BAT"));
    std::vector<std::string> args = {"--resume"};
    if (!n.empty()) args.push_back(n);
    PipedRun run = Piped(args, "Qn");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return ReadFile("PRMPT.BAT");
  }
  // Below the error line: the line on standard error (which may take two
  // rows).
  std::string StderrLine() const { return s_.RowText(2) + s_.RowText(3); }
  // Waits until the build screen asks for the next item again.
  void WaitForNextItem(const std::string& label) {
    if (!s_.WaitFor([&] {
          return s_.RowText(23).find(label) != std::string::npos &&
                 s_.RowText(16).rfind(">", 0) == 0 && s_.CursorRow() == 16 && s_.CursorCol() == 2;
        }))
      throw std::runtime_error("no next item after " + label + "\n" + Dump());
  }
  void Larger() { StartAndWaitForBuildScreen({}, ColourMode::k16, {80, 28}); }
  // Three items, then Ctrl+C typed (`sig` 0) or the signal sent: the line
  // says how to get the prompt back, and --resume does.
  void BreakAfterThreeItems(int sig) {
    Larger();
    TypeUntilText("3c", 23, "<DIR>");
    TypeUntilText("1b", 23, "<TIME>");
    ASSERT_TRUE(s_.Send("6"));
    WaitForNextItem("<CR/LF>");
    ASSERT_TRUE(sig == 0 ? s_.Send(keys::kCtrlC) : s_.Signal(sig));
    ExpectExit(1);
    EXPECT_NE(StderrLine().find("error 255"), std::string::npos) << Dump();
    EXPECT_NE(StderrLine().find("vorlindex --resume"), std::string::npos) << Dump();
    EXPECT_NE(History().find("outcome not written: broken off by Ctrl+C or a signal"),
              std::string::npos)
        << History();
    EXPECT_EQ(ResumeAndQuit(), PrmptBat("$e[0m$e[1;32m$p$e[1;31m$t$_"));
  }
};

TEST_F(HistoryTest, AWrongDriveKeyLosesNothing) {
  Larger();
  ASSERT_TRUE(s_.Send("3c8hHello\rQyC"));
  ExpectExit(1);
  EXPECT_TRUE(TextAt(s_, 1, 1, "Error:103", kLightRed));
  EXPECT_FALSE(Exists("PRMPT.BAT"));
  EXPECT_NE(StderrLine().find("no drive C: is mapped"), std::string::npos) << Dump();
  EXPECT_NE(StderrLine().find("vorlindex --resume"), std::string::npos) << Dump();
  EXPECT_NE(History().find("outcome not written: ended by Error:103"), std::string::npos)
      << History();
  EXPECT_EQ(ResumeAndQuit(), PrmptBat("$e[0m$e[1;32m$p$e[1;37mHello"));
}

TEST_F(HistoryTest, CtrlCAfterThreeItemsLosesNothing) {
  BreakAfterThreeItems(0);
}

// The signals that end a run as a break does.
TEST_F(HistoryTest, SigtermAfterThreeItemsLosesNothing) {
  BreakAfterThreeItems(SIGTERM);
}

TEST_F(HistoryTest, SighupAfterThreeItemsLosesNothing) {
  BreakAfterThreeItems(SIGHUP);
}

TEST_F(HistoryTest, SigkillAfterThreeItemsLosesNothing) {
  StartAndWaitForBuildScreen();
  TypeUntilText("3c", 23, "<DIR>");
  TypeUntilText("8hab|\r", 23, "ab|");
  ASSERT_TRUE(s_.Send("7"));
  WaitForNextItem("<CLEAR>");
  // The history is written beside the item loop, at once: killed once the
  // write has landed, the run loses nothing.
  ASSERT_TRUE(s_.WaitFor([&] {
    return History().find("prompt $e[0m$e[1;32m$p$e[1;37mab$b$e[2J") != std::string::npos;
  })) << History();
  ASSERT_TRUE(s_.Signal(SIGKILL));
  ASSERT_TRUE(s_.WaitExit());
  EXPECT_EQ(s_.TermSignal(), SIGKILL);
  EXPECT_NE(History().find("outcome unfinished: the run was killed"), std::string::npos)
      << History();
  EXPECT_EQ(ResumeAndQuit(), PrmptBat("$e[0m$e[1;32m$p$e[1;37mab$b$e[2J"));
}

// A state directory whose every call waits until the test lets it answer
// (a FUSE mount held on a FIFO): the keys are read and the items shown while
// the history's first write is held; Ctrl+C shows its report and gives the
// terminal back at once, and the run then waits for the history alone.
// Let go, the run ends, and the history holds the prompt and the break.
TEST_F(HistoryTest, ASlowStateDirectoryHoldsUpNoKeyAndNoBreak) {
  std::string why;
  if (!FuseHere(&why)) GTEST_SKIP() << why;
  files::Workspace space;
  const std::string backing = space.path() + "/backing", mount = space.path() + "/mnt";
  const std::string gate = space.path() + "/gate";
  std::filesystem::create_directories(backing);
  std::filesystem::create_directories(mount);
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0) << std::strerror(errno);
  FaultyMount held(backing, mount, {"--file=vorlindex", "--hold=" + gate});
  if (!held.mounted()) GTEST_SKIP() << held.why();
  // Opening the FIFO lets every call go, and it stays open: also when the
  // test fails, before the mount goes.
  struct Gate {
    const std::string& path;
    int fd = -1;
    void Open() {
      if (fd < 0) fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~Gate() {
      Open();
      if (fd >= 0) close(fd);
    }
  } let_go{gate};
  env_["XDG_STATE_HOME"] = mount;
  StartAndWaitForBuildScreen();
  TypeUntilText("3c", 23, "<DIR>");
  TypeUntilText("1b", 23, "<TIME>");
  ASSERT_TRUE(s_.Send(keys::kCtrlC));
  ASSERT_TRUE(s_.WaitFor([&] {
    termios modes{};
    return TextAt(s_, 1, 1, "Error:255", kLightRed) && s_.TerminalModes(&modes) &&
           (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
  })) << "the terminal was not given back\n"
      << Dump();
  EXPECT_FALSE(s_.Exited()) << "the history was not waited for";
  EXPECT_FALSE(std::filesystem::exists(backing + "/vorlindex/history"));
  let_go.Open();
  ExpectExit(1);
  const std::string history = files::Slurp(backing + "/vorlindex/history");
  EXPECT_NE(history.find("prompt $e[0m$e[1;32m$p$e[1;31m$t$e[0;1m\n"), std::string::npos)
      << history;
  EXPECT_NE(history.find("outcome not written: broken off by Ctrl+C or a signal, Error:255"),
            std::string::npos)
      << history;
  EXPECT_EQ(files::Names(backing + "/vorlindex"),
            (std::vector<std::string>{"history", "history.lock"}));
}

// Page Down on the build screen quits, and Esc answers no: PRMPT.BAT gets
// an empty prompt. The one it held is in the history, and comes back.
TEST_F(HistoryTest, PageDownEscIsUndone) {
  // A PRMPT.BAT of an earlier run.
  PipedRun first = Piped({}, "1d3g8e >\rQn");
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const std::string old_prmpt = ReadFile("PRMPT.BAT");

  StartAndWaitForBuildScreen();
  TypeUntilText(keys::kPgDn, 10, "file?");
  ASSERT_TRUE(s_.Send(keys::kEsc));
  ExpectExit(0);
  EXPECT_EQ(ReadFile("PRMPT.BAT"), PrmptBat("$e[0m"));

  PipedRun listing = Piped({"--history"}, "");
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  // The replaced prompt is the newest entry: the run built nothing itself.
  const std::string line1 = listing.out.substr(0, listing.out.find('\n'));
  EXPECT_TRUE(line1.starts_with(" 1  ")) << listing.out;
  EXPECT_NE(line1.find("(was in PRMPT.BAT until a run replaced it)"), std::string::npos)
      << listing.out;
  EXPECT_EQ(std::count(listing.out.begin(), listing.out.end(), '\n'), 1)
      << "the first run's entry has the same prompt: it is there once\n"
      << listing.out;
  EXPECT_EQ(ResumeAndQuit("1"), old_prmpt);
}

// An unwritable state directory: the same run, screen, files, status and
// stderr, but for the closing warning.
TEST_F(HistoryTest, AnUnwritableStateDirectoryChangesOnlyTheWarning) {
  PipedRun good = Piped({}, "3c5aQn");
  ASSERT_EQ(good.exit_code, 0) << good.err;
  const std::string good_prmpt = ReadFile("PRMPT.BAT");
  std::filesystem::remove(Path("PRMPT.BAT"));

  struct Blocker {
    const char* name;
    std::function<bool(const std::string& home)> make;  // false: cannot here
  };
  const Blocker blockers[] = {
      {"a file where the directory should be",
       [](const std::string& home) {
         std::ofstream(home + "/vorlindex") << "x";
         return true;
       }},
      {"a read-only file system",
       [](const std::string& home) {
         return mount("tmpfs", home.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
       }},
      {"a full disk",
       [](const std::string& home) {
         if (mount("tmpfs", home.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
         std::filesystem::create_directory(home + "/vorlindex");
         // Filled up: the directory and a file can be made, no byte written.
         std::ofstream fill(home + "/fill", std::ios::binary);
         const std::string block(4096, 'x');
         while (fill.write(block.data(), static_cast<std::streamsize>(block.size())).flush()) {
         }
         return true;
       }},
  };
  for (const Blocker& b : blockers) {
    const std::string home = state_home_ + "/blocked";
    std::filesystem::create_directories(home);
    if (!b.make(home)) {
      std::cout << "skipped " << b.name << ": " << std::strerror(errno) << "\n";
      continue;
    }
    std::map<std::string, std::string> env = env_;
    env["XDG_STATE_HOME"] = home;
    PipedRun bad = RunPiped({VORLINDEX_BINARY}, env, dir_, "3c5aQn");
    umount(home.c_str());
    EXPECT_EQ(bad.exit_code, good.exit_code) << b.name;
    EXPECT_EQ(bad.out, good.out) << b.name;
    EXPECT_EQ(ReadFile("PRMPT.BAT"), good_prmpt) << b.name;
    ASSERT_TRUE(bad.err.starts_with(good.err)) << b.name << "\n" << bad.err;
    const std::string extra = bad.err.substr(good.err.size());
    EXPECT_TRUE(extra.starts_with("Warning: the prompt history is not kept: ")) << extra;
    EXPECT_TRUE(extra.ends_with("(--no-history turns it off).\n")) << extra;
    EXPECT_EQ(std::count(extra.begin(), extra.end(), '\n'), 1) << extra;
    std::filesystem::remove_all(home);
    std::filesystem::remove(Path("PRMPT.BAT"));
  }

  // And --no-history keeps nothing and warns of nothing.
  std::filesystem::remove_all(state_home_ + "/vorlindex");
  PipedRun off = Piped({"--no-history"}, "3c1aQyZ");
  EXPECT_EQ(off.exit_code, 1);
  EXPECT_EQ(off.err.find("--resume"), std::string::npos) << off.err;
  EXPECT_FALSE(std::filesystem::exists(state_home_ + "/vorlindex"));
}

// An entry whose prompt holds a line end or a Ctrl-Z (put there by hand or
// by another program) would write lines of its own into the batch files,
// run at every start: --resume refuses it before anything is written.
TEST_F(HistoryTest, ResumeRefusesAPromptThatWouldBreakItsLine) {
  std::filesystem::create_directories(state_home_ + "/vorlindex");
  std::ofstream(state_home_ + "/vorlindex/history")
      << "vorlindex history 1\nentry a\ntime 1\noutcome written\n"
         "prompt $e[0m$p%0D%0Adel c:\\*.*%0D%0A$g\n"
         "entry b\ntime 1\noutcome written\nprompt $e[0m$p%1Arem\n";
  PipedRun line_end = Piped({"--resume", "1"}, "QyC");
  EXPECT_EQ(line_end.exit_code, 1);
  EXPECT_EQ(line_end.err,
            "vorlindex: --resume history entry 1: the prompt cannot be started from: it holds "
            "a carriage return (code 13) at character 8, which would break the prompt line "
            "where the prompt block is written\n");
  PipedRun ctrl_z = Piped({"--resume", "2"}, "QyC");
  EXPECT_EQ(ctrl_z.exit_code, 1);
  EXPECT_NE(ctrl_z.err.find("it holds a Ctrl-Z (code 26)"), std::string::npos) << ctrl_z.err;
  EXPECT_FALSE(Exists("PRMPT.BAT"));
}

// A root run with a user's HOME, or any run whose state directory is
// another user's: the history is not kept, with the one warning, and
// nothing is made there (no ~/.local the user could not then use).
TEST_F(HistoryTest, AnotherUsersHomeGetsNothingAndOneWarning) {
  const std::string home = dir_ + "-home";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  if (chown(home.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "files cannot be given away here";
  env_["XDG_STATE_HOME"] = "";  // empty: $HOME/.local/state
  env_["HOME"] = home;
  PipedRun run = Piped({}, "3cQn");
  const std::vector<std::string> made = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(home)) names.push_back(e.path());
    return names;
  }();
  std::filesystem::remove_all(home);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string warning = "Warning: the prompt history is not kept: " + home +
                              " belongs to another user (uid 65534) (--no-history turns it off).\n";
  ASSERT_GE(run.err.size(), warning.size()) << run.err;
  EXPECT_EQ(run.err.substr(run.err.size() - warning.size()), warning) << run.err;
  EXPECT_EQ(run.err.find("Warning"), run.err.size() - warning.size()) << "one warning";
  EXPECT_TRUE(made.empty()) << made[0];
  EXPECT_EQ(ReadFile("PRMPT.BAT"), PrmptBat("$e[0m$e[1;32m$p"));
}

TEST_F(HistoryTest, ResumeOfAnEntryThatIsNotThere) {
  PipedRun empty = Piped({"--history"}, "");
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.out, "The history holds no prompt yet.\n");
  PipedRun none = Piped({"--resume", "2"}, "Qn");
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(
      none.err,
      "vorlindex: --resume 2: the history holds no prompt (vorlindex --history lists them)\n");
  EXPECT_FALSE(Exists("PRMPT.BAT"));
}

}  // namespace
}  // namespace e2e
