// Fixtures for the installation tests: scratch directories, whole files as
// bytes, and a session whose drive C and current directory are real host
// directories.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "dosfs/dos_files.h"
#include "dosfs/drives.h"
#include "dosfs/file_system.h"
#include "program/program.h"
#include "program/run_history.h"
#include "session.h"

namespace vorlindex::testing {

namespace fs = std::filesystem;

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The names in a directory.
inline std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// How many descriptors the process holds open.
inline int OpenFdCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Sets or clears the immutable attribute (chattr +i / -i); returns errno.
inline int SetImmutable(const std::string& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  int flags = 0;
  int err = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? 0 : errno;
  if (err == 0) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    err = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
  }
  close(fd);
  return err;
}

// The four lines at the top of a rewritten AUTOEXEC.BAT for the start prompt.
inline const std::string kAutoexecBlock =
    "Echo off\r\n"
    "echo Vorlindex ver. " VORLINDEX_VERSION
    ", Installing new prompt..\r\n"
    "Prompt $e[0m$e[0;1m\r\n"
    "Echo on\r\n";

// Every frame the program showed: row texts at each Present.
class RecordingDisplay : public console::Display {
 public:
  void Present(const console::Screen& screen) override { frames.push_back(screen); }
  std::vector<console::Screen> frames;
};

// The program over real directories: drive C is `drive`, the current
// directory is `cwd`. Set `fs` to put something between the layer and the
// disk.
struct InstallSession {
  TempDir scratch;
  std::string drive = scratch / "c";
  std::string cwd = scratch / "cur";
  dosfs::Drives drives;
  dosfs::HostFileSystem host;
  dosfs::FileSystem* fs = &host;

  console::Screen screen;
  ScriptedKeys keys;
  RecordingDisplay display;
  console::Console con{screen, keys, display};
  std::optional<dosfs::DosFiles> files;
  install::InstallOptions options;
  std::optional<std::string> start_from;  // a prompt setting's text to start from
  RunHistory* history = nullptr;          // where the run keeps its prompt, if anywhere
  std::optional<Program> program;

  InstallSession() {
    fs::create_directory(drive);
    fs::create_directory(cwd);
  }
  // Maps drive C somewhere else (before Run).
  void MapC(const std::string& dir) { drive = dir; }

  int Run(std::string_view script) {
    if (drives.Root('C') == std::nullopt && !drives.Add("C=" + drive).empty()) std::abort();
    files.emplace(*fs, drives, cwd);
    keys.Type(script);
    program.emplace(con, *files, options);
    if (start_from) program->StartFrom(*start_from);
    if (history) program->KeepHistory(history);
    const int status = program->Run();
    if (history) history->Finish();  // as the program does once the screen is given back
    return status;
  }
  // After Run(): the line for standard error.
  std::string ErrorLine() const { return program->ErrorLine(); }
  const install::InstallSummary& Summary() const { return program->summary(); }

  std::string Autoexec() const { return ReadBytes(drive + "/AUTOEXEC.BAT"); }
  void SetAutoexec(std::string_view bytes) const { WriteBytes(drive + "/AUTOEXEC.BAT", bytes); }
  std::string Prmpt() const { return ReadBytes(cwd + "/PRMPT.BAT"); }
  std::string Row(int row) const { return RowTrimmed(screen, row); }
};

// A small tmpfs mounted on a scratch directory; ok() is false where the
// machine does not allow mounts.
class TmpfsMount {
 public:
  explicit TmpfsMount(const std::string& options) {
    std::error_code ec;
    fs::create_directory(dir_.path() + "/m", ec);
    path_ = dir_.path() + "/m";
    if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      error_ = errno;
  }
  ~TmpfsMount() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool ok() const { return mounted_; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  // Makes the mount read-only; returns errno.
  int MakeReadOnly() {
    return mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0 ? 0 : errno;
  }

 private:
  TempDir dir_;
  std::string path_;
  bool mounted_ = false;
  int error_ = 0;
};

}  // namespace vorlindex::testing
