// The layers include only downwards: base on nothing; the batch rules, the
// console and the DOS file layer on base (never on each other: the batch
// rules are pure); the prompt composition on the batch rules and the
// console, the installation on those and the DOS file layer (composition and
// installation never on each other); the prompt history on the DOS file
// layer; the program on all of them.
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
    {"batch", {"base", "batch"}},
    {"console", {"base", "console"}},
    {"dosfs", {"base", "dosfs"}},
    {"compose", {"base", "batch", "console", "compose"}},
    {"install", {"base", "batch", "console", "dosfs", "install"}},
    {"history", {"base", "dosfs", "history"}},
    {"fatimage", {"base", "dosfs", "fatimage"}},
    {"program",
     {"base", "batch", "console", "dosfs", "compose", "install", "history", "fatimage", "program"}},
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
  EXPECT_TRUE(fs::exists(fs::path(VORLINDEX_SOURCE_DIR) / "dosfs" / "dos_files.h"));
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
  write("dosfs/g.cpp", "#include \"base/x.h\"\n#include \"console/screen.h\"\n");
  write("history/h.cpp", "#include \"dosfs/file_system.h\"\n#include \"install/e.h\"\n");
  write("install/i.cpp", "#include \"dosfs/dos_files.h\"\n#include \"history/h.h\"\n");
  write("batch/g.cpp", "#include \"base/x.h\"\n#include \"console/screen.h\"\n");
  write("install/h.cpp", "#include \"batch/batch_line.h\"\n");
  std::vector<std::string> found = LayeringViolations(tree.path());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{
                       "batch/g.cpp: #include \"console/screen.h\"",
                       "compose/d.cpp: #include \"install/dos_files.h\"",
                       "console/c.cpp:   #  include \"program/main.h\"",
                       "dosfs/g.cpp: #include \"console/screen.h\"",
                       "history/h.cpp: #include \"install/e.h\"",
                       "install/i.cpp: #include \"history/h.h\"",
                   }));
}

}  // namespace
}  // namespace vorlindex
