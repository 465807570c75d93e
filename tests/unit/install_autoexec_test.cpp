// The AUTOEXEC.BAT update through whole sessions: keys "Q", "y", "C" with the
// start prompt, then the file on drive C byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "install_session.h"

namespace vorlindex {
namespace {

using testing::Exists;
using testing::InstallSession;
using testing::kAutoexecBlock;
namespace fs = std::filesystem;
using namespace std::string_literals;

// One old AUTOEXEC.BAT and what must follow the new block once it is filtered. Both texts are
// std::string because some cases carry code 0, which would end a plain C string early. Such cases
// need an explicit length or the s suffix.
struct FilterCase {
  const char* name;
  std::string in;
  std::string out;  // after the block
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// FilterCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

// The fixture holds no state. Each case builds its own session, so no file of one case reaches
// another.
class InstallLineFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(InstallLineFilter, RewritesFileAsExpected) {
  const FilterCase& c = GetParam();
  InstallSession s;
  s.SetAutoexec(c.in);
  EXPECT_EQ(s.Run("QyC"), 0);
  EXPECT_EQ(s.Autoexec(), kAutoexecBlock + c.out);
  // The work file in the current directory must be gone after a successful run.
  EXPECT_FALSE(Exists(s.cwd + "/vor-temp.tmp"));
  // Comparing the whole listing also catches a leftover of the replacement or an unasked-for
  // backup beside the new file.
  EXPECT_EQ(testing::Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
}

// Long enough to show that the repeat rule compares whole lines: two lines that differ first at
// byte 301 must both stay.
const std::string k300(300, 'x');

// A line is compared with the line read just before it, even a dropped one: in "a", "prompt x",
// "a" the second "a" meets the prompt line and stays. Empty lines at the start go as if an empty
// line stood before them, and if nothing is left one empty line is written. In the buffer cases
// 4095 bytes and a CR fill 4096, so the LF opens the next block. Literals are split after \x1a
// where a hex digit such as "c" follows, since the escape would swallow it.
INSTANTIATE_TEST_SUITE_P(
    InstallFilter, InstallLineFilter,
    ::testing::Values(
        FilterCase{"EmptyFile", "", "\r\n"}, FilterCase{"OneEmptyLine", "\r\n", "\r\n"},
        FilterCase{"OnlyEmptyLines", "\r\n\r\n\r\n", "\r\n"},
        FilterCase{"LeadingEmptyLinesDropped", "\r\n\r\nA\r\n", "A\r\n"},
        FilterCase{"RunOfEmptyLinesShrinksToOne", "a\r\n\r\n\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
        FilterCase{"RepeatsInMixedCaseKeepFirst", "path x\r\nPATH X\r\nPath x\r\nrem\r\npath x\r\n",
                   "path x\r\nrem\r\npath x\r\n"},
        FilterCase{"RepeatComparesWithDroppedLine", "a\r\nprompt x\r\na\r\n", "a\r\na\r\n"},
        FilterCase{"PromptRuleAnyCaseAnyTail",
                   "rem\r\nPROMPT $p$g\r\nprompt=x\r\nPrOmPtXYZ\r\nprompt\r\n", "rem\r\n"},
        FilterCase{"PromptRuleNearMisses", " prompt $p\r\n@prompt $p\r\nset prompt=$p\r\nPROMP\r\n",
                   " prompt $p\r\n@prompt $p\r\nset prompt=$p\r\nPROMP\r\n"},
        FilterCase{"BannerRuleBothVariantsAndAnyCase",
                   "rem\r\necho Vorlindex ver. " VORLINDEX_VERSION ", Installing new prompt..\r\n"
                   "Echo Vorlindex ver. " VORLINDEX_VERSION
                   ", Installing new prompt!\r\nECHO vorlindXYZ\r\n",
                   "rem\r\n"},
        FilterCase{
            "BannerRuleNearMisses",
            "Echo off\r\nEcho on\r\n@echo off\r\necho  vorlind\r\nechovorlind\r\nEcho vorlin\r\n",
            "Echo off\r\nEcho on\r\n@echo off\r\necho  vorlind\r\nechovorlind\r\nEcho vorlin\r\n"},
        FilterCase{"AllLinesDroppedLeavesOneEmptyLine", "prompt $p\r\n", "\r\n"},
        FilterCase{"CtrlZEndsTheFile",
                   "a\r\nb\x1a"
                   "c\r\nd\r\n",
                   "a\r\nb\r\n"},
        FilterCase{"CtrlZAfterLastLineGivesNoExtraLine", "a\r\n\x1a", "a\r\n"},
        FilterCase{"CrOnlyLineEnds", "a\rb\rc", "a\r\nb\r\nc\r\n"},
        FilterCase{"LfOnlyLineEnds", "a\nb\nprompt $p\nc\n", "a\r\nb\r\nc\r\n"},
        FilterCase{"LfThenCrIsTwoLineEnds", "a\n\rb\r\n", "a\r\n\r\nb\r\n"},
        FilterCase{"CrCrLfIsAnEmptyLine", "a\r\r\nb\r\n", "a\r\n\r\nb\r\n"},
        FilterCase{"LastLineWithoutLineEnd", "a\r\nb", "a\r\nb\r\n"},
        FilterCase{"NulBytesKeptButIgnoredByRepeatRule", std::string("a\0b\r\nab\r\n", 9),
                   std::string("a\0b\r\n", 5)},
        // The rules see the upper-case form, which has no code 0.
        FilterCase{"NulBytesDoNotDefeatPromptAndBannerRules",
                   std::string("rem\r\n\0prompt $p\r\npro\0mpt\r\necho \0vorlind\r\n", 41),
                   "rem\r\n"},
        // Lines of eight bytes and more, whose starts are compared a word
        // at a time: a case bit only where the rule has a letter, a code 0
        // dropped wherever it stands.
        FilterCase{"WordWideNearMissesKept",
                   "echo\0vorlind, more text\r\nechO vorlinE, more text\r\n"
                   "PROMPU $p$g and more\r\nPR0MPT $p$g and more\r\n"
                   "ECHO\tVORLIND and more\r\nECHO\x00VORLIND and more\r\n"s,
                   "echo\0vorlind, more text\r\nechO vorlinE, more text\r\n"
                   "PROMPU $p$g and more\r\nPR0MPT $p$g and more\r\n"
                   "ECHO\tVORLIND and more\r\nECHO\x00VORLIND and more\r\n"s},
        FilterCase{"WordWideRulesMatchInAnyCaseAndPastCodeZero",
                   "rem\r\necho\0 vorlind, more text\r\npRoMpT $p$g and more text\r\n"
                   "ECHO VORLINDX and more\r\np\0rompt $p$g and more text\r\n"
                   "ECHO VORLI\0ND and more\r\n\0\0\0\0\0\0\0\0\0prompt\r\n"s,
                   "rem\r\n"},
        FilterCase{"HighBytesUnchangedAndNotFolded",
                   "caf\x82\r\nCAF\x82\r\n\x82\xff\r\n\x90\xff\r\n",
                   "caf\x82\r\n\x82\xff\r\n\x90\xff\r\n"},
        FilterCase{"LongLineCarriedWhole", k300 + "\r\n" + k300 + "\r\n", k300 + "\r\n"},
        FilterCase{"LongLinesDifferingLateBothKept", k300 + "a\r\n" + k300 + "b\r\n",
                   k300 + "a\r\n" + k300 + "b\r\n"},
        // Line ends that meet the end of the host's read buffer.
        FilterCase{"CrLfAcrossReadBuffer", std::string(4095, 'x') + "\r\nb\r\n",
                   std::string(4095, 'x') + "\r\nb\r\n"},
        FilterCase{"CrAtEndOfReadBuffer", std::string(4095, 'x') + "\rb\r\n",
                   std::string(4095, 'x') + "\r\nb\r\n"},
        FilterCase{"CtrlZAtStartOfSecondBuffer", std::string(4094, 'x') + "\r\n\x1a" + "b\r\n",
                   std::string(4094, 'x') + "\r\n"},
        FilterCase{"LongPromptLineDropped", "prompt " + k300 + "\r\nrem\r\n", "rem\r\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A missing file is not treated as an empty one: the EmptyFile case above leaves a blank line
// after the block, while here a remark line is written.
TEST(InstallAutoexec, MissingFileGetsRemLine) {
  InstallSession s;
  EXPECT_EQ(s.Run("QyC"), 0);
  EXPECT_EQ(s.Autoexec(),
            kAutoexecBlock +
                "rem New autoexec.bat file created by Vorlindex ver. " VORLINDEX_VERSION "!\r\n");
}

TEST(InstallAutoexec, InstallingTwiceKeepsOldEchoPairBelowNewBlock) {
  InstallSession first;
  first.SetAutoexec("path c:\\dos\r\n");
  ASSERT_EQ(first.Run("QyC"), 0);

  InstallSession second;
  // The second session works on the drive directory of the first, so it reads the file just
  // written there. The first session is declared earlier and therefore outlives it.
  second.MapC(first.drive);
  // The second prompt differs: green "<DIR>".
  ASSERT_EQ(second.Run("3CQyC"), 0);
  // The old block loses its banner and Prompt lines to the filter, but "Echo off" and "Echo on"
  // match neither rule nor each other, so they stay above the path line. The block is spelled out
  // because its Prompt line is not the one in kAutoexecBlock.
  EXPECT_EQ(second.Autoexec(),
            "Echo off\r\n"
            "echo Vorlindex ver. " VORLINDEX_VERSION
            ", Installing new prompt..\r\n"
            "Prompt $e[0m$e[1;32m$p$e[0;1m\r\n"
            "Echo on\r\n"
            "Echo off\r\nEcho on\r\n"
            "path c:\\dos\r\n");
}

TEST(InstallAutoexec, ExistingLowerCaseNameIsReadAndReplacedUnderItsName) {
  InstallSession s;
  testing::WriteBytes(s.drive + "/autoexec.bat", "rem mine\r\n");
  EXPECT_EQ(s.Run("QyC"), 0);
  // On a case-sensitive host a second file in upper case could appear beside the old one; the
  // exact set rules that out.
  EXPECT_EQ(testing::Names(s.drive), std::set<std::string>{"autoexec.bat"});
  EXPECT_EQ(testing::ReadBytes(s.drive + "/autoexec.bat"), kAutoexecBlock + "rem mine\r\n");
}

TEST(InstallAutoexec, SymlinkStaysALinkAndItsTargetIsReplaced) {
  InstallSession s;
  // The target lives outside the drive's directory, so the test tells replacing the link from
  // replacing what it points to.
  testing::TempDir elsewhere;
  testing::WriteBytes(elsewhere / "real.bat", "rem real\r\n");
  fs::create_symlink(elsewhere / "real.bat", s.drive + "/AUTOEXEC.BAT");
  EXPECT_EQ(s.Run("QyC"), 0);
  // Renaming the new file over the link itself would leave a regular file here and the old bytes
  // in real.bat.
  EXPECT_TRUE(fs::is_symlink(s.drive + "/AUTOEXEC.BAT"));
  EXPECT_EQ(fs::read_symlink(s.drive + "/AUTOEXEC.BAT"), elsewhere / "real.bat");
  EXPECT_EQ(testing::ReadBytes(elsewhere / "real.bat"), kAutoexecBlock + "rem real\r\n");
  EXPECT_EQ(testing::Names(elsewhere.path()), std::set<std::string>{"real.bat"});
}

// Relative links are resolved from the directory of the link, through a
// chain, and however long the final name is.
TEST(InstallAutoexec, RelativeLinkChainToLongNameReplacesTheEnd) {
  InstallSession s;
  // With the usual limit of 255 bytes for a file name, 250 leave room for five more, so a
  // temporary name built by adding a longer suffix would fail.
  const std::string real(250, 'r');
  fs::create_directory(s.scratch / "sub");
  testing::WriteBytes(s.scratch / "sub/" + real, "rem real\r\n");
  // The path goes through sub back to c, the directory of drive C, where the link is read below as
  // hop. The chain is AUTOEXEC.BAT to hop to ../sub/ and the long name, the last step counted from
  // c.
  fs::create_symlink("../sub/" + real, s.scratch / "sub/../c/hop");
  fs::create_symlink("hop", s.drive + "/AUTOEXEC.BAT");
  EXPECT_EQ(s.Run("QyC"), 0);
  EXPECT_EQ(fs::read_symlink(s.drive + "/AUTOEXEC.BAT"), "hop");
  EXPECT_EQ(fs::read_symlink(s.drive + "/hop"), "../sub/" + real);
  EXPECT_EQ(testing::ReadBytes(s.scratch / "sub/" + real), kAutoexecBlock + "rem real\r\n");
  EXPECT_EQ(testing::Names(s.scratch / "sub"), std::set<std::string>{real});
}

// A newly created file would get the ids of the running process and a mode cut by its umask, so
// the old file's values have to be carried over to the replacement.
TEST(InstallAutoexec, ReplacementKeepsModeOwnerAndGroup) {
  InstallSession s;
  s.SetAutoexec("rem\r\n");
  const std::string path = s.drive + "/AUTOEXEC.BAT";
  ASSERT_EQ(chmod(path.c_str(), 02640), 0);
  // Giving a file to other ids needs privileges, so an ordinary user's run skips here instead of
  // failing.
  if (chown(path.c_str(), 1234, 5678) != 0) GTEST_SKIP() << "cannot change owner here";
  ASSERT_EQ(chmod(path.c_str(), 02640), 0);  // chown cleared the set-group-id bit
  EXPECT_EQ(s.Run("QyC"), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask removes the file type but keeps the set-group-id bit, which a mask of 0777 would
  // hide.
  EXPECT_EQ(st.st_mode & 07777, 02640u);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(s.Autoexec(), kAutoexecBlock + "rem\r\n");
}

// Dots: one after every second line read, shown as they are written.
TEST(InstallAutoexec, ProgressDots) {
  struct Case {
    int lines;
    int dots;
  };
  // The dots are the lines halved and rounded down: 3 lines give 1. With 150 lines the 14
  // characters of the text and 75 dots make 89, more than a row of 80 columns holds.
  for (Case c : {Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{10, 5}, Case{150, 75}}) {
    SCOPED_TRACE(c.lines);
    InstallSession s;
    std::string text;
    // The number makes neighbouring lines differ, so the repeat rule drops none of them.
    for (int i = 0; i < c.lines; ++i) text += "rem " + std::to_string(i) + "\r\n";
    s.SetAutoexec(text);
    ASSERT_EQ(s.Run("QyC"), 0);
    // Three frames wait for keys (Q, y, C); then the dots show as they are
    // written, a run at a time, more each time, all of them in the end.
    ASSERT_GE(s.display.frames.size(), 3u + (c.dots > 0 ? 1 : 0));
    // Starting at 0 with a strict comparison below, each further frame must add at least one dot.
    // For a single line, which gives no dot, a fourth frame would therefore fail.
    std::size_t shown = 0;
    for (std::size_t f = 3; f < s.display.frames.size(); ++f) {
      // A long row of dots goes on on the next row.
      const std::string row =
          testing::RowTrimmed(s.display.frames[f], 7) + testing::RowTrimmed(s.display.frames[f], 8);
      // This must stop the test on a mismatch: a row shorter than 14 characters would make the
      // unsigned subtraction below wrap around.
      ASSERT_EQ(row.rfind("Please wait...", 0), 0u) << row;
      const std::size_t dots = row.size() - 14;
      EXPECT_EQ(row.substr(14), std::string(dots, '.'));
      EXPECT_GT(dots, shown);
      shown = dots;
    }
    EXPECT_EQ(shown, static_cast<std::size_t>(c.dots));
  }
}

TEST(InstallAutoexec, DialogsAndLowerCaseDriveKeyEchoedAsTyped) {
  InstallSession s;
  // Two lines give exactly one dot and so one frame after the three that wait for keys.
  s.SetAutoexec("rem 1\r\nrem 2\r\n");
  ASSERT_EQ(s.Run("Qyc"), 0);
  // Fatal on a mismatch, because frames 1 and 3 are indexed below.
  ASSERT_EQ(s.display.frames.size(), 4u);
  // Waiting for the answer: the question alone on row 10, rows 1-22 else blank.
  const console::Screen& quit = s.display.frames[1];
  EXPECT_EQ(testing::RowText(quit, 10, 27, 52), "Update AUTOEXEC.BAT file? ");
  // At takes the column first and then the row, while RowText takes the row first. The question
  // starts in column 27, so column 34 is the "A" of AUTOEXEC.BAT, in light cyan, and column 47 the
  // "f" of "file", back in yellow.
  EXPECT_EQ(quit.At(27, 10).attr, 0x0E);
  EXPECT_EQ(quit.At(34, 10).attr, 0x0B);
  EXPECT_EQ(quit.At(47, 10).attr, 0x0E);
  EXPECT_EQ(testing::RowTrimmed(quit, 9), "");
  EXPECT_EQ(testing::RowText(quit, 23, 1, 16), "Current Prompt: ");
  // After the drive key and the first dot.
  const console::Screen& dot = s.display.frames[3];
  EXPECT_EQ(testing::RowTrimmed(dot, 1),
            "The drive you update your AUTOEXEC.BAT file on should be the");
  EXPECT_EQ(testing::RowTrimmed(dot, 2),
            "drive you normally use to startup, ex: A would be a floppy drive");
  EXPECT_EQ(testing::RowTrimmed(dot, 3), "or if you use a hard disk, it may be C.");
  EXPECT_EQ(testing::RowTrimmed(dot, 4), "");
  EXPECT_EQ(testing::RowTrimmed(dot, 5),
            "Please specify the drive letter to update AUTOEXEC.BAT on:c");
  EXPECT_EQ(dot.At(1, 5).attr, 0x0E);
  // The question fills columns 1 to 58, so column 59 is the typed key, still in lower case and in
  // the highlight colour.
  EXPECT_EQ(dot.At(59, 5).attr, 0x0B);
  EXPECT_EQ(testing::RowTrimmed(dot, 6), "");
  // Three dots belong to the text and the fourth, in column 15, is the progress dot.
  EXPECT_EQ(testing::RowTrimmed(dot, 7), "Please wait....");
  EXPECT_EQ(dot.At(15, 7).attr, 0x0F);
  EXPECT_EQ(s.Autoexec(), kAutoexecBlock + "rem 1\r\nrem 2\r\n");
}

// Only "y" and "Y" start the update; every other key goes straight on to
// PRMPT.BAT with nothing written after the question.
TEST(InstallAutoexec, OnlyYesStartsTheUpdate) {
  for (std::string answer : {"y", "Y"}) {
    InstallSession s;
    ASSERT_EQ(s.Run("Q" + answer + "C"), 0) << answer;
    // No file was set up, so its existence alone proves that the update ran.
    EXPECT_TRUE(Exists(s.drive + "/AUTOEXEC.BAT")) << answer;
  }
  // The last two are extended keys, which DOS delivers as a code 0 and a second byte. The length 2
  // is needed because a plain literal would end at the 0.
  const std::string others[] = {
      "n", "N", "\r", "\x1b", " ", "q", "1", std::string("\0;", 2), std::string("\0H", 2)};
  for (const std::string& answer : others) {
    // The byte is shown as a number because several of these keys cannot be printed; both extended
    // keys show as 0.
    SCOPED_TRACE("answer byte " + std::to_string(static_cast<unsigned char>(answer[0])));
    InstallSession s;
    s.SetAutoexec("rem keep\r\n");
    // The "C" is there for a drive dialog that must not open. If it did, it would take this key
    // and add a third frame.
    ASSERT_EQ(s.Run("Q" + answer + "C"), 0);
    EXPECT_EQ(s.Autoexec(), "rem keep\r\n");
    // No work file either: the answer is settled before the update touches the current directory.
    EXPECT_EQ(testing::Names(s.cwd), std::set<std::string>{"PRMPT.BAT"});
    EXPECT_EQ(s.display.frames.size(), 2u);  // no drive dialog waited for a key
    EXPECT_EQ(s.Row(19), "File written:PRMPT.BAT!");
  }
}

}  // namespace
}  // namespace vorlindex
