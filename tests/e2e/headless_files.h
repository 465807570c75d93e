// Files for the headless runs: whole files as bytes, directory listings,
// and a workspace on a tmpfs of its own where the machine allows.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace e2e::files {

namespace fs = std::filesystem;

// The size of the AUTOEXEC.BAT the runs update: several MB; under the
// sanitizers, where every byte costs ten times as much, a tenth of that, so
// that the same points still run in reasonable time.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kAutoexecBytes = 300'000;
#else
inline constexpr std::size_t kAutoexecBytes = 3'000'000;
#endif

// How many runs a test has going at once.
inline unsigned Workers() {
  return 4;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Where the runs happen: a tmpfs of its own where the machine allows,
// else a scratch directory.
class Workspace {
 public:
  Workspace() {
    std::string templ = (fs::temp_directory_path() / "vorlindex-headless-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    path_ = templ;
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=2g") == 0;
  }
  ~Workspace() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace e2e::files
