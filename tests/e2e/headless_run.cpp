#include "headless_run.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "scratch_state.h"

extern char** environ;

namespace e2e {

namespace {

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kArch = 0;  // not traced here
#endif

struct Traced {
  long nr;
  const char* name;
  int path_arg;  // which argument names a path; -1: none
};

// The calls a traced run stops before.
const Traced kTraced[] = {
#ifdef SYS_open
    {SYS_open, "open", 0},
#endif
#ifdef SYS_rename
    {SYS_rename, "rename", 0},
#endif
#ifdef SYS_unlink
    {SYS_unlink, "unlink", 0},
#endif
    {SYS_openat, "openat", 1},
    {SYS_close, "close", -1},
    {SYS_fsync, "fsync", -1},
    {SYS_fdatasync, "fdatasync", -1},
    {SYS_renameat, "renameat", 1},
    {SYS_renameat2, "renameat2", 1},
    {SYS_unlinkat, "unlinkat", 1},
    {SYS_flock, "flock", -1},
    {SYS_ftruncate, "ftruncate", -1},
    {SYS_copy_file_range, "copy_file_range", -1},
    {SYS_lseek, "lseek", -1},
    {SYS_fchmod, "fchmod", -1},
    {SYS_fchown, "fchown", -1},
    {SYS_fsetxattr, "fsetxattr", -1},
    {SYS_flistxattr, "flistxattr", -1},
    {SYS_fgetxattr, "fgetxattr", -1},
};

const Traced kWrite = {SYS_pwrite64, "pwrite64", -1};

std::vector<sock_filter> Filter(bool writes) {
  std::vector<sock_filter> f;
  f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
  f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  auto trace = [&](const Traced& t) {
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(t.nr), 0, 1));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  };
  for (const Traced& t : kTraced) trace(t);
  if (writes) trace(kWrite);
  f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return f;
}

// A NUL-ended string in the stopped child's memory.
std::string ReadString(pid_t pid, uint64_t addr) {
  std::string out;
  char buf[256];
  while (out.size() < 4096) {
    iovec local{buf, sizeof buf};
    iovec remote{reinterpret_cast<void*>(addr + out.size()), sizeof buf};
    ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (n <= 0) break;
    std::size_t len = strnlen(buf, static_cast<std::size_t>(n));
    out.append(buf, len);
    if (len < static_cast<std::size_t>(n)) break;
  }
  return out;
}

std::string ReadAll(int fd) {
  std::string out;
  if (fd < 0) return out;
  char buf[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  return out;
}

}  // namespace

bool HeadlessRun::TracingWorks(std::string* why) {
  if (kArch == 0) {
    *why = "no system call tracing on this architecture";
    return false;
  }
  HeadlessRun probe({.dir = "/", .args = {"--version"}, .keys = "", .traced = true});
  if (!probe.started()) {
    *why = probe.error();
    return false;
  }
  Call call;
  bool stopped = probe.NextCall(&call);
  probe.RunToEnd();
  probe.Wait();
  if (!stopped || !probe.ExitedWith(0)) {
    *why = "a traced child did not stop at its calls (" + probe.Describe() + ")";
    return false;
  }
  return true;
}

HeadlessRun::HeadlessRun(const Options& options) : traced_(options.traced) {
  if (traced_ && kArch == 0) {
    error_ = "no system call tracing on this architecture";
    return;
  }
  // Everything the child needs is made before fork().
  std::vector<std::string> argv_strings = {VORLINDEX_BINARY};
  argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    // A leak check stops the world with ptrace, which a traced child cannot.
    if (traced_ && std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0) continue;
    if (std::strncmp(*e, "XDG_STATE_HOME=", 15) == 0) continue;
    env_strings.emplace_back(*e);
  }
  // The history goes to a scratch directory, never the user's.
  env_strings.push_back("XDG_STATE_HOME=" + ScratchStateHome());
  if (traced_) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    env_strings.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
  }
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<sock_filter> filter = Filter(options.trace_writes);
  sock_fprog prog{static_cast<unsigned short>(filter.size()), filter.data()};

  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  out_fd_ = memfd_create("vorlindex-out", MFD_CLOEXEC);
  err_fd_ = memfd_create("vorlindex-err", MFD_CLOEXEC);
  // A few bytes: the pipe holds them until the child reads.
  if (write(in[1], options.keys.data(), options.keys.size()) !=
      static_cast<ssize_t>(options.keys.size())) {
    error_ = "cannot write the keys";
  }
  pid_ = fork();
  if (pid_ == 0) {
    if (setsid() < 0) _exit(126);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (dup2(in[0], 0) < 0 || dup2(out_fd_, 1) < 0 || dup2(err_fd_, 2) < 0) _exit(126);
    if (chdir(options.dir.c_str()) != 0) _exit(126);
    if (traced_) {
      if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
      raise(SIGSTOP);  // until the parent has set the options
      if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(125);
      if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) _exit(125);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  if (options.input_open)
    in_fd_ = in[1];
  else
    close(in[1]);
  if (pid_ < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    return;
  }
  if (traced_) {
    int st;
    if (waitpid(pid_, &st, 0) != pid_ || !WIFSTOPPED(st) ||
        ptrace(PTRACE_SETOPTIONS, pid_, nullptr,
               PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC |
                   PTRACE_O_TRACECLONE) != 0) {
      error_ = std::string("cannot trace the child: ") + std::strerror(errno);
      kill(pid_, SIGKILL);
      waitpid(pid_, &st, 0);
      pid_ = -1;
    } else if (getpgid(pid_) != pid_) {
      // Its threads are waited for by its process group, which setsid()
      // made its own before the stop.
      error_ = "the child is not in a process group of its own";
      kill(pid_, SIGKILL);
      waitpid(pid_, &st, __WALL);
      pid_ = -1;
    } else {
      held_ = pid_;  // at its stop before the exec, until NextCall()
    }
  }
}

