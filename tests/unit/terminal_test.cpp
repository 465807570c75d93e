// The backend against real file descriptors: pipes for headless use and a
// pseudo-terminal for raw mode, signals and resizing. Each case runs the
// backend in a child process, which reports through its exit status.
#include "console/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "console/signals.h"

namespace vorlindex::console {
namespace {

using Clock = std::chrono::steady_clock;

// Child exit statuses.
constexpr int kOk = 0;
constexpr int kOpenFailed = 10;
constexpr int kNoBreak = 11;
constexpr int kModesNotRestored = 12;
constexpr int kOutputLost = 13;
constexpr int kOutputKept = 14;

// Reads what fd has within `ms`; returns false when it closed.
bool ReadFor(int fd, std::string* out, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0) return true;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return true;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    out->append(buf, static_cast<std::size_t>(n));
  }
}

// Reads what fd has now, without waiting.
void ReadAvailable(int fd, std::string* out) {
  char buf[4096];
  for (pollfd p{fd, POLLIN, 0}; poll(&p, 1, 0) > 0 && (p.revents & POLLIN);) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    out->append(buf, static_cast<std::size_t>(n));
  }
}

// Reads until `needle` appears after `from`, at most 3 s.
bool ReadUntil(int fd, std::string* out, const std::string& needle, std::size_t from = 0) {
  auto end = Clock::now() + std::chrono::seconds(3);
  while (out->find(needle, from) == std::string::npos) {
    if (Clock::now() > end) return false;
    if (!ReadFor(fd, out, 50) && out->find(needle, from) == std::string::npos) return false;
  }
  return true;
}

// Waits for the child to end (at most `seconds`, against a hang), reading fd
// meanwhile; -1 on timeout. What the child wrote just before it ended may
// still be on its way through a pty: it is read too, until fd has been
// quiet for a while.
int WaitExit(pid_t pid, int fd, std::string* out, int seconds = 3) {
  auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      for (std::size_t had = std::string::npos; fd >= 0 && had != out->size();) {
        had = out->size();
        if (!ReadFor(fd, out, 50)) break;
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }
    if (fd >= 0 && !ReadFor(fd, out, 20)) fd = -1;
    if (fd < 0) usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Writes the key bytes it receives as decimal numbers, each ended by a comma,
// until
// the wait is cut short; ends with kNoBreak unless the break flag was set.
int EchoKeysUntilBreak(Terminal& term, int key_log = -1) {
  Screen screen;
  KeyEvent event;
  for (;;) {
    term.Present(screen);
    event = term.WaitKey();
    if (event.kind != KeyEvent::Kind::kKey) break;
    screen.WriteInt(event.byte);
    screen.Put(',');
    if (key_log >= 0) {
      std::string line = std::to_string(event.byte) + " ";
      [[maybe_unused]] ssize_t n = write(key_log, line.data(), line.size());
    }
  }
  // A break, or the end of input, which counts as one.
  bool broke = event.kind != KeyEvent::Kind::kKey;
  std::string error;
  if (!term.Close(screen, &error)) return kOutputLost;
  return broke ? kOk : kNoBreak;
}

// Waits (at most 3 s) until the child sleeps in poll(), as the kernel tells;
// where it does not tell, a fifth of a second has to do.
void WaitUntilPolling(pid_t pid) {
  auto end = Clock::now() + std::chrono::seconds(3);
  std::string path = "/proc/" + std::to_string(pid) + "/wchan";
  while (Clock::now() < end) {
    char name[128] = {};
    int fd = open(path.c_str(), O_RDONLY);
    ssize_t n = fd >= 0 ? read(fd, name, sizeof name - 1) : -1;
    if (fd >= 0) close(fd);
    if (n <= 0 || std::string_view(name) == "0") {
      usleep(200000);
      return;
    }
    if (std::string_view(name).find("poll") != std::string_view::npos) return;
    usleep(2000);
  }
}

// The child starts as a foreground job would: every signal at its default,
// whatever this test run inherited (a script's background job has SIGINT and
// SIGQUIT ignored, and the program rightly keeps what it finds ignored).
pid_t Fork(const std::function<int()>& child) {
  pid_t pid = fork();
  if (pid == 0) {
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) signal(sig, SIG_DFL);
    }
    // Deaths by signal are what some cases are about: no core files.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    _exit(child());
  }
  return pid;
}

