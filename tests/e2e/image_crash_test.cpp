// Crash consistency of the update on disk images (FAT12, FAT16, FAT32):
// the real binary killed with SIGKILL before every call that touches a file
// and before every sector it writes to the image. AUTOEXEC.BAT in the image
// reads back as the old file or the new one every time; fsck.fat -n finds
// nothing wherever the kill falls between two calls, and within one flush
// of sectors no more than a FAT copy not yet written and clusters allocated
// to no file (never clusters in two files, never a file that lost its
// clusters); and the next run cleans up and succeeds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "disk_images.h"
#include "headless_files.h"
#include "headless_run.h"

namespace e2e {
namespace {

using files::Workspace;
using images::Image;
using Call = HeadlessRun::Call;

std::string OldAutoexec() {
  std::string old;
  // Several clusters, with lines that the filter drops.
  for (int i = 0; old.size() < 20000; ++i) {
    old += "SET V" + std::to_string(i) + "=a line of the old file\r\n";
    if (i % 100 == 0) old += "prompt $p$g\r\n";
  }
  return old;
}

// What fsck.fat may say of a kill within a flush of sectors: the second FAT
// not yet written, clusters allocated to no file, the free count not yet
// brought up to date.
bool OnlyHarmless(const std::string& report) {
  static const std::regex harmless(
      "fsck\\.fat .*|FATs differ but appear to be intact\\.|  Using first FAT\\.|"
      "Reclaimed \\d+ unused clusters? \\(\\d+ bytes\\)\\.|Free cluster summary wrong.*|"
      "  Auto-correcting\\.|Leaving filesystem unchanged\\.|.*: \\d+ files, \\d+/\\d+ clusters|"
      "\\s*");
  std::size_t at = 0;
  while (at < report.size()) {
    std::size_t end = report.find('\n', at);
    if (end == std::string::npos) end = report.size();
    if (!std::regex_match(report.substr(at, end - at), harmless)) return false;
    at = end + 1;
  }
  return true;
}

// The first call of a run's first change to the image: the number of the
// descriptor for the file it opens. (Before it, the look for processes
// that have the image open makes as many calls as there are processes.)
bool IsFirstChange(const Call& c) {
  return c.name == "openat" && c.path == "/dev/null";
}

// The kind of image, and the files before AUTOEXEC.BAT in its root
// directory: none, or a sector's entries but one, so that the new file's
// entry lands in the sector after the old one's.
struct Layout {
  images::Kind kind;
  int before;
};

// As the test list shows it.
void PrintTo(const Layout& l, std::ostream* os) {
  *os << images::KindName(l.kind) << ", " << l.before << " files before AUTOEXEC.BAT";
}

class ImageCrash : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    std::string why;
    if (!images::HaveTools(&why)) GTEST_SKIP() << why;
    if (!HeadlessRun::TracingWorks(&why)) GTEST_SKIP() << why;
    old_ = OldAutoexec();
    Image ref = Fresh("ref");
    ASSERT_FALSE(ref.path.empty());
    HeadlessRun whole(Options(ref, false));
    whole.Wait();
    ASSERT_TRUE(whole.ExitedWith(0)) << whole.Describe() << whole.Err();
    new_ = ref.Get("AUTOEXEC.BAT");
    HeadlessRun again(Options(ref, false));
    again.Wait();
    again_ = ref.Get("AUTOEXEC.BAT");
    listing_ = ref.Listing();
    ASSERT_NE(new_, old_);

    Image traced_img = Fresh("traced");
    HeadlessRun traced(Options(traced_img, true));
    Call call;
    while (traced.NextCall(&call)) {
      if (!calls_.empty() || IsFirstChange(call)) calls_.push_back(call);
    }
    ASSERT_TRUE(traced.ExitedWith(0)) << traced.Describe() << traced.Err();
    ASSERT_EQ(traced_img.Get("AUTOEXEC.BAT"), new_);
  }

