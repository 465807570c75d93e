// autoexec_gen: writes a realistic AUTOEXEC.BAT of an exact size to standard
// output. The same size and seed always give the same bytes.
//
//   autoexec_gen SIZE [SEED] [--typical] [--long-line N]
//
// SIZE and N take a K, M or G suffix (powers of 1024). The lines are what
// years of installers leave behind: SET and PATH lines, drivers loaded high,
// remarks, old prompt lines, banners of earlier installations, runs of
// repeated lines (some differing only in case), empty lines, all in mixed
// case and ended by CR LF. The last line is cut where the size ends. With
// --long-line, one line of N bytes stands in the middle of the file.
//
// With --typical the file is made of eight typical lines only, about 25
// bytes each, drawn at random; one line in eight repeats the line before it,
// the others are drawn from the seven that differ from it. Short lines of
// few kinds: a file in which what each line costs shows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// splitmix64: the same sequence on every platform and compiler.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
  bool Percent(unsigned p) { return Below(100) < p; }

 private:
  uint64_t state_;
};

constexpr std::string_view kDirs[] = {"DOS",   "WINDOWS", "UTIL",  "NC",  "BAT", "TOOLS",
                                      "MOUSE", "SB16",    "CDROM", "NET", "BIN", "GAMES"};
constexpr std::string_view kDrivers[] = {
    "LH C:\\MOUSE\\MOUSE.COM /Y",
    "C:\\DOS\\SMARTDRV.EXE /X 2048 512",
    "LOADHIGH C:\\DOS\\DOSKEY.COM /INSERT",
    "C:\\WINDOWS\\MSCDEX.EXE /D:MSCD001 /L:E /M:10",
    "MODE CON CODEPAGE PREPARE=((437) C:\\DOS\\EGA.CPI)",
    "MODE CON CODEPAGE SELECT=437",
    "KEYB US,,C:\\DOS\\KEYBOARD.SYS",
    "C:\\SB16\\DIAGNOSE /S",
    "C:\\SB16\\MIXERSET /P /Q",
    "LH C:\\DOS\\SHARE.EXE /L:500 /F:5100",
    "C:\\NET\\NET START",
    "C:\\DOS\\MSAV /P /N",
};
constexpr std::string_view kVars[] = {"TEMP",   "TMP",   "BLASTER", "SOUND", "COMSPEC",
                                      "DIRCMD", "MOUSE", "NC",      "LIB",   "INCLUDE"};
constexpr std::string_view kPrompts[] = {
    "PROMPT $P$G",     "prompt $p$g", "Prompt $e[0m$e[1;32m$p$e[0;1m",
    "PROMPT $T$_$P$G", "prompt=$n$g", "PROMPT",
    " PROMPT $P$G",  // a blank in front: not an old prompt line
    "@prompt $p$g",  // an at sign in front: not one either
    "PROMP",         // too short
};
constexpr std::string_view kBanners[] = {
    "echo Vorlindex ver. " VORLINDEX_VERSION ", Installing new prompt..",
    "Echo Vorlindex ver. " VORLINDEX_VERSION ", Installing new prompt!",
    "echo Vorlindex ver. 1.15, Installing new prompt..",
    "ECHO VORLINDEX VER. 1.0",
    "Echo off",
    "Echo on",
    "@ECHO OFF",
};
constexpr std::string_view kRemarks[] = {
    "REM ---- network ----",
    "rem Added by setup",
    "REM",
    "rem do not remove",
    "REM [menu] common settings",
    "::",
    "rem sound card settings",
    "REM Windows setup changed this file",
};
constexpr std::string_view kOther[] = {
    "C:",
    "CD \\",
    "WIN",
    "CLS",
    "VER",
    "IF EXIST C:\\TEMP\\*.TMP DEL C:\\TEMP\\*.TMP",
    "CALL C:\\BAT\\NET.BAT",
    "GOTO END",
    ":END",
    "IF \"%CONFIG%\"==\"GAMES\" GOTO GAMES",
};

// The lines of --typical: 25.25 bytes on average, 27.25 with the CR LF.
constexpr std::string_view kTypical[] = {
    "@echo off",
    "PATH C:\\DOS;C:\\WINDOWS",
    "prompt $p$g",
    "SET TEMP=C:\\TEMP",
    "REM The settings below are the network's; keep them as they are.",
    "LH C:\\DOS\\DOSKEY.COM",
    "PROMPT $t$g",
    "echo Vorlindex ver. 1.15, Installing new prompt..",
};
static_assert(kTypical[4].size() == 64);

template <std::size_t N>
std::string_view Pick(Rng& rng, const std::string_view (&list)[N]) {
  return list[rng.Below(N)];
}