// A headless child echoing keys: its stdin and stdout are pipes. The test
// writes `keys` and closes its end, so the end of input ends the child; then
// Finish() collects everything the child printed, and its status.
struct PipeChild {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  pid_t pid = -1;

  PipeChild() {
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
  }
  void Start() {
    pid = Fork([this] {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[1]);
      close(out[0]);
      std::string error;
      auto term = Terminal::Open(&error);
      if (!term) return kOpenFailed;
      return EchoKeysUntilBreak(*term);
    });
    close(in[0]);
    close(out[1]);
  }
  void Type(std::string_view keys) {
    EXPECT_EQ(write(in[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(in[1]);
  }
  int Finish(std::string* text) {
    int status = WaitExit(pid, out[0], text);
    ReadFor(out[0], text, 50);
    close(out[0]);
    return status;
  }
};

TEST(TerminalHeadless, KeysFromAPipeAndTheFinalScreenAsText) {
  PipeChild child;
  child.Start();
  // Esc last: the end of input settles it as the Esc key, then it is a break.
  child.Type("ab\x1b[A\x7f\r\xe2\x96\x88\x1b");
  std::string text;
  EXPECT_EQ(child.Finish(&text), kOk);
  // Nothing but the final screen: no escape sequences while running.
  EXPECT_EQ(text, "97,98,0,72,8,13,219,27,\n" + std::string(24, '\n'));
}

TEST(TerminalHeadless, LateBreakSignalsAfterTheEndDoNotKill) {
  // A hangup reaches the program twice (from the kernel and forwarded by
  // the shell); the second may come after the end of the run.
  pid_t pid = Fork([&] {
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    std::string error;
    auto term = Terminal::Open(&error);
    if (!term) return kOpenFailed;
    int status = EchoKeysUntilBreak(*term);
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) raise(sig);
    return status;
  });
  std::string unused;
  EXPECT_EQ(WaitExit(pid, -1, &unused), kOk);
}

// A break signal that comes while its note is being looked at is kept for
// the next look, never lost: each of many signals, sent at any moment of a
// loop that does nothing but look, is seen once. A signal is lost only when
// a whole look began after its handler had run and still did not see it:
// the looker makes a system call after reading which signal was last sent,
// and a signal sent to a thread before that call is handled when it
// returns, so the look that follows is the first one that must see it.
TEST(TerminalSignals, ABreakThatComesWhileItsNoteIsTakenIsNeverLost) {
  pid_t pid = Fork([&] {
    std::string error;
    if (!signals::Install(&error)) return kOpenFailed;
    const pthread_t looker = pthread_self();
    std::atomic<int> seen{0}, sent{0}, looked{0};
    std::atomic<bool> done{false}, lost{false};
    std::thread sender([&] {
      for (int i = 1; i <= 20000 && !lost; ++i) {
        const int before = seen.load();
        pthread_kill(looker, SIGINT);
        sent = i;
        while (seen.load() == before && looked.load() < i) std::this_thread::yield();
        if (seen.load() == before) lost = true;
      }
      done = true;
    });
    while (!done) {
      const int last_sent = sent.load();
      syscall(SYS_getppid);
      if (signals::TakeBreak()) {
        signals::Drain();
        ++seen;
      }
      looked = last_sent;
    }
    sender.join();
    signals::Restore();
    return lost ? kNoBreak : kOk;
  });
  std::string unused;
  // However slowly a loaded machine runs the 20,000 rounds.
  EXPECT_EQ(WaitExit(pid, -1, &unused, 300), kOk) << "a break was lost";
}

// SIGTSTP and then at once SIGCONT, before the suspend is acted on: the
// resume undoes it, so the run is not stopped to wait for a resume that has
// been and gone. SIGCONT and then SIGTSTP still suspend.
TEST(TerminalSignals, AResumeUndoesASuspendNotYetActedOn) {
  pid_t pid = Fork([&] {
    std::string error;
    if (!signals::Install(&error)) return kOpenFailed;
    raise(SIGTSTP);
    raise(SIGCONT);
    const bool undone = !signals::TakeSuspend() && signals::TakeResume();
    raise(SIGCONT);
    raise(SIGTSTP);
    const bool kept = signals::TakeSuspend() && signals::ResumeNoted();
    signals::Restore();
    return undone && kept ? kOk : kNoBreak;
  });
  std::string unused;
  EXPECT_EQ(WaitExit(pid, -1, &unused), kOk);
}

// A reader that is slow to take the final screen from a non-blocking pipe,
// with signals arriving while the program waits for room in it: the screen
// still arrives whole.
TEST(TerminalHeadless, FinalScreenWaitsForRoomThroughSignals) {
  PipeChild child;
  ASSERT_GT(fcntl(child.out[1], F_SETPIPE_SZ, 4096), 0);
  ASSERT_EQ(fcntl(child.out[1], F_SETFL, O_NONBLOCK), 0);
  // The pipe is full before the program writes anything.
  std::string filler;
  for (char chunk[512] = {}; write(child.out[1], chunk, sizeof chunk) > 0;)
    filler.append(sizeof chunk, 0);
  child.Start();
  child.Type("hi");
  for (int i = 0; i < 8; ++i) {
    usleep(25000);
    kill(child.pid, SIGWINCH);
  }
  std::string text;
  EXPECT_EQ(child.Finish(&text), kOk);
  ASSERT_GE(text.size(), filler.size());
  EXPECT_EQ(text.substr(filler.size()), "104,105,\n" + std::string(24, '\n'));
}

// A reader that never reads: the wait for room is endless, but a break ends
// it, and the screen that could not be written counts as lost.
TEST(TerminalHeadless, ABreakEndsTheWaitForAReaderThatNeverReads) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_GT(fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
  ASSERT_EQ(fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
  for (char chunk[512] = {}; write(out[1], chunk, sizeof chunk) > 0;) {
  }
  pid_t pid = Fork([&] {
    // No keys at all: the run ends at once, and only the wait for room can
    // sleep.
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    std::string error;
    auto term = Terminal::Open(&error);
    if (!term) return kOpenFailed;
    return EchoKeysUntilBreak(*term);
  });
  close(out[1]);
  WaitUntilPolling(pid);
  kill(pid, SIGTERM);
  std::string unread;
  EXPECT_EQ(WaitExit(pid, -1, &unread), kOutputLost);
  close(out[0]);
}

struct Pty {
  Pty(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    tcgetattr(slave, &original);
  }
  ~Pty() {
    if (master >= 0) close(master);
    close(slave);
  }
  // In the child: the pty becomes its controlling terminal on stdin/stdout,
  // so the interrupt key and resizes signal it.
  void BecomeTerminal() const {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(master);
  }
  void Type(const std::string& bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Resize(int cols, int rows) const {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  int master = -1, slave = -1;
  termios original{};
};

// A child on the pty that opens the terminal and echoes the keys it gets
// (EchoKeysUntilBreak); with a pipe, it also logs them to its write end,
// which the parent no longer holds.
pid_t ForkKeyEcho(const Pty& pty, int* log = nullptr) {
  pid_t pid = Fork([&] {
    pty.BecomeTerminal();
    if (log) close(log[0]);
    std::string error;
    auto term = Terminal::Open(&error);
    if (!term) return kOpenFailed;
    return EchoKeysUntilBreak(*term, log ? log[1] : -1);
  });
  if (log) close(log[1]);
  return pid;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VSUSP] == b.c_cc[VSUSP] && a.c_cc[VQUIT] == b.c_cc[VQUIT];
}

TEST(TerminalPty, RefusesATerminalSmallerThanTheScreen) {
  Pty pty(79, 25);
  pid_t pid = Fork([&] {
    pty.BecomeTerminal();
    std::string error;
    auto term = Terminal::Open(&error);
    if (term) return kOk;
    return error.find("80x25") != std::string::npos ? kOpenFailed : kOk;
  });
  std::string out;
  EXPECT_EQ(WaitExit(pid, pty.master, &out), kOpenFailed);
  // Only asked to grow (this terminal ignores it): the screen is not touched.
  EXPECT_EQ(out, "\x1b[8;25;80t");
}

TEST(TerminalPty, RawKeysInterruptKeyAndRestoredModes) {
  Pty pty(100, 30);
  pid_t pid = Fork([&] {
    pty.BecomeTerminal();
    std::string error;
    auto term = Terminal::Open(&error);
    if (!term) return kOpenFailed;
    int status = EchoKeysUntilBreak(*term);
    termios now{};
    tcgetattr(STDIN_FILENO, &now);
    if (status == kOk && !SameModes(now, pty.original)) return kModesNotRestored;
    return status;
  });
  std::string out;
  ASSERT_TRUE(ReadUntil(pty.master, &out, "\x1b[?7l")) << "autowrap off once raw";
  // Ctrl+Z, Ctrl+\ and Ctrl+S are keys; Ctrl+C is the break.
  pty.Type("\x1a\x1c\x13z");
  ASSERT_TRUE(ReadUntil(pty.master, &out, "26,28,19,122,"))
      << testing::PrintToString(out.substr(out.size() > 300 ? out.size() - 300 : 0));
  pty.Type("\x03");
  EXPECT_EQ(WaitExit(pid, pty.master, &out), kOk);
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
  EXPECT_NE(out.rfind("\x1b[0m\x1b[?7h\x1b[?25h"), std::string::npos);
  EXPECT_EQ(out.find("^"), std::string::npos) << "keys are not echoed by the terminal";
}

TEST(TerminalPty, TooSmallHoldsKeysUntilTheSizeIsBack) {
  Pty pty(80, 25);
  int log[2];
  ASSERT_EQ(pipe(log), 0);
  pid_t pid = ForkKeyEcho(pty, log);
  std::string out, keys;
  ASSERT_TRUE(ReadUntil(pty.master, &out, "\x1b[?7l"));
  pty.Type("a");
  ASSERT_TRUE(ReadUntil(log[0], &keys, "97 "));

  pty.Resize(60, 20);
  std::size_t mark = out.size();
  ASSERT_TRUE(ReadUntil(pty.master, &out, "enlarge", mark));
  pty.Type("xy");
  ReadFor(log[0], &keys, 200);
  EXPECT_EQ(keys, "97 ") << "keys wait while the window is too small";

  mark = out.size();
  pty.Resize(80, 25);
  ASSERT_TRUE(ReadUntil(log[0], &keys, "120 121 "));
  // The whole screen is back: a clear, and the first key's cell again.
  ASSERT_TRUE(ReadUntil(pty.master, &out, "120,121,", mark));
  EXPECT_NE(out.find("\x1b[2J", mark), std::string::npos);
  EXPECT_NE(out.find("97", mark), std::string::npos);

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, pty.master, &out), kOk) << "SIGTERM is a break";
  close(log[0]);
}

TEST(TerminalPty, SuspendRestoresAndResumeRedraws) {
  Pty pty(80, 25);
  pid_t pid = ForkKeyEcho(pty);
  std::string out;
  ASSERT_TRUE(ReadUntil(pty.master, &out, "\x1b[?7l"));
  pty.Type("q");
  ASSERT_TRUE(ReadUntil(pty.master, &out, "113,"));

  std::size_t mark = out.size();
  kill(pid, SIGTSTP);
  int status = 0;
  for (auto end = Clock::now() + std::chrono::seconds(3);
       waitpid(pid, &status, WUNTRACED | WNOHANG) == 0 && Clock::now() < end;)
    usleep(5000);
  if (!WIFSTOPPED(status)) kill(pid, SIGKILL);
  ASSERT_TRUE(WIFSTOPPED(status)) << "not stopped";
  ReadFor(pty.master, &out, 50);
  EXPECT_NE(out.find("\x1b[?7h", mark), std::string::npos) << "autowrap back on";
  termios stopped{};
  tcgetattr(pty.slave, &stopped);
  EXPECT_TRUE(SameModes(stopped, pty.original)) << "cooked mode while stopped";

  mark = out.size();
  kill(pid, SIGCONT);
  ASSERT_TRUE(ReadUntil(pty.master, &out, "113,", mark)) << "full redraw after resume";
  EXPECT_NE(out.find("\x1b[2J", mark), std::string::npos);
  pty.Type("w");
  ASSERT_TRUE(ReadUntil(pty.master, &out, "119,", mark)) << "raw again: one key at a time";
  pty.Type("\x03");
  EXPECT_EQ(WaitExit(pid, pty.master, &out), kOk);
}

// A terminal that declares it understands no control sequences gets none:
// its output is handled as a file's, the final screen printed as text.
TEST(TerminalPty, DumbTerminalGetsTheFinalScreenAsText) {
  Pty pty(80, 25);
  int log[2];
  ASSERT_EQ(pipe(log), 0);
  pid_t pid = Fork([&] {
    pty.BecomeTerminal();
    close(log[0]);
    setenv("TERM", "dumb", 1);
    std::string error;
    auto term = Terminal::Open(&error);
    if (!term) return kOpenFailed;
    return EchoKeysUntilBreak(*term, log[1]);
  });
  close(log[1]);
  // The keys are raw still: taken one at a time, not echoed.
  termios now{};
  for (auto end = Clock::now() + std::chrono::seconds(3);
       tcgetattr(pty.slave, &now) == 0 && (now.c_lflag & ECHO) && Clock::now() < end;)
    usleep(5000);
  pty.Type("a\x1b[A");
  std::string out, keys;
  ASSERT_TRUE(ReadUntil(log[0], &keys, "97 0 72 "));
  pty.Type("\x03");
  EXPECT_EQ(WaitExit(pid, pty.master, &out), kOk);
  // Printed once the terminal is back in its own modes: new lines as CR LF.
  std::string lines = "97,0,72,\r\n";
  for (int i = 0; i < 24; ++i) lines += "\r\n";
  EXPECT_EQ(out, lines);
  close(log[0]);
}

// A lone Esc is the Esc key 50 ms after it came, however many signals
// wake the wait meanwhile. Each resize is a full redraw: the screen is read
// as it comes, or the program would wait for room on the terminal and the
// Esc with it. The resizes go on until the Esc arrives, every 10 ms, so
// that a wait that each of them started afresh would never end (the
// bound is only against a hang, however slow the machine).
TEST(TerminalPty, LoneEscIsDeliveredThroughASignalStorm) {
  Pty pty(80, 25);
  int log[2];
  ASSERT_EQ(pipe(log), 0);
  pid_t pid = ForkKeyEcho(pty, log);
  std::string out, keys;
  ASSERT_TRUE(ReadUntil(pty.master, &out, "\x1b[?7l"));
  pty.Type("\x1b");
  auto start = Clock::now();
  while (keys.find("27 ") == std::string::npos && Clock::now() - start < std::chrono::seconds(60)) {
    kill(pid, SIGWINCH);
    ReadFor(log[0], &keys, 10);
    ReadAvailable(pty.master, &out);
  }
  EXPECT_EQ(keys, "27 ") << "still held after a minute of resizes";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, pty.master, &out), kOk);
  close(log[0]);
}