  Image Fresh(const std::string& name) {
    std::string why;
    const std::string dir = space_.path() + "/" + name;
    std::filesystem::create_directories(dir + "/cur");
    Image img = images::Make(GetParam().kind, dir + "/dos622.img", &why);
    EXPECT_FALSE(img.path.empty()) << why;
    if (!img.path.empty()) {
      for (int i = 0; i < GetParam().before; ++i)
        EXPECT_EQ(img.Put("FILE" + std::to_string(i), "x"), 0);
      EXPECT_EQ(img.Put("AUTOEXEC.BAT", old_), 0);
    }
    return img;
  }
  HeadlessRun::Options Options(const Image& img, bool traced) {
    const std::string dir = img.path.substr(0, img.path.rfind('/'));
    return {.dir = dir + "/cur",
            .args = {"--no-history", "--drive", "C=" + img.drive},
            .keys = "QyC",
            .traced = traced,
            .trace_writes = traced};
  }

  // Kills a run before its call `n` counted from its first change; what
  // went wrong, or empty.
  std::string RunPoint(const std::string& name, int n) {
    Image img = Fresh(name);
    if (img.path.empty()) return "no image";
    HeadlessRun run(Options(img, true));
    Call call;
    bool going = true;
    while ((going = run.NextCall(&call)) && !IsFirstChange(call)) {
    }
    for (int i = 0; going && i < n; ++i) going = run.NextCall(&call);
    // Within a flush of sectors, the kill falls between two of its writes.
    const bool in_flush = going && call.name == "pwrite64";
    run.Signal(SIGKILL);
    run.Wait();
    const std::string after = img.Get("AUTOEXEC.BAT");
    const bool is_old = after == old_, is_new = after == new_;
    if (!is_old && !is_new)
      return "AUTOEXEC.BAT is neither the old nor the new file (" + std::to_string(after.size()) +
             " bytes)";
    std::string report;
    if (img.Check(&report) != 0 && (!in_flush || !OnlyHarmless(report)))
      return "fsck.fat -n: " + report;
    HeadlessRun next(Options(img, false));
    next.Wait();
    if (!next.ExitedWith(0)) return "the next run " + next.Describe() + ": " + next.Err();
    if (img.Get("AUTOEXEC.BAT") != (is_old ? new_ : again_))
      return "the next run's AUTOEXEC.BAT is wrong";
    if (img.Listing() != listing_) return "left in the image: " + img.Listing();
    if (!in_flush && img.Check(&report) != 0) return "fsck.fat -n after the next run: " + report;
    return {};
  }

  Workspace space_;
  std::string old_, new_, again_, listing_;
  std::vector<Call> calls_;
};

TEST_P(ImageCrash, SigkillBeforeEveryCallAndEverySectorWritten) {
  int writes = 0;
  for (const Call& c : calls_) writes += c.name == "pwrite64";
  ASSERT_GT(writes, 4) << "the image was not written sector by sector";
  std::vector<std::string> failures(calls_.size());
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (i = next++) < failures.size();)
      failures[i] = RunPoint("p" + std::to_string(i), static_cast<int>(i));
  };
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < files::Workers(); ++w) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < failures.size(); ++i) {
    const Call& c = calls_[i];
    EXPECT_EQ(failures[i], "") << "SIGKILL before call " << i << " of the first change on, "
                               << c.name << "(" << c.path << ")";
  }
  std::cout << calls_.size() << " points, " << writes << " of them sector writes\n";
}

INSTANTIATE_TEST_SUITE_P(
    Images, ImageCrash,
    ::testing::Values(Layout{images::Kind::kPartition16, 0}, Layout{images::Kind::kPartition16, 15},
                      Layout{images::Kind::kFloppy12, 0}, Layout{images::Kind::kFloppy12, 15},
                      Layout{images::Kind::kPartition32, 0}),
    [](const ::testing::TestParamInfo<Layout>& p) {
      const std::string kind = p.param.kind == images::Kind::kFloppy12      ? "Fat12Floppy"
                               : p.param.kind == images::Kind::kPartition32 ? "Fat32Partition"
                                                                            : "Fat16Partition";
      return kind + (p.param.before == 0 ? "OnlyAutoexec" : "AutoexecLastInItsSector");
    });

}  // namespace
}  // namespace e2e
