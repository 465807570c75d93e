// --dosbox with the real binary run headless: the configuration DOSBox
// loads from the current directory, its drive from its mount line, the
// report on standard error; and the run killed before each of its file
// calls: the configuration is always either the old file or the new one,
// byte for byte, and the next run goes through.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "headless_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::HeadlessRun;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A scratch current directory with a dosbox.conf in the shape of DOSBox
// 0.74's (CR LF, [autoexec] in the middle) and the directory it mounts.
struct Place {
  std::string root, cwd, drive, conf;
  explicit Place(const std::string& at) : root(at), cwd(at + "/cwd"), drive(at + "/dos") {
    fs::create_directories(cwd);
    fs::create_directories(drive);
    conf = cwd + "/dosbox.conf";
  }
  std::string Old() const {
    return "# This is the configuration file for DOSBox 0.74-3.\r\n[sdl]\r\nfullscreen=false\r\n"
           "[autoexec]\r\n# Lines in this section will be run at startup.\r\nmount c \"" +
           drive + "\"\r\nc:\r\n[render]\r\nframeskip=0\r\n";
  }
  HeadlessRun::Options Options(bool traced) const {
    HeadlessRun::Options o;
    o.dir = cwd;
    o.args = {"--dosbox", "--no-history"};
    o.keys = "3cQn";
    o.traced = traced;
    return o;
  }
};

std::string Scratch() {
  std::string templ = (fs::temp_directory_path() / "vorlindex-dosbox-e2e-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) std::abort();
  return templ;
}

TEST(DosboxE2e, TheConfDosboxLoadsHereUpdated) {
  const std::string root = Scratch();
  Place p(root);
  Spit(p.conf, p.Old());
  HeadlessRun run(p.Options(false));
  run.Wait();
  ASSERT_TRUE(run.ExitedWith(0)) << run.Describe() << run.Err();
  const std::string block = "Echo off\r\necho Vorlindex ver. " VORLINDEX_VERSION
                            ", Installing new prompt..\r\nSET PROMPT=$e[0m$e[1;32m$p$e[0;1m\r\n"
                            "Echo on\r\n";
  std::string expected = p.Old();
  const std::string after = "\"\r\n";
  expected.insert(expected.find(after) + after.size(), block);
  EXPECT_EQ(Slurp(p.conf), expected);
  const std::string err = run.Err();
  EXPECT_NE(err.find("DOSBox configuration: " + p.conf +
                     " (DOSBox started in this directory loads its dosbox.conf)"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("drive C: " + p.drive + ", from line 6"), std::string::npos) << err;
  EXPECT_NE(err.find("DOSBox 0.74's own shell never shows a prompt"), std::string::npos) << err;
  // With no --dos, the prompt is shown as a DOS shell in DOSBox shows it.
  EXPECT_NE(err.find("The new prompt, as DOSBox shows it"), std::string::npos) << err;
  fs::remove_all(root);
}

TEST(DosboxE2e, KilledBeforeEveryFileCallTheConfIsOldOrNew) {
  std::string why;
  if (!HeadlessRun::TracingWorks(&why)) GTEST_SKIP() << why;
  const std::string root = Scratch();
  // The new file, and how many file calls a whole run makes.
  std::string new_conf, reference_drive;
  long calls = 0;
  {
    Place p(root + "/reference");
    reference_drive = p.drive;
    Spit(p.conf, p.Old());
    HeadlessRun run(p.Options(true));
    HeadlessRun::Call call;
    while (run.NextCall(&call)) ++calls;
    ASSERT_TRUE(run.ExitedWith(0)) << run.Describe() << run.Err();
    new_conf = Slurp(p.conf);
    ASSERT_NE(new_conf, p.Old());
  }
  ASSERT_GT(calls, 10);
  long old_seen = 0, new_seen = 0;
  for (long n = 0; n < calls; ++n) {
    SCOPED_TRACE("killed before call " + std::to_string(n));
    Place p(root + "/p" + std::to_string(n));
    Spit(p.conf, p.Old());
    // The same file with this place's directory in its mount line.
    std::string want = new_conf;
    want.replace(want.find(reference_drive), reference_drive.size(), p.drive);
    HeadlessRun run(p.Options(true));
    HeadlessRun::Call call;
    for (long i = 0; i <= n; ++i)
      if (!run.NextCall(&call)) break;
    run.Signal(SIGKILL);
    run.Wait();
    const std::string now = Slurp(p.conf);
    EXPECT_TRUE(now == p.Old() || now == want) << now;
    ++(now == p.Old() ? old_seen : new_seen);
    // The next run cleans up after it and gives the new file.
    Spit(p.conf, p.Old());
    HeadlessRun next(p.Options(false));
    next.Wait();
    EXPECT_TRUE(next.ExitedWith(0)) << next.Describe() << next.Err();
    EXPECT_EQ(Slurp(p.conf), want);
    EXPECT_FALSE(fs::exists(p.cwd + "/vor-temp.tmp"));
    EXPECT_FALSE(fs::exists(p.conf + ".vor-lock"));
  }
  // Both sides of the rename were reached.
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
  fs::remove_all(root);
}

}  // namespace