// A slow line (a serial console): while the terminal has not sent what went
// before, frames wait and later ones take their place; the screen last
// presented is drawn once the line is free (seen while waiting for a key),
// or at the end however busy the line still is. The line's queue is played
// by the test, as a pty has none.
TEST(TerminalPty, FramesWaitForABusyLineAndOnlyTheLastIsDrawn) {
  for (bool freed : {true, false}) {
    SCOPED_TRACE(freed ? "the line frees up" : "the line stays busy to the end");
    Pty pty(80, 25);
    pid_t pid = Fork([&] {
      pty.BecomeTerminal();
      std::atomic<int> queued{0};
      TerminalSetup setup;
      setup.output_queued = [&](int) { return queued.load(); };
      std::string error;
      auto term = Terminal::Open(&error, setup);
      if (!term) return kOpenFailed;
      Screen screen;
      term->Present(screen);
      queued = 512;
      for (const char* text : {"first ", "second", "third "}) {
        screen.GotoXY(1, 1);
        screen.Write(text);
        term->Present(screen);
      }
      if (freed) {
        queued = 0;
        if (term->WaitKey().kind != KeyEvent::Kind::kBreak) return kNoBreak;
      }
      return term->Close(screen, &error) ? kOk : kOutputLost;
    });
    std::string out;
    ASSERT_TRUE(ReadUntil(pty.master, &out, "third")) << out;
    if (freed) pty.Type("\x03");
    EXPECT_EQ(WaitExit(pid, pty.master, &out), kOk);
    EXPECT_EQ(out.find("first"), std::string::npos) << "a frame drawn while the line was busy";
    EXPECT_EQ(out.find("second"), std::string::npos) << "a frame drawn while the line was busy";
  }
}

