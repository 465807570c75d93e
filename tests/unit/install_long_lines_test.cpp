// Lines of AUTOEXEC.BAT longer than the update holds whole: held by their
// start, compared with the line before and written by reading them again
// from the file. The files come out byte for byte as with every line
// whole, for any bound; and a line of hundreds of megabytes costs no memory
// of its size.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dosfs/text_file.h"
#include "install_faulty_fs.h"
#include "install_session.h"
#include "program/prompt_source.h"

namespace vorlindex {
namespace {

using testing::FaultyFileSystem;
using testing::InstallSession;
using Op = FaultyFileSystem::Op;
using testing::kAutoexecBlock;
using namespace std::string_literals;

constexpr std::size_t kBlock = dosfs::TextFile::kBlock;

// What an update leaves: the new file, the counts, and the prompt it told
// of before replacing the old file.
struct Outcome {
  int status = -1;
  std::string autoexec;
  std::string temp_left;  // "yes" if vor-temp.tmp stayed
  long kept = 0, dropped = 0, repeat_lines = 0;
  std::optional<std::string> told;
  // The lines below the block the report quotes (settings, repeats,
  // colours), by number and text: a long one with its whole length.
  std::vector<std::pair<long, std::string>> quoted;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "status " << o.status << ", " << o.autoexec.size() << " bytes, kept " << o.kept
      << ", dropped " << o.dropped << ", repeats " << o.repeat_lines << ", told "
      << (o.told ? ::testing::PrintToString(o.told->substr(0, 40)) : "nothing");
}

Outcome Update(const std::string& old, std::size_t line_held) {
  InstallSession s;
  s.options.line_held = line_held;
  Outcome o;
  s.options.before_replace = [&o](const std::string&, std::string_view prompt) {
    o.told = std::string(prompt);
  };
  s.SetAutoexec(old);
  o.status = s.Run("QyC");
  o.autoexec = s.Autoexec();
  o.temp_left = testing::Exists(s.cwd + "/vor-temp.tmp") ? "yes" : "";
  o.kept = s.Summary().lines_kept;
  o.dropped = s.Summary().lines_dropped;
  const install::LaterLines& later = s.Summary().later;
  o.repeat_lines = later.repeat_lines;
  for (const auto& l : later.settings) o.quoted.emplace_back(l.number, l.text);
  for (const auto& l : later.repeats) o.quoted.emplace_back(l.first, l.text);
  for (const auto& l : later.colours) o.quoted.emplace_back(l.number, l.text);
  return o;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c - 32 * (c >= 'a' && c <= 'z'));
  return s;
}

// A line of `n` characters beginning with `start`, made of a few letters in
// both cases so that case matters.
std::string LongLine(std::string start, std::size_t n) {
  static const char kLetters[] = "abcXYZ $%=";
  for (std::size_t i = 0; start.size() < n; ++i) start.push_back(kLetters[i % 10]);
  return start;
}

struct LongCase {
  const char* name;
  std::string in;
};

void PrintTo(const LongCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kL = LongLine("set a=", 300);
const std::string kHuge = LongLine("rem ", 3 * kBlock + 17);  // past a block read again
const std::string kZeros(200, '\0');
const std::string kBanner =
    "echo Vorlindex ver. " VORLINDEX_VERSION ", Installing new prompt.." + std::string(200, '.');

const LongCase kCases[] = {
    {"KeptLongLines", kL + "\r\nrem x\r\n" + kHuge + "\r\n"},
    {"RepeatedLongLineDropped", kL + "\r\n" + kL + "\r\n" + kHuge + "\r\n" + kHuge + "\r\nrem\r\n"},
    {"RepeatInOtherCaseDropped", kL + "\r\n" + Upper(kL) + "\r\n" + kHuge + "\r\n" + Upper(kHuge)},
    {"DifferingOnlyAtTheEndKept",
     kL + "a\r\n" + kL + "b\r\n" + kHuge + "x\r\n" + kHuge + "y\r\n" + kL + "\r\n" + kL + "c\r\n"},
    {"DifferingOnlyAtTheStartKept", "a" + kL + "\r\nb" + kL + "\r\n"},
    {"LongerByOneKept", kL + "\r\n" + kL + "x\r\n" + kL + "\r\n" + kHuge + "\r\n" + kHuge + "z"},
    {"CodeZeroIsNoCharacter", kL + "\r\n" + kL.substr(0, 100) + kZeros + kL.substr(100) + "\r\n" +
                                  kL + kZeros + "\r\n" + kZeros + kL + "\r\nrem\r\n" + kZeros +
                                  "\r\n\r\n" + kZeros + "\r\nrem\r\n"},
    {"LongLineRepeatsShortOne", "rem\r\nrem" + kZeros + "\r\n" + kZeros + "rem\r\nREM\r\n"},
    {"LongPromptLinesDropped", "prompt " + kL + "\r\nrem\r\nPROMPT=" + kHuge + "\r\n" + kZeros +
                                   "pRoMpT" + kL + "\r\n" + "P" + kZeros + "ROMPT x\r\nrem\r\n"},
    {"LongSettingsToldWhole", "set prompt=" + kL + "\r\nrem " + kL + "\r\n" + std::string(40, ' ') +
                                  "@prompt $p" + kL + "\r\n"},
    {"LongLinesTheReportQuotes", "rem\r\nprompt $p" + kHuge + "\r\necho \x1b[1;31m" + kHuge +
                                     "\r\nrem " + kHuge + "\r\nrem " + kHuge + "\r\n"},
    {"PromptTooLongToTell", "prompt $p$g\r\nprompt " + LongLine("", 2000) + "\r\nrem\r\n"},
    {"LongBannerDropped", kBanner + "\r\nrem\r\n" + Upper(kBanner) + "\r\n"},
    {"LineEnds", kL + "\n" + kL + "\r\n" + kL + "\r" + kL + "\r\r\n" + kHuge + "\n" + kHuge + "\r" +
                     kHuge + "\n\r\n" + kL + "\r\n"},
    {"CtrlZInsideALongLine", kL + "\r\n" + kL.substr(0, 200) + "\x1a" + kL.substr(200) + "\r\n"},
    {"CtrlZRightAfterALongLine", kHuge + "\x1a" + "rem\r\n"},
    {"CtrlZEndsARepeat", kL + "\r\n" + kL + "\x1a" + "junk\r\n"},
    {"LongLastLineWithoutLineEnd", "rem\r\n" + kHuge},
    {"LongLastLineRepeatedWithoutLineEnd", kL + "\r\n" + kL},
    {"LongLineEndingInCr", "rem\r\n" + kHuge + "\r"},
};

class InstallLongLines : public ::testing::TestWithParam<LongCase> {};

// Every bound gives the file, the counts and the told prompt that holding
// every line whole gives; bounds of a few bytes take the long lines' way
// for lines of any length, with their ends on either side of a block.
TEST_P(InstallLongLines, WriteTheFileAsWholeLinesDo) {
  const LongCase& c = GetParam();
  const Outcome whole = Update(c.in, std::string_view::npos);
  ASSERT_EQ(whole.status, 0);
  ASSERT_TRUE(whole.autoexec.starts_with(kAutoexecBlock));
  for (std::size_t bound : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{16},
                            std::size_t{100}, std::size_t{299}, std::size_t{300}, kBlock - 1}) {
    SCOPED_TRACE("lines held up to " + std::to_string(bound) + " bytes");
    Outcome held = Update(c.in, bound);
    // A setting is read from the line's start: the fixtures' begin their
    // values within 64 bytes (no DOS reads a batch line that far).
    if (bound < 64) held.told = whole.told;
    // The report quotes a line's first kLineKept characters: a bound below
    // that holds less of them (the update's own bound is far above it).
    if (bound < install::kLineKept) held.quoted = whole.quoted;
    EXPECT_EQ(held, whole);
  }
}

INSTANTIATE_TEST_SUITE_P(InstallLongLines, InstallLongLines, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The bytes the fixtures stand for: what the whole-line update writes.
TEST(InstallLongLines, FixturesWriteWhatTheFilterRulesSay) {
  const std::string huge_once = kAutoexecBlock + kHuge + "\r\n";
  EXPECT_EQ(Update(kHuge + "\r\n" + Upper(kHuge), 7).autoexec, huge_once);
  EXPECT_EQ(Update(kHuge + "\r\n" + kHuge + "!", 7).autoexec, huge_once + kHuge + "!\r\n");
  EXPECT_EQ(Update("rem\r\n" + kHuge, 7).autoexec, kAutoexecBlock + "rem\r\n" + kHuge + "\r\n");
  EXPECT_EQ(Update("prompt " + kHuge + "\r\nrem\r\n", 7).autoexec, kAutoexecBlock + "rem\r\n");
  const Outcome told = Update("prompt " + kL + "\r\n", 7);
  ASSERT_TRUE(told.told.has_value());
  EXPECT_EQ(*told.told, kL);
  EXPECT_FALSE(Update("prompt " + LongLine("", 2000) + "\r\n", 7).told.has_value());
}

// A read or a seek that fails anywhere, the long lines' reading again
// among them, ends the update with the failure: the old file stays as it
// was. Every call is failed in turn, up to the
// first run the fault no longer reaches.
TEST(InstallLongLines, AFailureReadingALineAgainLeavesTheOldFile) {
  const std::string old = kHuge + "\r\n" + Upper(kHuge) + "\r\n" + kL + "\r\nrem\r\n";
  for (Op op : {Op::kRead, Op::kSeek}) {
    bool reached_end = false;
    int failed = 0;
    for (int nth = 1; nth < 200 && !reached_end; ++nth) {
      SCOPED_TRACE((op == Op::kRead ? "read " : "seek ") + std::to_string(nth));
      InstallSession s;
      FaultyFileSystem faulty(s.host);
      faulty.FailOn(op, "AUTOEXEC.BAT", EIO, nth);
      s.fs = &faulty;
      s.options.line_held = 7;
      s.SetAutoexec(old);
      const int status = s.Run("QyC");
      if (status == 0) {
        reached_end = true;
        EXPECT_EQ(s.Autoexec(), Update(old, std::string_view::npos).autoexec);
        continue;
      }
      ++failed;
      EXPECT_EQ(s.Autoexec(), old);
      EXPECT_EQ(s.Summary().autoexec_updated, false);
    }
    EXPECT_TRUE(reached_end);
    // Some run failed (the seeks are the reading again's alone).
    EXPECT_GT(failed, 0);
  }
}

// Peak memory a whole update adds, in KiB, run in a child process whose
// peak resident memory is its own; -1 if the update failed.
// How much the peak memory grows while `work` runs in a child process (-1
// if it fails).
long PeakGrowthKib(const std::function<bool()>& work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(pipe_fds[0]);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const bool done = work();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    long growth = done ? after.ru_maxrss - before.ru_maxrss : -1;
    [[maybe_unused]] ssize_t n = write(pipe_fds[1], &growth, sizeof growth);
    _exit(0);
  }
  close(pipe_fds[1]);
  long growth = -1;
  ssize_t got = read(pipe_fds[0], &growth, sizeof growth);
  close(pipe_fds[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  return got == static_cast<ssize_t>(sizeof growth) ? growth : -1;
}

// Writes `n` bytes of `c` to out, a megabyte at a time.
void WriteRun(std::ofstream& out, char c, std::size_t n) {
  const std::string block(1 << 20, c);
  for (; n >= block.size(); n -= block.size()) out.write(block.data(), block.size());
  out.write(block.data(), static_cast<std::streamsize>(n));
}

// An old prompt of 160 MiB (dropped), a REM line of as much (kept), and
// the REM line again in upper case (a repeat, dropped): the update's peak
// memory stays far below one line's size.
TEST(InstallLongLines, HundredsOfMegabytesInALineCostNoMemoryOfTheirSize) {
  constexpr std::size_t kLine = 160u << 20;
  InstallSession s;
  {
    std::ofstream out(s.drive + "/AUTOEXEC.BAT", std::ios::binary);
    out << "prompt ";
    WriteRun(out, '$', kLine);
    out << "\r\nrem ";
    WriteRun(out, 'x', kLine);
    out << "\r\nREM ";
    WriteRun(out, 'X', kLine);
    out << "\r\nrem end\r\n";
    ASSERT_TRUE(out.good());
  }
  const long growth = PeakGrowthKib([&] { return s.Run("QyC") == 0; });
  ASSERT_GE(growth, 0) << "the update failed";
  EXPECT_LE(growth, static_cast<long>(kLine >> 10) / 8)
      << "peak memory grew by " << growth / 1024 << " MiB for lines of " << (kLine >> 20) << " MiB";

  std::ifstream in(s.drive + "/AUTOEXEC.BAT", std::ios::binary);
  std::string head(kAutoexecBlock.size() + 8, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_EQ(head, kAutoexecBlock + "rem xxxx");
  in.seekg(0, std::ios::end);
  EXPECT_EQ(static_cast<std::size_t>(in.tellg()), kAutoexecBlock.size() + 4 + kLine + 2 + 9);
  in.seekg(-12, std::ios::end);
  std::string tail(12, '\0');
  in.read(tail.data(), 12);
  EXPECT_EQ(tail, "x\r\nrem end\r\n");
}

// --preview and --from read a file of lines of hundreds of megabytes as
// the update does: by their starts, in the memory of a short file, with
// each line's whole length told.
TEST(InstallLongLines, APreviewOfHundredsOfMegabytesInALineCostsNoMemoryOfTheirSize) {
  constexpr std::size_t kLine = 160u << 20;
  InstallSession s;
  {
    std::ofstream out(s.drive + "/AUTOEXEC.BAT", std::ios::binary);
    out << "rem ";
    WriteRun(out, 'x', kLine);
    out << "\r\nprompt ";
    WriteRun(out, '$', kLine);
    out << "\r\nPROMPT $p$g\r\n";
    ASSERT_TRUE(out.good());
  }
  dosfs::Drives drives;
  ASSERT_EQ(drives.Add("C=" + s.drive), "");
  const long growth = PeakGrowthKib([&] {
    const PromptSource source = ReadPromptSource("C:", drives);
    return source.error == 0 && source.lines.size() == 2 && source.lines[0].number == 2 &&
           source.lines[0].length == 7 + kLine && source.lines[1].text == "PROMPT $p$g" &&
           source.run.winner && source.run.winner->value == "$p$g";
  });
  ASSERT_GE(growth, 0) << "the file was not read as it is";
  EXPECT_LE(growth, static_cast<long>(kLine >> 10) / 8)
      << "peak memory grew by " << growth / 1024 << " MiB for lines of " << (kLine >> 20) << " MiB";
}

}  // namespace
}  // namespace vorlindex
