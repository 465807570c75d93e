#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "scratch_state.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// argv and the environment as execve() takes them, built before fork().
struct ExecArgs {
  ExecArgs(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    for (const auto& [key, value] : env) env_strings.push_back(key + "=" + value);
    // The history goes to a scratch directory unless the test names one.
    if (!env.contains("XDG_STATE_HOME"))
      env_strings.push_back("XDG_STATE_HOME=" + ScratchStateHome());
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  std::vector<std::string> env_strings;
  std::vector<char*> argv, envp;
};

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

int MsSince(Clock::time_point t) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// DOS colour order and ANSI colour order differ: red and blue swap, and so do
// cyan and brown/yellow. The swap is its own inverse.
constexpr int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int r, g, b;
};
constexpr Rgb kVgaPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int DosColour(const VTermColor& c, bool is_fg) {
  if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return kNoColour;
  if (VTERM_COLOR_IS_INDEXED(&c)) return DosColourFromAnsiIndex(c.indexed.idx);
  return DosColourFromRgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// The program's pid for the "shell" process's SIGHUP forwarding.
volatile sig_atomic_t g_job_pid = 0;

void ForwardHangup(int) {
  if (g_job_pid > 0) kill(static_cast<pid_t>(g_job_pid), SIGHUP);
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

int DosColourFromAnsiIndex(int index) {
  if (index >= 0 && index < 8) return kAnsiToDos[index];
  if (index >= 8 && index < 16) return 8 + kAnsiToDos[index - 8];
  return kNoColour;
}

int DosColourFromRgb(int r, int g, int b) {
  for (int i = 0; i < 16; ++i) {
    if (kVgaPalette[i].r == r && kVgaPalette[i].g == g && kVgaPalette[i].b == b) return i;
  }
  return kNoColour;
}

PtySession::PtySession() = default;

PtySession::~PtySession() {
  Kill();
  if (master_ >= 0) close(master_);
  if (status_fd_ >= 0) close(status_fd_);
  if (vt_ != nullptr) vterm_free(vt_);
}

bool PtySession::Start(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env, Size size,
                       const std::string& cwd) {
  if (argv.empty()) {
    error_ = "no program given";
    return false;
  }
  size_ = size;
  ExecArgs exec(argv, env);

  int status_pipe[2];
  if (pipe2(status_pipe, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + strerror(errno);
    return false;
  }
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(size.rows);
  ws.ws_col = static_cast<unsigned short>(size.cols);
  pid_t pid = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid < 0) {
    error_ = std::string("forkpty: ") + strerror(errno);
    close(status_pipe[0]);
    close(status_pipe[1]);
    return false;
  }
  if (pid == 0) {
    // The session leader: a minimal shell running one foreground job.
    close(status_pipe[0]);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGHUP, ForwardHangup);
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpid());
      for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTOU, SIGPIPE}) signal(sig, SIG_DFL);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      if (!stdout_file_.empty()) {
        int out = open(stdout_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(123);
        close(out);
      }
      execve(exec.argv[0], exec.argv.data(), exec.envp.data());
      _exit(127);
    }
    if (job < 0) _exit(125);
    setpgid(job, job);
    g_job_pid = job;
    char line[64];
    int n = snprintf(line, sizeof line, "P%d\n", static_cast<int>(job));
    WriteAll(status_pipe[1], line, static_cast<size_t>(n));
    int st = 0;
    while (waitpid(job, &st, 0) < 0) {
      if (errno != EINTR) _exit(124);
    }
    n = snprintf(line, sizeof line, "S%d\n", st);
    WriteAll(status_pipe[1], line, static_cast<size_t>(n));
    _exit(0);
  }
  shell_pid_ = pid;
  close(status_pipe[1]);
  status_fd_ = status_pipe[0];
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(status_fd_, F_SETFL, fcntl(status_fd_, F_GETFL) | O_NONBLOCK);

  vt_ = vterm_new(size.rows, size.cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtySession::OnVtermOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
    return PtySession::OnTermProp(static_cast<int>(prop), val, user);
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);

  // The job's pid comes first on the status pipe.
  auto deadline = Clock::now() + std::chrono::seconds(3);
  while (program_pid_ < 0 && !status_eof_ && MsLeft(deadline) > 0) Pump(MsLeft(deadline));
  if (program_pid_ < 0) {
    error_ = "the program was not started";
    return false;
  }
  return true;
}