HeadlessRun::~HeadlessRun() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  CloseInput();
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

bool HeadlessRun::SendInput(const std::string& bytes) {
  return in_fd_ >= 0 &&
         write(in_fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void HeadlessRun::CloseInput() {
  if (in_fd_ >= 0) close(in_fd_);
  in_fd_ = -1;
}

bool HeadlessRun::NextCall(Call* call) {
  if (!traced_ || pid_ <= 0 || ended_) return false;
  if (held_ > 0) {
    // Killed meanwhile, it goes on to its end without it; that end is
    // waited for below.
    ptrace(PTRACE_CONT, held_, nullptr, nullptr);
    held_ = -1;
  }
  return NextStop(call);
}

bool HeadlessRun::NextStop(Call* call) {
  while (!ended_) {
    int st;
    // The child's process group is its own (setsid()): this takes every
    // thread of it, and no other child of the test.
    const pid_t tid = waitpid(-pid_, &st, __WALL);
    if (tid < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (WIFEXITED(st) || WIFSIGNALED(st)) {
      begun_.erase(tid);  // its id may come again, for a new thread
      // The first thread's end is reported once every other thread has
      // ended: it is the run's.
      if (tid == pid_) {
        ended_ = true;
        status_ = st;
      }
      continue;
    }
    if (!WIFSTOPPED(st)) continue;
    const int event = st >> 16;
    int deliver = 0;
    if (event == PTRACE_EVENT_SECCOMP) {
      __ptrace_syscall_info info{};
      if (ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof info), &info) > 0) {
        *call = Call{};
        call->tid = tid;
        call->nr = static_cast<long>(info.seccomp.nr);
        for (int i = 0; i < 6; ++i) call->args[i] = info.seccomp.args[i];
        for (const Traced& t : kTraced) {
          if (t.nr != call->nr) continue;
          call->name = t.name;
          // One address space: the calling thread's id reads it as well as
          // any.
          if (t.path_arg >= 0) call->path = ReadString(tid, call->args[t.path_arg]);
        }
        if (call->nr == kWrite.nr) call->name = kWrite.name;
        held_ = tid;
        return true;
      }
    } else if (event == 0) {
      const int sig = WSTOPSIG(st);
      // A new thread, traced from its start, first stops at a SIGSTOP of
      // the tracing's own: not passed on.
      const bool start = sig == SIGSTOP && tid != pid_ && begun_.insert(tid).second;
      if (!start && sig != SIGTRAP) deliver = sig;  // a signal: passed on to its thread
    }
    // A new thread (PTRACE_EVENT_CLONE, stopped in the thread that made
    // it), the exec, or a signal: the thread goes on.
    ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  return false;
}

bool HeadlessRun::NextCallOf(pid_t tid, Call* call) {
  while (NextCall(call))
    if (call->tid == tid) return true;
  return false;
}

void HeadlessRun::RunToEnd() {
  Call call;
  while (NextCall(&call)) {
  }
}

void HeadlessRun::Signal(int sig) {
  if (pid_ > 0 && !ended_) kill(pid_, sig);
}

int HeadlessRun::Wait() {
  if (pid_ <= 0) return -1;
  Reap();
  return status_;
}

void HeadlessRun::Reap() {
  if (traced_) {
    RunToEnd();  // it only goes on when let
    return;
  }
  while (pid_ > 0 && !ended_) {
    int st;
    pid_t r = waitpid(pid_, &st, 0);
    if (r == pid_ && (WIFEXITED(st) || WIFSIGNALED(st))) {
      ended_ = true;
      status_ = st;
    } else if (r < 0 && errno != EINTR) {
      break;
    }
  }
}

bool HeadlessRun::ExitedWith(int code) const {
  return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == code;
}

std::string HeadlessRun::Describe() const {
  if (!started()) return "not started: " + error_;
  if (!ended_) return "still running";
  if (WIFEXITED(status_)) return "exit status " + std::to_string(WEXITSTATUS(status_));
  if (WIFSIGNALED(status_)) return std::string("killed by ") + strsignal(WTERMSIG(status_));
  return "ended somehow";
}

std::string HeadlessRun::Out() const {
  return ReadAll(out_fd_);
}

std::string HeadlessRun::Err() const {
  return ReadAll(err_fd_);
}

}  // namespace e2e
