// Crash consistency of the update, shown with the real binary run headless
// over an AUTOEXEC.BAT of several MB. Killed with SIGKILL at any point -
// spread over the time of a whole run, and before every call that touches a
// file - AUTOEXEC.BAT is byte for byte the old file or the new one, and the
// next run cleans up what was left and succeeds. A break (SIGINT, SIGTERM,
// SIGHUP) at the same points ends through the exit handler with Error:255
// and status 1, and leaves no file of the update behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "headless_files.h"
#include "headless_run.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using files::Exists;
using files::Names;
using files::Slurp;
using files::Spit;
using files::Workspace;
using Clock = std::chrono::steady_clock;
using Call = HeadlessRun::Call;

// One place of a run: its drive C and current directory.
struct Place {
  std::string drive, cwd;
  Place(const std::string& root, const std::string& old_autoexec) {
    drive = root + "/c";
    cwd = root + "/cur";
    fs::create_directories(drive);
    fs::create_directories(cwd);
    Spit(drive + "/AUTOEXEC.BAT", old_autoexec);
  }
  HeadlessRun::Options Options(bool traced) const {
    return {.dir = cwd, .args = {"--drive", "C=" + drive}, .keys = "QyC", .traced = traced};
  }
  std::string Autoexec() const { return Slurp(drive + "/AUTOEXEC.BAT"); }
};

// What a whole run gives, found once per test: the files after one update
// and after a second one, its duration, and the calls a traced run stops at
// in the thread that runs the update (the history's thread makes calls of
// its own in between, as it goes).
struct Reference {
  std::string old_autoexec, new_autoexec, again_autoexec, prmpt;
  double seconds = 0;
  std::vector<Call> calls;
  int update_begins = -1;  // the first call on drive C
  int prmpt_closed = -1;   // the close after PRMPT.BAT was opened
  std::string error;
};

Reference MakeReference(const std::string& root) {
  Reference r;
  for (int i = 0; r.old_autoexec.size() < files::kAutoexecBytes; ++i) {
    r.old_autoexec +=
        "SET VARIABLE" + std::to_string(i) + "=the value of line " + std::to_string(i) + "\r\n";
    if (i % 1000 == 0) r.old_autoexec += "prompt $p$g\r\n";
  }
  Place place(root + "/reference", r.old_autoexec);
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    Spit(place.drive + "/AUTOEXEC.BAT", r.old_autoexec);
    auto t0 = Clock::now();
    HeadlessRun run(place.Options(false));
    run.Wait();
    times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    if (!run.ExitedWith(0)) {
      r.error = "a whole run failed: " + run.Describe() + "\n" + run.Err();
      return r;
    }
  }
  std::sort(times.begin(), times.end());
  r.seconds = times[1];
  r.new_autoexec = place.Autoexec();
  r.prmpt = Slurp(place.cwd + "/PRMPT.BAT");
  HeadlessRun again(place.Options(false));
  again.Wait();
  r.again_autoexec = place.Autoexec();

  std::string why;
  if (!HeadlessRun::TracingWorks(&why)) return r;  // no call points here
  Spit(place.drive + "/AUTOEXEC.BAT", r.old_autoexec);
  HeadlessRun traced(place.Options(true));
  Call call;
  while (traced.NextCallOf(traced.pid(), &call)) {
    const int index = static_cast<int>(r.calls.size());
    if (r.update_begins < 0 && call.path.find(place.drive) == 0) r.update_begins = index;
    if (r.prmpt_closed < 0 && !r.calls.empty() && r.calls.back().path.ends_with("PRMPT.BAT"))
      r.prmpt_closed = index;
    r.calls.push_back(call);
  }
  if (!traced.ExitedWith(0) || place.Autoexec() != r.new_autoexec) {
    r.error = "a traced run failed: " + traced.Describe() + "\n" + traced.Err();
  }
  return r;
}

// Where a point stops the run: after a time, or before a call.
struct Point {
  int sig = SIGKILL;
  double at = -1;  // seconds after the start (or after vor-temp.tmp appears)
  int call = -1;   // index of the call before which it stops
  std::string Describe(const Reference& ref) const {
    std::string what = std::string(sigabbrev_np(sig)) + " ";
    if (call >= 0) {
      const Call& c = ref.calls[static_cast<std::size_t>(call)];
      return what + "before call " + std::to_string(call) + " " + c.name + "(" + c.path + ")";
    }
    return what + "at " + std::to_string(at * 1000) + " ms";
  }
};

struct Outcome {
  std::string failure;  // empty when all held
  std::string stage;    // how far the run had got
};

