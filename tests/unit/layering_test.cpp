// The layers include only downwards: base on nothing, the console on base,
// the prompt composition and the installation on the console (never on each
// other), the program on all of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "session.h"

namespace vorlindex {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"base", {"base"}},
    {"console", {"base", "console"}},
    {"compose", {"base", "console", "compose"}},
    {"install", {"base", "console", "install"}},
    {"fatimage", {"base", "console", "install", "fatimage"}},
    {"program", {"base", "console", "compose", "install", "fatimage", "program"}},
};

// Every include of the project's own headers against the layer order, as
// "file: #include line".
std::vector<std::string> LayeringViolations(const fs::path& root) {
  std::vector<std::string> out;
  const std::regex include(R"(^\s*#\s*include\s*"([^/"]+)/[^"]*")");
  for (const auto& [layer, allowed] : kMayInclude) {
    if (!fs::is_directory(root / layer)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, include) && kMayInclude.count(m[1]) && !allowed.count(m[1]))
          out.push_back(fs::relative(entry.path(), root).string() + ": " + line);
      }
    }
  }
  return out;
}

TEST(Layering, SourcesIncludeOnlyDownwards) {
  std::vector<std::string> violations = LayeringViolations(VORLINDEX_SOURCE_DIR);
  EXPECT_TRUE(violations.empty()) << ::testing::PrintToString(violations);
  // The check sees the real tree: the program's files are there to be read.
  EXPECT_TRUE(fs::exists(fs::path(VORLINDEX_SOURCE_DIR) / "program" / "main.cpp"));
}

TEST(Layering, UpwardAndSidewaysIncludesAreFound) {
  testing::TempDir tree;
  auto write = [&](const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(tree / name).parent_path());
    std::ofstream(tree / name) << text;
  };
  write("base/a.h", "#include \"base/b.h\"\n#include <string>\n");
  write("console/c.cpp", "#include \"console/c.h\"\n  #  include \"program/main.h\"\n");
  write("compose/d.cpp", "#include \"install/dos_files.h\"\n");
  write("install/e.cpp", "// #include \"compose/x.h\" is only a comment\n#include \"base/x.h\"\n");
  write("program/f.cpp", "#include \"compose/d.h\"\n#include \"install/e.h\"\n");
  std::vector<std::string> found = LayeringViolations(tree.path());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{
                       "compose/d.cpp: #include \"install/dos_files.h\"",
                       "console/c.cpp:   #  include \"program/main.h\"",
                   }));
}

}  // namespace
}  // namespace vorlindex