int PtySession::OnTermProp(int prop, const void* val, void* user) {
  auto* self = static_cast<PtySession*>(user);
  const auto* v = static_cast<const VTermValue*>(val);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = v->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = v->boolean;
  return 1;
}

void PtySession::OnVtermOutput(const char* s, size_t len, void* user) {
  // The terminal's answers (cursor reports, device attributes) go back to
  // the program, as a real terminal's would.
  auto* self = static_cast<PtySession*>(user);
  if (self->master_ >= 0) WriteAll(self->master_, s, len);
}

void PtySession::Feed(const char* bytes, size_t len) {
  output_.append(bytes, len);
  TakeResizeRequests();
  if (!latin1_) {
    vterm_input_write(vt_, bytes, len);
    return;
  }
  // Each byte is the code point of the same number: as UTF-8 to libvterm.
  std::string utf8;
  for (size_t i = 0; i < len; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

// libvterm knows no window operations: a resize request is looked for in
// the output here, whole or still to be completed by the next read.
void PtySession::TakeResizeRequests() {
  static constexpr std::string_view kRequest = "\x1b[8;";
  for (;;) {
    const size_t at = output_.find(kRequest, resize_scan_);
    if (at == std::string::npos) {
      if (output_.size() > resize_scan_ + kRequest.size())
        resize_scan_ = output_.size() - kRequest.size();
      return;
    }
    const size_t end = output_.find_first_not_of("0123456789;", at + kRequest.size());
    if (end == std::string::npos) {
      resize_scan_ = at;
      return;
    }
    resize_scan_ = end;
    int rows = 0, cols = 0;
    if (output_[end] != 't' ||
        std::sscanf(output_.c_str() + at + kRequest.size(), "%d;%d", &rows, &cols) != 2)
      continue;
    ++resize_requests_;
    if (honour_resize_) Resize(cols, rows);
  }
}

void PtySession::ReadStatusPipe() {
  char buf[256];
  for (;;) {
    ssize_t n = read(status_fd_, buf, sizeof buf);
    if (n > 0) {
      status_buf_.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) status_eof_ = true;
    break;
  }
  size_t nl;
  while ((nl = status_buf_.find('\n')) != std::string::npos) {
    std::string line = status_buf_.substr(0, nl);
    status_buf_.erase(0, nl + 1);
    if (line.size() > 1 && line[0] == 'P') program_pid_ = std::stoi(line.substr(1));
    if (line.size() > 1 && line[0] == 'S') {
      wait_status_ = std::stoi(line.substr(1));
      have_status_ = true;
    }
  }
}

bool PtySession::Pump(int timeout_ms) {
  pollfd fds[2];
  int n = 0;
  int master_index = -1, status_index = -1;
  if (!master_eof_ && master_ >= 0) {
    master_index = n;
    fds[n++] = {master_, POLLIN, 0};
  }
  if (!status_eof_ && status_fd_ >= 0) {
    status_index = n;
    fds[n++] = {status_fd_, POLLIN, 0};
  }
  if (n == 0) return false;
  int r = poll(fds, static_cast<nfds_t>(n), timeout_ms);
  if (r < 0 && errno != EINTR) return false;
  if (r <= 0) return true;
  if (master_index >= 0 && fds[master_index].revents != 0) {
    char buf[8192];
    for (;;) {
      ssize_t got = read(master_, buf, sizeof buf);
      if (got > 0) {
        Feed(buf, static_cast<size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) break;
      master_eof_ = true;  // EIO: no process holds the terminal any more
      break;
    }
  }
  if (status_index >= 0 && fds[status_index].revents != 0) ReadStatusPipe();
  return true;
}

bool PtySession::Send(const std::string& bytes) {
  if (master_ < 0) return false;
  size_t done = 0;
  auto deadline = Clock::now() + std::chrono::seconds(3);
  while (done < bytes.size()) {
    ssize_t w = write(master_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN && MsLeft(deadline) > 0) {
      // The program is not reading: keep draining its output meanwhile.
      Pump(10);
      continue;
    }
    return false;
  }
  return true;
}

bool PtySession::WaitQuiet(int quiet_ms, int max_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(max_ms);
  auto quiet_since = Clock::now();
  size_t seen = output_.size();
  for (;;) {
    int wait = quiet_ms - MsSince(quiet_since);
    if (wait <= 0) return true;
    if (MsLeft(deadline) <= 0) return false;
    if (!Pump(std::min(wait, MsLeft(deadline)))) return true;
    if (master_eof_ && have_status_) return true;
    if (output_.size() != seen) {
      seen = output_.size();
      quiet_since = Clock::now();
    }
  }
}

bool PtySession::WaitFor(const std::function<bool()>& pred, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // A screen on the way to another one may hold for a moment: only one
    // that still holds once the output has settled counts.
    if (pred()) {
      WaitQuiet(30, 1000);
      if (pred()) return true;
    }
    if (MsLeft(deadline) <= 0) return false;
    if (!Pump(MsLeft(deadline))) return pred();
  }
}

bool PtySession::WaitForText(int row, const std::string& text, int timeout_ms) {
  return WaitFor([&] { return RowText(row).find(text) != std::string::npos; }, timeout_ms);
}

bool PtySession::WaitExit(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!(have_status_ && master_eof_)) {
    if (MsLeft(deadline) <= 0) return false;
    if (!Pump(MsLeft(deadline))) break;
  }
  return have_status_;
}

bool PtySession::Signal(int sig) {
  if (program_pid_ <= 0 || have_status_) return false;
  return kill(program_pid_, sig) == 0;
}

bool PtySession::WaitStopped(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string path = "/proc/" + std::to_string(program_pid_) + "/stat";
  for (;;) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char buf[512];
      ssize_t n = read(fd, buf, sizeof buf - 1);
      close(fd);
      if (n > 0) {
        buf[n] = 0;
        // The state follows the parenthesised command name.
        const char* p = strrchr(buf, ')');
        if (p != nullptr && p[1] == ' ' && (p[2] == 'T' || p[2] == 't')) return true;
      }
    }
    if (have_status_ || MsLeft(deadline) <= 0) return false;
    // Keep reading its output; a stopping program restores the terminal first.
    Pump(std::min(5, MsLeft(deadline)));
  }
}