// A crash or an uncaught exception kills the program, but the terminal is
// left as it was found, not in raw mode with autowrap off.
struct CrashCase {
  const char* name;
  std::function<void(pid_t)> from_outside;  // what the test does to the child
  std::function<void()> in_child;           // what the child does once drawn
  int dies_by = 0;                          // the signal it dies by; 0: any way
};
void PrintTo(const CrashCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalCrashTest : public testing::TestWithParam<CrashCase> {};

TEST_P(TerminalCrashTest, LeavesTheTerminalRestored) {
  const CrashCase& c = GetParam();
  Pty pty(80, 25);
  pid_t pid = Fork([&] {
    pty.BecomeTerminal();
    std::string error;
    auto term = Terminal::Open(&error);
    if (!term) return kOpenFailed;
    Screen screen;
    term->Present(screen);
    c.in_child();
    return EchoKeysUntilBreak(*term);
  });
  std::string out;
  ASSERT_TRUE(ReadUntil(pty.master, &out, "\x1b[?7l"));
  std::size_t mark = out.find("\x1b[?7l") + 5;
  c.from_outside(pid);
  int status = WaitExit(pid, pty.master, &out);
  EXPECT_NE(status, kOk) << "the child was meant to die";
  EXPECT_NE(status, -1) << "the child hung";
  if (c.dies_by != 0) {
    EXPECT_EQ(status, 100 + c.dies_by) << "not by the signal itself";
  }
  termios now{};
  tcgetattr(pty.slave, &now);
  EXPECT_TRUE(SameModes(now, pty.original)) << "raw mode left behind";
  EXPECT_NE(out.find("\x1b[?7h", mark), std::string::npos) << "autowrap left off";
}

// A page that may not be touched: a fault that no checker built into the
// program stops first. (A sanitizer's report of it is not this test's output.)
void TouchForbiddenPage() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
  *static_cast<volatile int*>(page) = 1;
}

