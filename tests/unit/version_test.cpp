// The version shown on the screen and written into the batch files is the
// build's, everywhere alike.
#include "base/version.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "install_session.h"

namespace vorlindex {
namespace {

TEST(Version, EveryPlaceShowsTheBuildsVersion) {
  testing::InstallSession s;
  s.Run("QyC");  // AUTOEXEC.BAT is created, then rewritten; PRMPT.BAT written
  const std::string autoexec = s.Autoexec();
  const std::string prmpt = s.Prmpt();
  ASSERT_FALSE(s.display.frames.empty());
  const console::Screen& start = s.display.frames.front();
  const std::vector<std::pair<std::string, std::string>> places = {
      {"title", testing::RowText(start, 1)},
      {"status bar", testing::RowText(start, 25)},
      {"AUTOEXEC.BAT banner", autoexec.substr(0, autoexec.find("\r\nPrompt"))},
      {"new-file line", autoexec.substr(autoexec.find("rem New"))},
      {"PRMPT.BAT banner", prmpt.substr(0, prmpt.find("\r\nPrompt"))},
  };
  const std::regex version(R"(Vorlindex ver\. ([0-9][0-9.]*[0-9]))");
  for (const auto& [place, text] : places) {
    SCOPED_TRACE(place);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, version)) << text;
    EXPECT_EQ(m[1].str(), std::string(kVersion));
  }
  EXPECT_EQ(std::string(kVersion), VORLINDEX_VERSION);
}

}  // namespace
}  // namespace vorlindex
