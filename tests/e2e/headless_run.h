// The built program run headless, as a script runs it: keys from a pipe
// that ends after them, the final screen and standard error kept in memory.
// A traced run stops before each call that touches files (opens, closes,
// locks, renames, deletions, syncs, attribute changes), so that a test can
// kill it, signal it or hold it at an exact point of the update; the calls
// in between (reads and writes of the copy) run at full speed.
#pragma once

#include <sys/types.h>

#include <cstdint>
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
  const std::string& error() const { return error_; }

  // Traced: lets the run go on to its next call and stops it there; false
  // once it has ended.
  bool NextCall(Call* call);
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

  pid_t pid_ = -1;
  bool traced_ = false;
  bool ended_ = false;
  int status_ = 0;
  int in_fd_ = -1;  // the pipe's write end, while kept open
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string error_;
};

}  // namespace e2e
