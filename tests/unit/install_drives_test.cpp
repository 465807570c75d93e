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

// A root that the file layer's FileSystem serves (a disk image's) is taken
// as it stands; the letter is checked as Add() checks it, and a letter
// mapped either way is mapped.
TEST(InstallDrives, RootsNoHostDirectoryHolds) {
  testing::TempDir dir;
  Drives d;
  EXPECT_EQ(d.AddRoot("c=disk.img", "/x/disk.img@1:"), "");
  EXPECT_EQ(d.Root('C'), "/x/disk.img@1:");
  EXPECT_NE(d.AddRoot("C=other.img", "/x/other.img:").find("drive C is already mapped"),
            std::string::npos);
  EXPECT_NE(d.Add("C=" + dir.path()).find("drive C is already mapped"), std::string::npos);
  EXPECT_EQ(d.Add("D=" + dir.path()), "");
  EXPECT_NE(d.AddRoot("D=x.img", "/x.img:").find("already mapped"), std::string::npos);
  EXPECT_NE(d.AddRoot("1=x.img", "/x.img:").find("a single letter A to Z"), std::string::npos);
  EXPECT_NE(d.AddRoot("E", "/x.img:").find("expected X=DIR"), std::string::npos);
  EXPECT_EQ(d.Root('D'), dir.path());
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
