#include <gtest/gtest.h>

#include "dosfs/drives.h"
#include "install_session.h"

namespace vorlindex::dosfs {
namespace {

TEST(InstallDrives, OptionValues) {
  testing::TempDir dir;
  testing::WriteBytes(dir / "file", "");
  struct Case {
    std::string mapping;
    bool ok;
  };
  const Case cases[] = {
      {"C=" + dir.path(), true},
      {"c=" + dir.path(), true},
      {"C", false},
      {"C:" + dir.path(), false},
      {"1=" + dir.path(), false},
      {"CD=" + dir.path(), false},
      {"=" + dir.path(), false},
      {"C=", false},
      {"C=" + (dir / "none"), false},
      {"C=" + (dir / "file"), false},
  };
  for (const Case& c : cases) {
    Drives d;
    std::string msg = d.Add(c.mapping);
    EXPECT_EQ(msg.empty(), c.ok) << c.mapping << ": " << msg;
    if (!c.ok) {
      EXPECT_NE(msg.find(c.mapping), std::string::npos) << "message names the value";
    }
  }
}

TEST(InstallDrives, LettersIgnoreCaseOtherKeysNameNoDrive) {
  testing::TempDir dir;
  Drives d;
  ASSERT_EQ(d.Add("d=" + dir.path()), "");
  EXPECT_EQ(d.Root('D'), dir.path());
  EXPECT_EQ(d.Root('d'), dir.path());
  for (char key : {'C', 'e', '4', '\r', '\0', '\x1b', ':'}) EXPECT_FALSE(d.Root(key)) << int(key);
  EXPECT_NE(d.Add("D=" + dir.path()), "");  // mapped once only
}

}  // namespace
}  // namespace vorlindex::dosfs