// What the files say about how far a killed run got; after a break, which
// side of the rename it ended on.
std::string Stage(const Place& p, const Reference& ref, const HeadlessRun& run, int sig) {
  if (run.ExitedWith(0)) return "ended";
  if (sig != SIGKILL)
    return p.Autoexec() == ref.new_autoexec ? "break after the rename" : "break before the rename";
  const bool lock = Exists(p.drive + "/AUTOEXEC.BAT.vor-lock");
  const bool temp = Exists(p.cwd + "/vor-temp.tmp");
  if (p.Autoexec() == ref.new_autoexec)
    return Exists(p.cwd + "/PRMPT.BAT") ? "PRMPT.BAT step" : "after the rename";
  // The new file is written beside the copy: it is whole, not yet in
  // place, once the copy is done.
  if (lock && fs::file_size(p.drive + "/AUTOEXEC.BAT.vor-lock") == ref.new_autoexec.size())
    return "rewrite";
  if (temp) return "copy";
  if (lock) return "locked";
  return "start";
}

Outcome RunPoint(const std::string& root, const Reference& ref, const Point& point) {
  Outcome o;
  Place p(root, ref.old_autoexec);
  const bool traced = point.call >= 0;
  HeadlessRun run(p.Options(traced));
  if (!run.started()) return {"not started: " + run.error(), ""};
  if (traced) {
    Call call;
    for (int i = 0; i <= point.call; ++i)
      if (!run.NextCallOf(run.pid(), &call)) break;
  } else {
    auto start = Clock::now();
    if (point.sig != SIGKILL) {
      // From the start of the copy: the handlers are in long before.
      while (!Exists(p.cwd + "/vor-temp.tmp") && Clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      start = Clock::now();
    }
    std::this_thread::sleep_until(start + std::chrono::duration<double>(point.at));
  }
  run.Signal(point.sig);
  run.Wait();
  o.stage = Stage(p, ref, run, point.sig);
  const std::string after = p.Autoexec();
  const bool is_old = after == ref.old_autoexec;
  const bool is_new = after == ref.new_autoexec;
  if (!is_old && !is_new)
    return {"AUTOEXEC.BAT is neither the old nor the new file (" + std::to_string(after.size()) +
                " bytes; " + run.Describe() + ")",
            o.stage};

  if (point.sig == SIGKILL) {
    const bool killed = WIFSIGNALED(run.status()) && WTERMSIG(run.status()) == SIGKILL;
    if (!killed && !run.ExitedWith(0)) return {"ended with " + run.Describe(), o.stage};
    // The next run cleans up and succeeds.
    HeadlessRun next(p.Options(false));
    next.Wait();
    if (!next.ExitedWith(0))
      return {"the next run " + next.Describe() + ": " + next.Err() + next.Out(), o.stage};
    if (p.Autoexec() != (is_old ? ref.new_autoexec : ref.again_autoexec))
      return {"the next run's AUTOEXEC.BAT is wrong", o.stage};
    if (Names(p.drive) != std::vector<std::string>{"AUTOEXEC.BAT"} ||
        Names(p.cwd) != std::vector<std::string>{"PRMPT.BAT"} ||
        Slurp(p.cwd + "/PRMPT.BAT") != ref.prmpt)
      return {"left after the next run: drive " + ::testing::PrintToString(Names(p.drive)) +
                  ", current directory " + ::testing::PrintToString(Names(p.cwd)),
              o.stage};
    return o;
  }

  // A break: the exit handler's report, unless the run had passed its
  // last look for one.
  if (run.ExitedWith(0)) {
    if (!is_new || Slurp(p.cwd + "/PRMPT.BAT") != ref.prmpt ||
        run.Out().find("File written:PRMPT.BAT!") == std::string::npos)
      return {"status 0 without the whole update", o.stage};
    if (traced && point.call <= ref.prmpt_closed)
      return {"the break was not acted on: status 0", o.stage};
    o.stage = "ended";
    return o;
  }
  if (!run.ExitedWith(1) || run.Out().rfind("Error:255", 0) != 0)
    return {"not Error:255 with status 1: " + run.Describe() + "\n" + run.Out().substr(0, 200),
            o.stage};
  const std::string err = run.Err();
  if (err.rfind("vorlindex: error 255: ", 0) != 0) return {"stderr: " + err, o.stage};
  if ((err.find("C:\\AUTOEXEC.BAT had been updated") != std::string::npos) != is_new)
    return {"stderr does not say whether AUTOEXEC.BAT was updated: " + err, o.stage};
  if (Exists(p.drive + "/AUTOEXEC.BAT.vor-lock") || Exists(p.cwd + "/vor-temp.tmp"))
    return {"a break left files of the update: drive " + ::testing::PrintToString(Names(p.drive)) +
                ", current directory " + ::testing::PrintToString(Names(p.cwd)),
            o.stage};
  return o;
}

// Runs the points a few at a time; returns how many reached each stage.
std::map<std::string, int> RunPoints(const Reference& ref, const std::vector<Point>& points) {
  Workspace space;
  std::vector<Outcome> outcomes(points.size());
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (i = next++) < points.size();)
      outcomes[i] = RunPoint(space.path() + "/p" + std::to_string(i), ref, points[i]);
  };
  const unsigned workers = files::Workers();
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();
  std::map<std::string, int> stages;
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(outcomes[i].failure, "") << points[i].Describe(ref);
    ++stages[outcomes[i].stage];
  }
  return stages;
}

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ref_ = MakeReference(space_.path());
    ASSERT_EQ(ref_.error, "");
  }
  bool HaveCalls() const { return ref_.update_begins >= 0 && ref_.prmpt_closed >= 0; }

  Workspace space_;
  Reference ref_;
};

