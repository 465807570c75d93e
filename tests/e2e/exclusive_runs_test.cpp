// Two runs at once, with the real binary: in one directory on two drives,
// on one file from two directories, and on one file from one directory.
// While one run holds a lock the other fails at once with Error:5 and a line
// on stderr that says why, touching nothing; run truly at the same time,
// every file ends as the old one or as a whole update, never a mix.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "headless_files.h"
#include "headless_run.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using files::Names;
using files::Slurp;
using files::Spit;
using Call = HeadlessRun::Call;

const std::string kBlock = "Echo off\r\necho Vorlindex ver. " VORLINDEX_VERSION
                           ", Installing new prompt..\r\nPrompt $e[0m$e[0;1m\r\nEcho on\r\n";

std::string OldAutoexec(char drive) {
  std::string text;
  for (int i = 0; text.size() < files::kAutoexecBytes; ++i)
    text += std::string("SET ") + drive + std::to_string(i) + "=a line of drive " + drive + "\r\n";
  return text;
}

// Drives C and D, and the current directories a and b, in one place.
struct Drives {
  std::string root, c, d;
  std::string old_c = OldAutoexec('C');
  std::string old_d = OldAutoexec('D');
  explicit Drives(const std::string& dir) : root(dir), c(dir + "/c"), d(dir + "/d") {
    for (const char* sub : {"/c", "/d", "/a", "/b"}) fs::create_directories(dir + sub);
    Spit(c + "/AUTOEXEC.BAT", old_c);
    Spit(d + "/AUTOEXEC.BAT", old_d);
  }
  HeadlessRun::Options Run(const char* cwd, const char* keys, bool traced = false) const {
    return {.dir = root + "/" + cwd,
            .args = {"--drive", "C=" + c, "--drive", "D=" + d},
            .keys = keys,
            .traced = traced};
  }
};

// Lets a traced run go on until it holds its lock on the file to update
// (`locks` 1) or on vor-temp.tmp as well (2), and keeps it stopped there.
// The locks are the update's, in the program's first thread.
::testing::AssertionResult HoldAfterLocks(HeadlessRun& run, int locks) {
  Call call;
  int seen = 0;
  while (run.NextCallOf(run.pid(), &call)) {
    if (seen == locks) return ::testing::AssertionSuccess();
    if (call.name == "flock") ++seen;
  }
  return ::testing::AssertionFailure() << "it ended first: " << run.Describe() << run.Err();
}

class ExclusiveRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HeadlessRun::TracingWorks(&why_)) GTEST_SKIP() << why_;
  }
  files::Workspace space_;
  std::string why_;
};

struct HeldCase {
  const char* name;
  const char* first_cwd;
  const char* first_keys;
  int locks;  // what the first run holds when the second starts
  const char* second_cwd;
  const char* second_keys;
  const char* reason;  // on the second run's stderr
};

TEST_F(ExclusiveRuns, SecondRunFailsAtOnceTouchingNothing) {
  const char* kTemp = "vor-temp.tmp is in use by another run in this directory";
  const char* kFile = "another run is updating C:\\AUTOEXEC.BAT";
  int n = 0;
  for (HeldCase c : {HeldCase{"one directory, two drives", "a", "QyC", 2, "a", "QyD", kTemp},
                     HeldCase{"one file, two directories", "a", "QyC", 1, "b", "QyC", kFile},
                     HeldCase{"one file, one directory", "a", "QyC", 2, "a", "QyC", kFile}}) {
    SCOPED_TRACE(c.name);
    Drives s(space_.path() + "/" + std::to_string(n++));
    HeadlessRun first(s.Run(c.first_cwd, c.first_keys, true));
    ASSERT_TRUE(HoldAfterLocks(first, c.locks));
    const auto a_before = Names(s.root + "/a");
    const auto b_before = Names(s.root + "/b");

    HeadlessRun second(s.Run(c.second_cwd, c.second_keys));
    second.Wait();
    EXPECT_TRUE(second.ExitedWith(1)) << second.Describe();
    EXPECT_EQ(second.Out().substr(0, 8), "Error:5\n");
    EXPECT_EQ(second.Err().rfind(std::string("vorlindex: error 5: ") + c.reason, 0), 0u)
        << second.Err();
    EXPECT_EQ(Slurp(s.d + "/AUTOEXEC.BAT"), s.old_d);
    EXPECT_EQ(Names(s.d), std::vector<std::string>{"AUTOEXEC.BAT"});
    EXPECT_EQ(Names(s.root + "/a"), a_before);
    EXPECT_EQ(Names(s.root + "/b"), b_before);

    // The first run was not disturbed.
    first.RunToEnd();
    EXPECT_TRUE(first.ExitedWith(0)) << first.Describe() << first.Err();
    EXPECT_TRUE(Slurp(s.c + "/AUTOEXEC.BAT") == kBlock + s.old_c);
    EXPECT_EQ(Names(s.c), std::vector<std::string>{"AUTOEXEC.BAT"});
    fs::remove_all(s.root);
  }
}

