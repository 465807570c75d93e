// The traced runs follow every thread of the program: the history, which a
// thread of its own writes, is kept in a traced run as in an untraced one,
// and a run held at a call of that thread still ends when killed.
#include "headless_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "headless_files.h"
#include "scratch_state.h"

namespace e2e {
namespace {

using Call = HeadlessRun::Call;

class TracedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!HeadlessRun::TracingWorks(&why)) GTEST_SKIP() << why;
  }
  // Three items, and PRMPT.BAT written on the way out: the history writer
  // keeps the prompt.
  HeadlessRun::Options Build(bool traced) const {
    return {.dir = space_.path(), .args = {}, .keys = "3c1b5aQn", .traced = traced};
  }
  // The calls that name the history's directory.
  static bool InHistory(const Call& call) {
    return call.path.starts_with(ScratchStateHome() + "/vorlindex/");
  }
  files::Workspace space_;
};

TEST_F(TracedRun, TheHistoryWritersCallsAreSeenAndSucceed) {
  HeadlessRun run(Build(true));
  ASSERT_TRUE(run.started()) << run.error();
  std::vector<Call> history_calls;
  Call call;
  while (run.NextCall(&call)) {
    if (InHistory(call)) history_calls.push_back(call);
  }
  ASSERT_TRUE(run.ExitedWith(0)) << run.Describe() << "\n" << run.Err();
  EXPECT_EQ(run.Err().find("Warning"), std::string::npos) << run.Err();
  ASSERT_FALSE(history_calls.empty()) << "no call of the history was seen";
  for (const Call& c : history_calls) {
    EXPECT_GT(c.tid, 0) << c.name << "(" << c.path << ")";
    EXPECT_NE(c.tid, run.pid()) << "made by the first thread: " << c.name << "(" << c.path << ")";
  }

  // The history holds the prompt: --resume brings it back byte for byte.
  const std::string prmpt = files::Slurp(space_.path() + "/PRMPT.BAT");
  ASSERT_NE(prmpt, "");
  std::filesystem::remove(space_.path() + "/PRMPT.BAT");
  HeadlessRun resumed({.dir = space_.path(), .args = {"--resume"}, .keys = "Qn"});
  resumed.Wait();
  EXPECT_TRUE(resumed.ExitedWith(0)) << resumed.Describe() << "\n" << resumed.Err();
  EXPECT_EQ(files::Slurp(space_.path() + "/PRMPT.BAT"), prmpt);
}

// Held at each call of the second thread in turn and killed there: the run
// ends by the kill, with no thread of it left behind.
TEST_F(TracedRun, AKillAtACallOfTheSecondThreadEndsEveryThread) {
  int kills = 0;
  for (;; ++kills) {
    SCOPED_TRACE("killed at the second thread's call " + std::to_string(kills));
    HeadlessRun run(Build(true));
    ASSERT_TRUE(run.started()) << run.error();
    Call call;
    int seen = 0;
    bool held = false;
    while (!held && run.NextCall(&call)) held = call.tid != run.pid() && seen++ == kills;
    if (!held) {
      EXPECT_TRUE(run.ExitedWith(0)) << run.Describe() << "\n" << run.Err();
      break;
    }
    run.Signal(SIGKILL);
    run.Wait();
    EXPECT_TRUE(WIFSIGNALED(run.status()) && WTERMSIG(run.status()) == SIGKILL) << run.Describe();
    // Every thread has been waited for: none of the run's process group is
    // left to wait for.
    int st;
    EXPECT_EQ(waitpid(-run.pid(), &st, WNOHANG | __WALL), -1);
    EXPECT_EQ(errno, ECHILD);
  }
  EXPECT_GT(kills, 0) << "the second thread made no call";
  std::cout << "killed at each of " << kills << " calls of the second thread\n";
}

}  // namespace
}  // namespace e2e