std::string StageList(const std::map<std::string, int>& stages) {
  std::string out;
  for (const auto& [stage, n] : stages) out += stage + ": " + std::to_string(n) + "; ";
  return out;
}

TEST_F(CrashTest, SigkillSpreadOverARun) {
  std::vector<Point> points;
  constexpr int kPoints = 120;
  for (int i = 0; i < kPoints; ++i) points.push_back({SIGKILL, ref_.seconds * 1.05 * i / kPoints});
  auto stages = RunPoints(ref_, points);
  // The copy takes most of the time. The rewrite is a block copy, too short
  // for moments spread by time to be sure of hitting it on a slow machine;
  // the kills before every file call reach it, and every other stage, each
  // time.
  EXPECT_GT(stages["copy"], 0) << StageList(stages);
  std::cout << "stages reached: " << StageList(stages) << "\n";
}

TEST_F(CrashTest, SigkillBeforeEveryFileCall) {
  if (!HaveCalls()) GTEST_SKIP() << "no tracing of a child's calls here";
  std::vector<Point> points;
  for (int i = 0; i < static_cast<int>(ref_.calls.size()); ++i) points.push_back({SIGKILL, -1, i});
  auto stages = RunPoints(ref_, points);
  for (const char* stage : {"locked", "copy", "rewrite", "after the rename", "PRMPT.BAT step"})
    EXPECT_GT(stages[stage], 0) << stage << ": " << StageList(stages);
  std::cout << points.size() << " calls; stages reached: " << StageList(stages) << "\n";
}

TEST_F(CrashTest, BreakSignalsBeforeEveryFileCallOfTheUpdate) {
  if (!HaveCalls()) GTEST_SKIP() << "no tracing of a child's calls here";
  std::vector<Point> points;
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    for (int i = ref_.update_begins; i < static_cast<int>(ref_.calls.size()); ++i)
      points.push_back({sig, -1, i});
  auto stages = RunPoints(ref_, points);
  for (const char* stage : {"break before the rename", "break after the rename"})
    EXPECT_GT(stages[stage], 0) << stage << ": " << StageList(stages);
  std::cout << points.size() << " points; stages reached: " << StageList(stages) << "\n";
}

TEST_F(CrashTest, BreakSignalsSpreadOverTheCopyAndRewrite) {
  std::vector<Point> points;
  constexpr int kPerSignal = 12;
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    for (int i = 0; i < kPerSignal; ++i)
      points.push_back({sig, ref_.seconds * 0.9 * i / kPerSignal});
  auto stages = RunPoints(ref_, points);
  std::cout << "stages reached: " << StageList(stages) << "\n";
}

// Keys on a pipe that stays open: a Ctrl+C byte that comes once the update
// has begun is seen during it, as the interrupt key on a terminal is, and
// breaks it off; the pipe's end there is no break, and the update completes.
TEST(HeadlessBreak, ACtrlCByteAfterThePipedKeysBreaksTheUpdate) {
  std::string why;
  if (!HeadlessRun::TracingWorks(&why)) GTEST_SKIP() << why;
  std::string old_autoexec;
  for (int i = 0; old_autoexec.size() < files::kAutoexecBytes / 10; ++i)
    old_autoexec += "SET V" + std::to_string(i) + "=a line of the old file\r\n";
  struct Case {
    const char* what;
    std::string late_input;
    int status;
  };
  for (const Case& c : {Case{"Ctrl+C", "\x03", 1}, Case{"the end of input", "", 0}}) {
    SCOPED_TRACE(c.what);
    Workspace space;
    Place place(space.path(), old_autoexec);
    HeadlessRun::Options options = place.Options(true);
    options.input_open = true;
    HeadlessRun run(options);
    ASSERT_TRUE(run.started()) << run.error();
    Call call;
    bool in_update = false;
    while (!in_update && run.NextCall(&call)) in_update = call.path.ends_with("vor-temp.tmp");
    ASSERT_TRUE(in_update) << run.Describe() << "\n" << run.Err();
    ASSERT_TRUE(run.SendInput(c.late_input));
    run.CloseInput();
    run.Wait();
    EXPECT_TRUE(run.ExitedWith(c.status)) << run.Describe() << "\n" << run.Err();
    if (c.status == 0) {
      EXPECT_TRUE(place.Autoexec() != old_autoexec) << "not updated";
      continue;
    }
    EXPECT_NE(run.Err().find("error 255"), std::string::npos) << run.Err();
    EXPECT_TRUE(place.Autoexec() == old_autoexec) << "AUTOEXEC.BAT changed";
    EXPECT_EQ(Names(place.cwd), std::vector<std::string>{}) << "left in the current directory";
    EXPECT_EQ(Names(place.drive), std::vector<std::string>{"AUTOEXEC.BAT"});
  }
}

}  // namespace
}  // namespace e2e