// The same three pairs started together, for real, again and again: each
// run either updates its file whole or fails with Error:5 and says why, and
// no file is ever a mix of two runs.
TEST(ExclusiveRunsAtOnce, NoFileIsEverAMix) {
  struct Pair {
    const char* name;
    const char* second_cwd;
    const char* second_keys;
  };
  const Pair pairs[] = {{"one directory, two drives", "a", "QyD"},
                        {"one file, two directories", "b", "QyC"},
                        {"one file, one directory", "a", "QyC"}};
  constexpr int kTrials = 8;
  files::Workspace space;
  std::vector<std::string> failures(std::size(pairs) * kTrials);
  std::vector<int> refused(std::size(pairs));
  std::atomic<int> next{0};
  auto worker = [&] {
    for (int i; (i = next++) < static_cast<int>(failures.size());) {
      const Pair& pair = pairs[i / kTrials];
      Drives s(space.path() + "/" + std::to_string(i));
      HeadlessRun first(s.Run("a", "QyC"));
      HeadlessRun second(s.Run(pair.second_cwd, pair.second_keys));
      first.Wait();
      second.Wait();
      std::string& failure = failures[i];
      auto check = [&](const HeadlessRun& run, const char* who) {
        if (run.ExitedWith(0)) return true;
        if (!run.ExitedWith(1) || run.Out().rfind("Error:5\n", 0) != 0 ||
            run.Err().rfind("vorlindex: error 5: ", 0) != 0)
          failure += std::string(who) + " ended with " + run.Describe() + ": " + run.Err();
        return false;
      };
      const bool first_ok = check(first, "the first");
      const bool second_ok = check(second, "the second");
      if (!first_ok || !second_ok) ++refused[i / kTrials];
      const std::string c = Slurp(s.c + "/AUTOEXEC.BAT");
      const std::string d = Slurp(s.d + "/AUTOEXEC.BAT");
      const std::string new_c = kBlock + s.old_c;
      const bool one_file = std::string(pair.second_keys) == "QyC";
      if (one_file) {
        // Both, one after the other: the second drops the first's prompt
        // lines but keeps its Echo off and Echo on.
        const std::string twice = kBlock + "Echo off\r\nEcho on\r\n" + s.old_c;
        if (c != (first_ok && second_ok ? twice : new_c)) failure += " C: is a mix;";
        if (d != s.old_d) failure += " D: was touched;";
      } else {
        if (c != (first_ok ? new_c : s.old_c)) failure += " C: is a mix;";
        if (d != (second_ok ? kBlock + s.old_d : s.old_d)) failure += " D: is a mix;";
      }
      if (Names(s.c) != std::vector<std::string>{"AUTOEXEC.BAT"} ||
          Names(s.d) != std::vector<std::string>{"AUTOEXEC.BAT"})
        failure += " a lock was left;";
      for (const char* cwd : {"/a", "/b"})
        for (const std::string& name : Names(s.root + cwd))
          if (name != "PRMPT.BAT") failure += " left in " + std::string(cwd) + ": " + name + ";";
      fs::remove_all(s.root);
    }
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < 3; ++w) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < failures.size(); ++i)
    EXPECT_EQ(failures[i], "") << pairs[i / kTrials].name << ", trial " << i % kTrials;
  for (std::size_t p = 0; p < std::size(pairs); ++p)
    std::cout << pairs[p].name << ": " << refused[p] << " of " << kTrials
              << " trials had one run refused\n";
}

}  // namespace
}  // namespace e2e
