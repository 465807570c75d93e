// Where the program under test keeps its history: a scratch directory of
// the test process, made on first use and removed at its exit, so that no
// test run writes into the user's own state directory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace e2e {

inline const std::string& ScratchStateHome() {
  // Never destroyed: the removal at exit still needs it.
  static const std::string* dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorlindex-state-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    auto* made = new std::string(pattern);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchStateHome(), ec);
    });
    return made;
  }();
  return *dir;
}

}  // namespace e2e