bool PtySession::Resize(int cols, int rows) {
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (master_ < 0 || ioctl(master_, TIOCSWINSZ, &ws) != 0) return false;
  size_ = {cols, rows};
  vterm_set_size(vt_, rows, cols);
  return true;
}

void PtySession::Scribble(const std::string& bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void PtySession::Hangup() {
  if (master_ >= 0) {
    close(master_);
    master_ = -1;
  }
  master_eof_ = true;
}

int PtySession::ExitCode() const {
  return have_status_ && WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1;
}

int PtySession::TermSignal() const {
  return have_status_ && WIFSIGNALED(wait_status_) ? WTERMSIG(wait_status_) : 0;
}

std::string PtySession::DescribeStatus() const {
  if (!have_status_) return "still running";
  if (WIFEXITED(wait_status_)) return "exit status " + std::to_string(WEXITSTATUS(wait_status_));
  if (WIFSIGNALED(wait_status_))
    return std::string("killed by ") + strsignal(WTERMSIG(wait_status_));
  return "wait status " + std::to_string(wait_status_);
}

void PtySession::Kill() {
  if (program_pid_ > 0 && !have_status_) kill(program_pid_, SIGKILL);
  if (shell_pid_ > 0) {
    // The shell exits once its job is gone; make sure it does.
    int st;
    auto deadline = Clock::now() + std::chrono::seconds(2);
    while (waitpid(shell_pid_, &st, WNOHANG) == 0) {
      if (MsLeft(deadline) <= 0) {
        kill(shell_pid_, SIGKILL);
        waitpid(shell_pid_, &st, 0);
        break;
      }
      if (!Pump(10)) {
        pollfd none{};
        poll(&none, 0, 5);
      }
    }
    shell_pid_ = -1;
  }
}

PipedRun RunPiped(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env, const std::string& cwd,
                  const std::string& input, int timeout_ms, const StdoutSetup& stdout_setup) {
  PipedRun run;
  ExecArgs exec(argv, env);
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) return run;
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return run;
  std::size_t filler = 0;
  if (!stdout_setup.file.empty()) {
    // The program's stdout is the file; the pipe has no writer left.
    int fd = open(stdout_setup.file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return run;
    dup3(fd, out[1], O_CLOEXEC);
    close(fd);
  } else if (stdout_setup.reader_pause_ms > 0) {
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    fcntl(out[1], F_SETFL, O_NONBLOCK);
    char chunk[512] = {};
    for (ssize_t n; (n = write(out[1], chunk, sizeof chunk)) > 0;) filler += n;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    setsid();  // no controlling terminal
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return run;
  }
  signal(SIGPIPE, SIG_IGN);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  size_t fed = 0;
  if (input.empty()) close(in[1]), in[1] = -1;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto read_from = Clock::now() + std::chrono::milliseconds(stdout_setup.reader_pause_ms);
  while (out[0] >= 0 || err[0] >= 0) {
    bool paused = MsLeft(read_from) > 0;
    pollfd fds[3] = {{paused ? -1 : out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    int wait = paused ? std::min(MsLeft(read_from), MsLeft(deadline)) : MsLeft(deadline);
    if (MsLeft(deadline) <= 0 || poll(fds, 3, wait) < 0) break;
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out[0] : err[0];
      if (fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
      }
    }
    if (in[1] >= 0 && fds[2].revents != 0) {
      ssize_t n = write(in[1], input.data() + fed, input.size() - fed);
      if (n > 0) fed += static_cast<size_t>(n);
      if (n < 0 || fed == input.size()) close(in[1]), in[1] = -1;
    }
  }
  for (int fd : {in[1], out[0], err[0]})
    if (fd >= 0) close(fd);
  run.out.erase(0, std::min(filler, run.out.size()));
  int st = 0;
  for (;;) {
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) break;
    if (MsLeft(deadline) <= 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      return run;
    }
    pollfd none{};
    poll(&none, 0, 2);
  }
  run.finished = true;
  run.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  run.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  return run;
}

ScreenCell PtySession::Cell(int col, int row) const {
  ScreenCell out;
  VTermScreenCell c{};
  if (col < 1 || row < 1 || col > size_.cols || row > size_.rows ||
      !vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c)) {
    out.glyph = "?";
    return out;
  }
  if (c.chars[0] == 0) {
    out.glyph = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
      AppendUtf8(out.glyph, c.chars[i]);
  }
  VTermColor fg = c.fg, bg = c.bg;
  if (c.attrs.reverse) std::swap(fg, bg);
  out.fg = DosColour(fg, !c.attrs.reverse);
  out.bg = DosColour(bg, c.attrs.reverse);
  out.fg_rgb = VTERM_COLOR_IS_RGB(&fg) && out.fg != kNoColour;
  out.bg_rgb = VTERM_COLOR_IS_RGB(&bg) && out.bg != kNoColour;
  out.bold = c.attrs.bold;
  return out;
}

std::string PtySession::RowText(int row) const {
  std::string text;
  for (int col = 1; col <= size_.cols; ++col) text += Cell(col, row).glyph;
  return text;
}

std::string PtySession::ScreenText() const {
  std::string text;
  for (int row = 1; row <= size_.rows; ++row) {
    std::string line = RowText(row);
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

int PtySession::CursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col + 1;
}

int PtySession::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row + 1;
}

bool PtySession::PenIsDefault() const {
  VTermValue fg, bg, bold, reverse;
  vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &bg);
  vterm_state_get_penattr(state_, VTERM_ATTR_BOLD, &bold);
  vterm_state_get_penattr(state_, VTERM_ATTR_REVERSE, &reverse);
  return VTERM_COLOR_IS_DEFAULT_FG(&fg.color) && VTERM_COLOR_IS_DEFAULT_BG(&bg.color) &&
         !bold.boolean && !reverse.boolean;
}

bool PtySession::TerminalModes(struct termios* modes) const {
  return master_ >= 0 && tcgetattr(master_, modes) == 0;
}

}  // namespace e2e