// Each call keeps a page on the stack until the stack runs out: the fault
// comes where no stack is left for a handler, unless it has one of its own.
volatile bool g_stop_recursion = false;
int Recurse(int depth) {
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  if (g_stop_recursion) return 0;
  return Recurse(depth + 1) + page[depth % sizeof page];
}
void OverflowTheStack() {
  rlimit small{1 << 20, 1 << 20};
  setrlimit(RLIMIT_STACK, &small);
  dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
  Recurse(0);
}

// Under AddressSanitizer its own report of a fault ends the process, after
// the terminal is given back, by a signal of its choosing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalCrashTest,
    testing::Values(
        // Where an exception that nothing catches ends.
        CrashCase{"UncaughtException", [](pid_t) {}, [] { std::terminate(); }, SIGABRT},
        CrashCase{"BadMemoryAccess", [](pid_t) {}, TouchForbiddenPage,
                  kAddressSanitizer ? 0 : SIGSEGV},
        CrashCase{"StackOverflow", [](pid_t) {}, OverflowTheStack, kAddressSanitizer ? 0 : SIGSEGV},
        CrashCase{"QuitSignalFromOutside", [](pid_t pid) { kill(pid, SIGQUIT); }, [] {}, SIGQUIT}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Every other signal whose default action ends the process does so still,
// by that signal, but only once the terminal is given back.
struct FatalSignal {
  std::string name;
  int sig;
};
void PrintTo(const FatalSignal& f, std::ostream* os) {
  *os << f.name;
}

class TerminalFatalSignalTest : public testing::TestWithParam<FatalSignal> {};

TEST_P(TerminalFatalSignalTest, RestoresTheTerminalThenDiesByIt) {
  const int sig = GetParam().sig;
  Pty pty(80, 25);
  pid_t pid = ForkKeyEcho(pty);
  std::string out;
  ASSERT_TRUE(ReadUntil(pty.master, &out, "\x1b[?7l"));
  std::size_t mark = out.size();
  kill(pid, sig);
  EXPECT_EQ(WaitExit(pid, pty.master, &out), 100 + sig);
  ReadFor(pty.master, &out, 20);
  termios now{};
  tcgetattr(pty.slave, &now);
  EXPECT_TRUE(SameModes(now, pty.original)) << "raw mode left behind";
  EXPECT_TRUE(now.c_lflag & ICANON);
  EXPECT_TRUE(now.c_lflag & ECHO);
  EXPECT_NE(out.find(kScreenModesOff, mark), std::string::npos) << "screen modes left on";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminalFatalSignalTest,
    testing::Values(FatalSignal{"Usr1", SIGUSR1}, FatalSignal{"Usr2", SIGUSR2},
                    FatalSignal{"Alarm", SIGALRM}, FatalSignal{"VirtualAlarm", SIGVTALRM},
                    FatalSignal{"Profiling", SIGPROF}, FatalSignal{"CpuLimit", SIGXCPU},
                    FatalSignal{"Trap", SIGTRAP}, FatalSignal{"BadSystemCall", SIGSYS},
                    FatalSignal{"Poll", SIGPOLL}, FatalSignal{"StackFault", SIGSTKFLT},
                    FatalSignal{"Power", SIGPWR}, FatalSignal{"Abort", SIGABRT},
                    FatalSignal{"RealTimeFirst", SIGRTMIN},
                    FatalSignal{"RealTimeMiddle", (SIGRTMIN + SIGRTMAX) / 2},
                    FatalSignal{"RealTimeLast", SIGRTMAX}),
    [](const auto& param_info) { return param_info.param.name; });

// A break or suspend signal that the parent ignored (nohup's hangup, a
// background job's interrupt and quit) stays ignored: the run goes on, and
// ends by another break.
class TerminalIgnoredSignalTest : public testing::TestWithParam<FatalSignal> {};

TEST_P(TerminalIgnoredSignalTest, StaysIgnored) {
  const int sig = GetParam().sig;
  Pty pty(80, 25);
  pid_t pid = Fork([&] {
    pty.BecomeTerminal();
    signal(sig, SIG_IGN);
    std::string error;
    auto term = Terminal::Open(&error);
    if (!term) return kOpenFailed;
    return EchoKeysUntilBreak(*term);
  });
  std::string out;
  ASSERT_TRUE(ReadUntil(pty.master, &out, "\x1b[?7l"));
  kill(pid, sig);
  ReadFor(pty.master, &out, 150);  // time enough to end or stop
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG | WUNTRACED), 0) << "ended or stopped by it";
  pty.Type("a");
  EXPECT_TRUE(ReadUntil(pty.master, &out, "97,")) << "the run did not go on";
  kill(pid, sig == SIGTERM ? SIGINT : SIGTERM);
  EXPECT_EQ(WaitExit(pid, pty.master, &out), kOk);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminalIgnoredSignalTest,
    testing::Values(FatalSignal{"Hangup", SIGHUP}, FatalSignal{"Interrupt", SIGINT},
                    FatalSignal{"Terminate", SIGTERM}, FatalSignal{"Quit", SIGQUIT},
                    FatalSignal{"Suspend", SIGTSTP}, FatalSignal{"Usr1", SIGUSR1}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(TerminalPty, HangupIsABreakAndWritesStop) {
  Pty pty(80, 25);
  pid_t pid = Fork([&] {
    pty.BecomeTerminal();
    std::string error;
    auto term = Terminal::Open(&error);
    if (!term) return kOpenFailed;
    Screen screen;
    term->Present(screen);
    if (term->WaitKey().kind == KeyEvent::Kind::kKey) return kNoBreak;
    // What an exit handler does next: more output to a terminal that is gone.
    for (int i = 0; i < 1000; ++i) {
      screen.WriteLn("Error:255");
      term->Present(screen);
    }
    // The loss is reported, as the terminal's own error.
    if (term->Close(screen, &error)) return kOutputKept;
    return error == std::string("cannot write the screen: ") + std::strerror(EIO) ? kOk
                                                                                  : kOutputLost;
  });
  std::string out;
  ASSERT_TRUE(ReadUntil(pty.master, &out, "\x1b[?7l"));
  close(pty.master);
  pty.master = -1;
  EXPECT_EQ(WaitExit(pid, -1, &out), kOk);
}

// A terminal that is not read for a while (a stalled connection) with a
// non-blocking stdout: every frame still arrives, in full, once it reads.
TEST(TerminalPty, AStalledTerminalIsWaitedFor) {
  Pty pty(80, 25);
  pid_t pid = Fork([&] {
    pty.BecomeTerminal();
    fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    std::string error;
    auto term = Terminal::Open(&error);
    if (!term) return kOpenFailed;
    // Far more than the terminal buffers: every frame changes every cell.
    Screen screen;
    for (int frame = 0; frame < 100; ++frame) {
      screen.TextColour(frame % 16);
      for (int i = 0; i < kCols * kRows - 1; ++i)
        screen.Put(static_cast<uint8_t>('A' + frame % 26));
      term->Present(screen);
    }
    screen.GotoXY(1, 1);
    screen.Write("last frame");
    return term->Close(screen, &error) ? kOk : kOutputLost;
  });
  usleep(1500 * 1000);  // longer than any one wait for room may take
  std::string out;
  EXPECT_EQ(WaitExit(pid, pty.master, &out), kOk);
  ReadFor(pty.master, &out, 50);  // what the terminal still holds
  EXPECT_GT(out.size(), 100u * 1024) << "the terminal did fill up";
  EXPECT_NE(out.find("last frame"), std::string::npos);
  EXPECT_NE(out.rfind(kScreenModesOff), std::string::npos);
}

}  // namespace
}  // namespace vorlindex::console
