// The built program run headless, as a script runs it: keys from a pipe
// that ends after them, the final screen and standard error kept in memory.
// A traced run stops before each call that touches files (opens, closes,
// locks, renames, deletions, syncs, attribute changes), so that a test can
// kill it, signal it or hold it at an exact point of the update; the calls
// in between (reads and writes of the copy) run at full speed. Every thread
// of the program is followed, from its start: each call says which thread
// made it, and while one thread is held at a call the others run on, up to
// calls of their own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace e2e {

class HeadlessRun {
 public:
  struct Options {
    std::string dir;                // the current directory
    std::vector<std::string> args;  // after the program's name
    std::string keys = "QyC";
    bool traced = false;
    // The pipe stays open after the keys, for SendInput(), until
    // CloseInput() or the end.
    bool input_open = false;
    // Traced: stops before every pwrite64 too (a disk image's sector
    // writes).
    bool trace_writes = false;
  };
  // A call the traced run is stopped before.
  struct Call {
    pid_t tid = -1;  // the calling thread; pid() for the program's first
    long nr = -1;
    std::string name;  // "openat", "flock", "renameat2", ...
    std::string path;  // the (first) path it names, if any
    uint64_t args[6] = {};
  };

  // Whether this machine lets a test trace its children.
  static bool TracingWorks(std::string* why);

  explicit HeadlessRun(const Options& options);
  ~HeadlessRun();  // a run still going is killed
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;

  bool started() const { return pid_ > 0; }
  // The process, which is also the id of its first thread.
  pid_t pid() const { return pid_; }
  const std::string& error() const { return error_; }

  // Traced: lets the thread held at the last call go on, and holds the next
  // call of any thread; false once the run has ended.
  bool NextCall(Call* call);
  // Traced: as NextCall(), for the calls of one thread (pid(): the
  // program's first, which runs the update); the other threads' calls go
  // on unheld.
  bool NextCallOf(pid_t tid, Call* call);
  // Traced: lets it go on to its end.
  void RunToEnd();

  // More input for a run whose pipe was kept open; false once it is closed.
  bool SendInput(const std::string& bytes);
  void CloseInput();

  void Signal(int sig);
  // Waits for the end; the wait status.
  int Wait();
  bool ended() const { return ended_; }
  int status() const { return status_; }
  // Exited normally with `code`.
  bool ExitedWith(int code) const;
  std::string Describe() const;

  // The final screen as text, and standard error.
  std::string Out() const;
  std::string Err() const;

 private:
  // Waits for the end, whatever stops come.
  void Reap();
  // Traced: waits for the next stop of any thread, lets every stop but a
  // call's go on, and ends at a call (true) or at the end of the run.
  bool NextStop(Call* call);

  pid_t pid_ = -1;
  bool traced_ = false;
  pid_t held_ = -1;  // the thread stopped at the call NextCall() returned
  // Threads whose first stop, the SIGSTOP each new traced thread starts
  // with, has been seen.
  std::set<pid_t> begun_;
  bool ended_ = false;
  int status_ = 0;
  int in_fd_ = -1;  // the pipe's write end, while kept open
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string error_;
};

}  // namespace e2e
