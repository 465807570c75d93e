// The DOSBox configuration as text: mount lines, flavours, the drives of
// [autoexec], and the file rewritten with the prompt block, over DOSBox
// 0.74's own default file (written by the installed dosbox at its first
// start) and small files in the shape of Staging's and DOSBox-X's.
#include "install/dosbox_conf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/version.h"

namespace vorlindex::install::dosbox {
namespace {

const std::string kFixtures = VORLINDEX_SOURCE_DIR "/tests/fixtures/dosbox/";

std::string Fixture(const std::string& name) {
  std::ifstream in(kFixtures + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kBanner = "echo Vorlindex ver. " VORLINDEX_VERSION ", Installing new prompt..";
const std::string kCodes = "$e[0m$e[1;32m$p$e[1;37m$g";

// The block as it must stand in the file, each line ended by `eol`.
std::string Block(Flavour flavour, const std::string& eol, const std::string& codes = kCodes) {
  const std::string command = flavour == Flavour::kX ? "Prompt " : "SET PROMPT=";
  return "Echo off" + eol + kBanner + eol + command + codes + "$e[0;1m" + eol + "Echo on" + eol;
}

TEST(DosboxConf, MountLinesAsMountReadsThem) {
  using K = Mount::Kind;
  struct Case {
    std::string line;
    bool mount;
    K kind;
    char letter;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"mount c ~/dos", true, K::kDirectory, 'C', "~/dos"},
      {"MOUNT C: /srv/dos", true, K::kDirectory, 'C', "/srv/dos"},
      {"  mount c \"/path with spaces\"  ", true, K::kDirectory, 'C', "/path with spaces"},
      {"mount c \"C:\\Games\\\"", true, K::kDirectory, 'C', "C:\\Games\\"},  // no escapes
      {"@mount e .", true, K::kDirectory, 'E', "."},
      {"mount d /media/cd -t cdrom", true, K::kCdrom, 'D', "/media/cd"},
      {"mount -t cdrom -label CD d /media/cd", true, K::kCdrom, 'D', "/media/cd"},
      {"mount c /srv/dos -t dir -freesize 100", true, K::kDirectory, 'C', "/srv/dos"},
      {"mount -u c", true, K::kUnmount, 'C', ""},
      {"mount c: -u", true, K::kUnmount, 'C', ""},
      {"imgmount c disk.img", true, K::kImage, 'C', "disk.img"},
      {"imgmount 2 boot.img -t hdd", true, K::kImage, 0, "boot.img"},
      {"imgmount d \"my disk.img\" -size 512,63,16,142", true, K::kImage, 'D', "my disk.img"},
      {"mount", false, K::kDirectory, 0, ""},              // lists the drives
      {"mount c", false, K::kDirectory, 0, ""},            // refused: no directory
      {"mount cd /srv/dos", false, K::kDirectory, 0, ""},  // no drive letter
      {"mounter c /srv", false, K::kDirectory, 0, ""},
      {"rem mount c /srv", false, K::kDirectory, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<Mount> m = ReadMountLine(c.line);
    ASSERT_EQ(m.has_value(), c.mount);
    if (!m) continue;
    EXPECT_EQ(m->kind, c.kind);
    EXPECT_EQ(m->letter, c.letter);
    EXPECT_EQ(m->path, c.path);
  }
  // A CD image or a disk without a FAT file system holds no AUTOEXEC.BAT.
  for (const char* line : {"imgmount c disk.img -t hdd", "imgmount a floppy.img -t floppy"})
    EXPECT_TRUE(ReadMountLine(line)->fat_image) << line;
  for (const char* line : {"imgmount d game.iso -t iso", "imgmount d game.cue -t cdrom",
                           "imgmount 2 raw.img -fs none"})
    EXPECT_FALSE(ReadMountLine(line)->fat_image) << line;
}

TEST(DosboxConf, DrivesOfTheAutoexecSectionsOnly) {
  const std::string text =
      "[sdl]\nmount z /not/autoexec\n"
      "[autoexec]\nmount c /one\nmount d /cd -t cdrom\nmount c /two\nimgmount e x.img\n"
      "[render]\nmount f /not/either\n"
      "[AutoExec]\nmount -u d\nmount g ~/g\n";
  const ConfDrives d = DrivesOf(text);
  ASSERT_EQ(d.mapped.size(), 2u);
  // A letter mounted already stays as it was (MOUNT refuses the second);
  // an unmount takes a drive back.
  EXPECT_EQ(d.mapped[0].letter, 'C');
  EXPECT_EQ(d.mapped[0].path, "/one");
  EXPECT_EQ(d.mapped[0].line, 4);
  EXPECT_EQ(d.mapped[1].letter, 'G');
  ASSERT_EQ(d.images.size(), 1u);
  EXPECT_EQ(d.images[0].text, "imgmount e x.img");
  EXPECT_EQ(d.images[0].line, 7);
}

TEST(DosboxConf, HomeExpandedAsDosboxDoes) {
  const auto home_of = [](std::string_view user) -> std::optional<std::string> {
    if (user.empty()) return "/home/me";
    if (user == "ann") return "/home/ann";
    return std::nullopt;
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"~", "/home/me"},          {"~/dos", "/home/me/dos"}, {"~ann/dos", "/home/ann/dos"},
      {"~nobody/x", "~nobody/x"}, {"dos/~", "dos/~"},        {"/abs", "/abs"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ExpandHome(in, home_of), out) << in;
}

TEST(DosboxConf, FlavourByHeaderThenNameThenDefault) {
  struct Case {
    std::string name, text;
    Flavour flavour;
  };
  const std::vector<Case> cases = {
      {"dosbox-0.74-3.conf", Fixture("dosbox-0.74-3.conf"), Flavour::kDosbox074},
      {"dosbox.conf", Fixture("dosbox-staging.conf"), Flavour::kStaging},
      {"dosbox.conf", Fixture("dosbox-x.conf"), Flavour::kX},
      // The header wins over the name.
      {"dosbox-0.74.conf", Fixture("dosbox-x.conf"), Flavour::kX},
      {"/home/me/.config/dosbox-x/dosbox-x-2024.07.01.conf", "[autoexec]\n", Flavour::kX},
      {"dosbox-staging.conf", "", Flavour::kStaging},
      {"dosbox-0.74-2.conf", "# my own\n", Flavour::kDosbox074},
      {"games.conf", "[autoexec]\n", Flavour::kDosbox074},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FlavourFound f = TellFlavour(c.name, c.text);
    EXPECT_EQ(f.flavour, c.flavour);
    EXPECT_FALSE(f.why.empty());
  }
  EXPECT_EQ(FlavourFromOption("Staging"), Flavour::kStaging);
  EXPECT_EQ(FlavourFromOption("0.74"), Flavour::kDosbox074);
  EXPECT_EQ(FlavourFromOption("x"), Flavour::kX);
  EXPECT_EQ(FlavourFromOption("0.75"), std::nullopt);
}

// Each case: the old file, what to install, and the new file exactly.
TEST(DosboxConf, RewriteTable) {
  struct Case {
    std::string what, old_text;
    Flavour flavour;
    std::string shell;
    std::string new_text;
    long block_line;
    long dropped;
  };
  const std::string lf = "\n", crlf = "\r\n";
  const std::string b074 = Block(Flavour::kDosbox074, lf);
  const std::string bx = Block(Flavour::kX, crlf);
  const std::vector<Case> cases = {
      {"after the last mount line", "[autoexec]\nmount c ~/dos\nc:\n", Flavour::kDosbox074, "",
       "[autoexec]\nmount c ~/dos\n" + b074 + "c:\n", 3, 0},
      {"at the top without a mount line", "[sdl]\nx=1\n[autoexec]\n# note\nc:\n[render]\ny=2\n",
       Flavour::kDosbox074, "", "[sdl]\nx=1\n[autoexec]\n" + b074 + "# note\nc:\n[render]\ny=2\n",
       4, 0},
      {"no section: one added at the end", "[sdl]\nx=1", Flavour::kDosbox074, "",
       "[sdl]\nx=1\n[autoexec]\n" + b074, 4, 0},
      {"an empty file", "", Flavour::kX, "", "[autoexec]\n" + Block(Flavour::kX, lf), 2, 0},
      {"CR LF kept, the block in CR LF", "[autoexec]\r\nmount c /d\r\nimgmount d a.img\r\nc:\r\n",
       Flavour::kX, "", "[autoexec]\r\nmount c /d\r\nimgmount d a.img\r\n" + bx + "c:\r\n", 4, 0},
      {"earlier prompt lines of every form dropped",
       "[autoexec]\nPROMPT $p$g\n  @prompt $n$g\nset prompt=$p\nSET PROMPT $p\nc:\n",
       Flavour::kDosbox074, "", "[autoexec]\n" + b074 + "SET PROMPT $p\nc:\n", 2, 3},
      {"the shell last, after the last line that runs",
       "[autoexec]\nmount c /d\nmount e /e\nc:\n\n# end\n\n[render]\n", Flavour::kDosbox074,
       "E:\\COMMAND.COM",
       "[autoexec]\nmount c /d\nmount e /e\n" + b074 +
           "c:\nSET COMSPEC=E:\\COMMAND.COM\nE:\\COMMAND.COM\n\n# end\n\n[render]\n",
       4, 0},
      {"the shell right after the block where nothing else runs", "[autoexec]\n",
       Flavour::kDosbox074, "C:\\COMMAND.COM",
       "[autoexec]\n" + b074 + "SET COMSPEC=C:\\COMMAND.COM\nC:\\COMMAND.COM\n", 2, 0},
      {"a last line without its line end", "[autoexec]\nmount c /d", Flavour::kDosbox074, "",
       "[autoexec]\nmount c /d\n" + b074, 3, 0},
      // Found by the fuzzer: the second rewrite wrote LF where the first CR LF.
      {"a file of one line ended by a bare CR", "[autoexec]\r", Flavour::kDosbox074, "",
       "[autoexec]\r\n" + Block(Flavour::kDosbox074, crlf), 2, 0},
      {"two sections: the last one updated", "[autoexec]\nmount c /d\n[sdl]\n[autoexec]\necho hi\n",
       Flavour::kStaging, "",
       "[autoexec]\nmount c /d\n[sdl]\n[autoexec]\n" + Block(Flavour::kStaging, lf) + "echo hi\n",
       5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rewritten r = Rewrite(c.old_text, {c.flavour, kCodes, c.shell});
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.text, c.new_text);
    EXPECT_EQ(r.block_line, c.block_line);
    EXPECT_EQ(r.dropped, c.dropped);
    EXPECT_EQ(r.section_added, c.old_text.find("[autoexec]") == std::string::npos);
    // Once more over its own result: the earlier block and shell line go,
    // and the file comes out the same.
    const Rewritten again = Rewrite(r.text, {c.flavour, kCodes, c.shell});
    EXPECT_EQ(again.text, r.text);
    EXPECT_EQ(again.dropped, c.shell.empty() ? 4 : 6);
  }
}

// The real default files: every byte but the block's stays where it was.
TEST(DosboxConf, DefaultFilesKeepEveryOtherByte) {
  struct Case {
    std::string fixture;
    Flavour flavour;
    std::string after;  // the block goes in right after this text
    std::string eol;
    std::vector<std::string> dropped;  // lines of the old file that go
  };
  const std::vector<Case> cases = {
      {"dosbox-0.74-3.conf", Flavour::kDosbox074, "[autoexec]\n", "\n", {}},
      {"dosbox-staging.conf", Flavour::kStaging, "[autoexec]\n", "\n", {}},
      {"dosbox-x.conf",
       Flavour::kX,
       "imgmount d ~/disks/boot.img\r\n",
       "\r\n",
       {"PROMPT $p$g\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string old = Fixture(c.fixture);
    const Rewritten r = Rewrite(old, {c.flavour, kCodes, ""});
    ASSERT_EQ(r.problem, "");
    std::string expected = old;
    for (const std::string& line : c.dropped) expected.erase(expected.find(line), line.size());
    const std::size_t at = expected.rfind(c.after);
    ASSERT_NE(at, std::string::npos);
    expected.insert(at + c.after.size(), Block(c.flavour, c.eol));
    EXPECT_EQ(r.text, expected);
  }
}

TEST(DosboxConf, BlockInTheEncodingTheFlavourReads) {
  // Code page 437's 0x82 is an e with an acute accent: Staging reads UTF-8.
  const std::string codes = "$e[0m$e[1;33mCaf\x82$g";
  EXPECT_EQ(BlockLines({Flavour::kStaging, codes, ""})[2],
            "SET PROMPT=$e[0m$e[1;33mCaf\xc3\xa9$g$e[0;1m");
  EXPECT_EQ(BlockLines({Flavour::kDosbox074, codes, ""})[2], "SET PROMPT=" + codes + "$e[0;1m");
  EXPECT_EQ(BlockLines({Flavour::kX, codes, ""})[2], "Prompt " + codes + "$e[0;1m");
}

TEST(DosboxConf, OverflowPast4096BytesRefusedWhereDosboxStops) {
  // Lines DOSBox keeps count trimmed with their line end; comments and
  // empty lines do not count.
  EXPECT_EQ(AutoexecBytes("[autoexec]\n  mount c /d  \n# comment\n\n% more\nc:\n[sdl]\nx\n"),
            std::string("mount c /d").size() + 1 + std::string("c:").size() + 1 + 3);
  for (Flavour f : {Flavour::kDosbox074, Flavour::kX, Flavour::kStaging}) {
    // The section with the block just fits, then is one byte too long.
    const std::size_t room = kAutoexecLimit - 3 - Block(f, "\n").size() - 1;  // "x..." and its end
    for (std::size_t extra : {0, 1}) {
      SCOPED_TRACE(std::string(NameOf(f)) + " extra " + std::to_string(extra));
      const std::string old = "[autoexec]\n" + std::string(room + extra, 'x') + "\n";
      const Rewritten r = Rewrite(old, {f, kCodes, ""});
      EXPECT_EQ(r.autoexec_bytes, kAutoexecLimit + extra);
      const bool refused = f != Flavour::kStaging && extra == 1;
      EXPECT_EQ(!r.problem.empty(), refused) << r.problem;
      if (refused) {
        EXPECT_NE(r.problem.find("Autoexec.bat file overflow"), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace vorlindex::install::dosbox
