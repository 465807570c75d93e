// bench_run: runs one program once and reports what it cost.
//
//   bench_run [--pty] [--keys BYTES] [--cwd DIR] -- PROGRAM [ARGS...]
//
// Without --pty the keys are the program's standard input (a pipe that ends
// after them) and its standard output and error go to /dev/null, as in
// `printf KEYS | PROGRAM >/dev/null 2>&1`. With --pty the program runs on a fresh
// 80x25 pseudo-terminal (TERM=xterm): the keys are typed once it has drawn
// its first output, and everything it writes is read and counted.
//
// Prints one line: "seconds=S maxrss_kib=K terminal_bytes=B status=X", with
// the wall time from start to exit, the program's peak resident set (its own,
// not its children's), the bytes read from the terminal and the exit status
// (128+N after signal N).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A run that does not end within this time is killed.
constexpr int kTimeoutSeconds = 600;

volatile pid_t g_child = -1;

void KillChild(int) {
  if (g_child > 0) kill(g_child, SIGKILL);
}

// A run that goes on too long is killed: its terminal closes and the wait
// for it ends.
void Watch(pid_t pid) {
  if (pid <= 0) return;
  g_child = pid;
  struct sigaction action {};
  action.sa_handler = KillChild;
  sigaction(SIGALRM, &action, nullptr);
  alarm(kTimeoutSeconds);
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: bench_run [--pty] [--keys BYTES] [--cwd DIR] -- PROGRAM [ARGS...]\n");
  std::exit(2);
}

[[noreturn]] void ExecChild(const std::string& cwd, char** argv) {
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
    std::perror("bench_run: chdir");
    _exit(127);
  }
  execvp(argv[0], argv);
  std::perror("bench_run: exec");
  _exit(127);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

pid_t StartPiped(const std::string& cwd, const std::string& keys, char** argv) {
  int in[2];
  if (pipe(in) != 0) return -1;
  // Small enough for the pipe's buffer: written whole before the start.
  if (!WriteAll(in[1], keys)) return -1;
  close(in[1]);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(in[0], STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(in[0]);
    close(null);
    ExecChild(cwd, argv);
  }
  close(in[0]);
  return pid;
}

// Reads the terminal until the program has closed it; types the keys after
// the first output. Returns the bytes read.
long long DrainPty(int master, const std::string& keys) {
  std::vector<char> buf(1 << 16);
  long long total = 0;
  bool typed = keys.empty();
  for (;;) {
    ssize_t n = read(master, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return total;  // EIO: every descriptor of the slave is closed
    total += n;
    if (!typed) {
      typed = true;
      WriteAll(master, keys);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool use_pty = false;
  std::string keys, cwd;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--pty") {
      use_pty = true;
    } else if (arg == "--keys" && i + 1 < argc) {
      keys = argv[++i];
    } else if (arg == "--cwd" && i + 1 < argc) {
      cwd = argv[++i];
    } else if (arg == "--") {
      ++i;
      break;
    } else {
      Usage();
    }
  }
  if (i >= argc) Usage();
  char** child_argv = argv + i;

  const double start = Now();
  long long terminal_bytes = 0;
  pid_t pid;
  if (use_pty) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int master = -1;
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
      setenv("TERM", "xterm", 1);
      unsetenv("COLORTERM");
      ExecChild(cwd, child_argv);
    }
    if (pid > 0) {
      Watch(pid);
      terminal_bytes = DrainPty(master, keys);
      close(master);
    }
  } else {
    pid = StartPiped(cwd, keys, child_argv);
    Watch(pid);
  }
  if (pid < 0) {
    std::perror("bench_run: start");
    return 1;
  }

  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0) {
    if (errno != EINTR) {
      std::perror("bench_run: wait");
      return 1;
    }
  }
  alarm(0);
  const double seconds = Now() - start;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("seconds=%.6f maxrss_kib=%ld terminal_bytes=%lld status=%d\n", seconds, ru.ru_maxrss,
              terminal_bytes, code);
  return 0;
}
