// The faulty FUSE file system (faulty_fuse.cpp) mounted for a test, where
// the machine has FUSE and the tests were built with libfuse3.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "headless_files.h"

namespace e2e {

// The faulty file system mounted over `backing` at `mount`, unmounted when
// it goes.
class FaultyMount {
 public:
  FaultyMount(const std::string& backing, const std::string& mount,
              const std::vector<std::string>& faults)
      : mount_(mount) {
#ifdef FAULTY_FUSE
    std::vector<std::string> words = {FAULTY_FUSE, backing, mount};
    words.insert(words.end(), faults.begin(), faults.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Its complaints go to a file: the file system it leaves running in
    // the background keeps its standard error.
    const std::string err_path = backing + ".err";
    pid_t pid = fork();
    if (pid == 0) {
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, STDERR_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // It returns once the mount is there, or with the reason it failed.
    int status = 0;
    waitpid(pid, &status, 0);
    mounted_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    why_ = files::Slurp(err_path);
    if (!mounted_ && why_.empty()) why_ = "faulty_fuse ended with status " + std::to_string(status);
#else
    (void)backing, (void)faults;
    why_ = "built without libfuse3 (libfuse3-dev)";
#endif
  }
  ~FaultyMount() {
    if (mounted_ && umount2(mount_.c_str(), 0) != 0) umount2(mount_.c_str(), MNT_DETACH);
  }
  bool mounted() const {
    return mounted_;
  }
  const std::string& why() const {
    return why_;
  }

 private:
  std::string mount_;
  bool mounted_ = false;
  std::string why_;
};

inline bool FuseHere(std::string* why) {
  int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    *why = std::string("no FUSE here: /dev/fuse: ") + std::strerror(errno);
    return false;
  }
  close(fd);
  return true;
}

}  // namespace e2e