void AppendPath(Rng& rng, std::string& line) {
  unsigned n = 1 + rng.Below(4);
  for (unsigned i = 0; i < n; ++i) {
    if (i) line += ';';
    line += "C:\\";
    line += Pick(rng, kDirs);
  }
}

std::string MakeLine(Rng& rng) {
  std::string line;
  unsigned kind = rng.Below(100);
  if (kind < 6) {
    // empty
  } else if (kind < 22) {
    line = "SET ";
    line += Pick(rng, kVars);
    line += '=';
    if (rng.Percent(50)) {
      line += "C:\\";
      line += Pick(rng, kDirs);
    } else {
      line += "A220 I" + std::to_string(2 + rng.Below(9)) + " D1 T4";
    }
  } else if (kind < 32) {
    line = rng.Percent(50) ? "PATH " : "SET PATH=";
    AppendPath(rng, line);
  } else if (kind < 52) {
    line = Pick(rng, kDrivers);
  } else if (kind < 62) {
    line = Pick(rng, kPrompts);
  } else if (kind < 70) {
    line = Pick(rng, kBanners);
  } else if (kind < 82) {
    line = Pick(rng, kRemarks);
  } else {
    line = Pick(rng, kOther);
  }
  return line;
}

void ChangeCase(Rng& rng, std::string& line) {
  unsigned how = rng.Below(10);
  for (char& c : line) {
    if (how == 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (how == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
}

bool ParseSize(const char* text, uint64_t* out) {
  char* end = nullptr;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (end == text) return false;
  uint64_t mult = 1;
  if (*end == 'K' || *end == 'k') mult = 1ull << 10;
  if (*end == 'M' || *end == 'm') mult = 1ull << 20;
  if (*end == 'G' || *end == 'g') mult = 1ull << 30;
  if (mult != 1) ++end;
  if (*end != '\0') return false;
  *out = n * mult;
  return true;
}

class Output {
 public:
  explicit Output(uint64_t size) : left_(size) { buf_.reserve(kBlock + 4096); }
  ~Output() { Flush(); }
  bool Full() const { return left_ == 0; }
  void Append(std::string_view bytes) {
    if (bytes.size() > left_) bytes = bytes.substr(0, left_);
    left_ -= bytes.size();
    buf_ += bytes;
    if (buf_.size() >= kBlock) Flush();
  }
  void Flush() {
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), stdout) != buf_.size()) {
      std::perror("autoexec_gen: write");
      std::exit(1);
    }
    buf_.clear();
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  uint64_t left_;
  std::string buf_;
};

}  // namespace

int main(int argc, char** argv) {
  uint64_t size = 0, seed = 1, long_line = 0;
  bool typical = false;
  uint64_t* positional[] = {&size, &seed};
  std::size_t given = 0;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    if (std::string_view(argv[i]) == "--long-line" && i + 1 < argc)
      ok = ParseSize(argv[++i], &long_line);
    else if (std::string_view(argv[i]) == "--typical")
      typical = true;
    else if (given < std::size(positional))
      ok = ParseSize(argv[i], positional[given++]);
    else
      ok = false;
  }
  if (!ok || given == 0) {
    std::fprintf(stderr, "usage: autoexec_gen SIZE [SEED] [--typical] [--long-line N]\n");
    return 2;
  }
  if (long_line + 2 > size) long_line = 0;

  Rng rng(seed);
  Output out(size);
  const uint64_t long_at = long_line ? (size - long_line) / 2 : 0;
  uint64_t written = 0;
  std::string last;
  std::size_t last_typical = 0;
  while (!out.Full()) {
    std::string line;
    if (long_line && written >= long_at) {
      // A very long SET line, as a pasted path would give.
      line.reserve(long_line);
      line = "SET P=";
      while (line.size() < long_line) line += "C:\\DIR;";
      line.resize(long_line);
      long_line = 0;
    } else if (typical) {
      // One in eight the line before again, else one of the seven others.
      if (written == 0 || rng.Below(8) != 0)
        last_typical =
            (last_typical + 1 + rng.Below(std::size(kTypical) - 1)) % std::size(kTypical);
      line = kTypical[last_typical];
    } else if (!last.empty() && rng.Percent(12)) {
      line = last;  // a repeat, perhaps in another case
      if (rng.Percent(30)) ChangeCase(rng, line);
    } else {
      line = MakeLine(rng);
      ChangeCase(rng, line);
    }
    line += "\r\n";
    out.Append(line);
    written += line.size();
    line.resize(line.size() - 2);
    last = std::move(line);
  }
  return 0;
}
