#include "program/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vorlindex {
namespace {

CommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "vorlindex");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, Actions) {
  using A = CommandLine::Action;
  EXPECT_EQ(Parse({}).action, A::kRun);
  EXPECT_EQ(Parse({"--help"}).action, A::kShowHelp);
  EXPECT_EQ(Parse({"--version"}).action, A::kShowVersion);
  EXPECT_EQ(Parse({"--drive", "c=/x", "--help"}).action, A::kShowHelp);
  for (auto args : std::vector<std::vector<const char*>>{
           {"--bogus"}, {"stray"}, {"-x"}, {"--drive"}, {"--drive", "c=/x", "extra"}}) {
    CommandLine cl = Parse(args);
    EXPECT_EQ(cl.action, A::kUsageError) << args[0];
    EXPECT_FALSE(cl.error.empty());
    EXPECT_EQ(cl.error.find('\n'), std::string::npos);
  }
}

// "--" ends the options; the program takes no operands, so anything after
// it is an unexpected argument, even when it looks like an option.
TEST(CommandLine, DoubleDashEndsTheOptions) {
  using A = CommandLine::Action;
  CommandLine plain = Parse({"--drive", "c=/x", "--"});
  EXPECT_EQ(plain.action, A::kRun);
  EXPECT_EQ(plain.drives, std::vector<std::string>{"c=/x"});
  for (auto args : std::vector<std::vector<const char*>>{
           {"--", "--help"}, {"--", "--drive", "c=/x"}, {"--", "stray"}, {"--", "--"}}) {
    CommandLine cl = Parse(args);
    EXPECT_EQ(cl.action, A::kUsageError) << args[1];
    EXPECT_EQ(cl.error, "unexpected argument '" + std::string(args[1]) + "'");
  }
}

TEST(CommandLine, GlyphSetOneOrTheOther) {
  using console::cp437::GlyphSet;
  EXPECT_EQ(Parse({}).glyphs, std::nullopt);
  EXPECT_EQ(Parse({"--ascii"}).glyphs, GlyphSet::kAscii);
  EXPECT_EQ(Parse({"--utf8"}).glyphs, GlyphSet::kUtf8);
  EXPECT_EQ(Parse({"--utf8", "--drive", "c=/x", "--utf8"}).glyphs, GlyphSet::kUtf8);
  // They exclude each other, in either order and with anything between.
  for (auto args : std::vector<std::vector<const char*>>{
           {"--ascii", "--utf8"}, {"--utf8", "--drive", "c=/x", "--ascii"}}) {
    CommandLine cl = Parse(args);
    EXPECT_EQ(cl.action, CommandLine::Action::kUsageError) << args[0];
    EXPECT_EQ(cl.error, "--ascii and --utf8 exclude each other");
  }
  EXPECT_EQ(Parse({"--ascii=yes"}).action, CommandLine::Action::kUsageError);
}

TEST(CommandLine, DosTargetInBothSpellings) {
  using compose::DosTarget;
  EXPECT_EQ(Parse({}).dos, compose::kDefaultDosTarget);
  EXPECT_EQ(Parse({"--dos", "2", "--preview"}).dos, DosTarget::kMsDos2);
  EXPECT_EQ(Parse({"--dos=6", "--history"}).dos, DosTarget::kMsDos6);
  EXPECT_EQ(Parse({"--dos", "freedos", "--preview"}).dos, DosTarget::kFreeDos);
  EXPECT_EQ(Parse({"--dos=dosbox-x", "--preview"}).dos, DosTarget::kDosboxX);
  EXPECT_EQ(Parse({"--dos", "dosbox", "--preview"}).dos, DosTarget::kDosbox);
  for (auto args : std::vector<std::vector<const char*>>{{"--dos"}, {"--dos", "3"}, {"--dos="}}) {
    CommandLine cl = Parse(args);
    EXPECT_EQ(cl.action, CommandLine::Action::kUsageError) << args.back();
    EXPECT_TRUE(cl.error.starts_with("option '--dos' ")) << cl.error;
  }
}

TEST(CommandLine, DosboxAndAutoexecOptions) {
  using install::dosbox::Flavour;
  CommandLine cl = Parse({"--dosbox"});
  EXPECT_EQ(cl.dosbox, "");
  EXPECT_EQ(Parse({"--dosbox", "my.conf", "--quiet"}).dosbox, "my.conf");
  EXPECT_EQ(Parse({"--dosbox=my.conf"}).dosbox, "my.conf");
  EXPECT_EQ(Parse({"--dosbox", "--quiet"}).dosbox, "");  // an option is no file
  // Either DOSBox option alone stands for --dosbox.
  cl = Parse({"--dosbox-shell", "D:\\COMMAND.COM"});
  EXPECT_EQ(cl.dosbox, "");
  EXPECT_EQ(cl.dosbox_shell, "D:\\COMMAND.COM");
  cl = Parse({"--dosbox-flavour=Staging"});
  EXPECT_EQ(cl.dosbox_flavour, Flavour::kStaging);
  EXPECT_EQ(cl.dosbox, "");
  EXPECT_EQ(Parse({"--autoexec", "fdauto.bat"}).autoexec, "fdauto.bat");
  EXPECT_EQ(Parse({"--preview", "--dosbox"}).action, CommandLine::Action::kPreview);
  for (auto args : std::vector<std::vector<const char*>>{{"--dosbox-flavour", "0.75"},
                                                         {"--dosbox-flavour"},
                                                         {"--dosbox-shell"},
                                                         {"--dosbox="},
                                                         {"--autoexec"},
                                                         {"--autoexec="},
                                                         {"--dosbox", "--history"},
                                                         {"--autoexec=A.BAT", "--history"},
                                                         {"--preview", "--dosbox-shell=C:\\X"},
                                                         {"--preview", "--autoexec=A.BAT"}}) {
    cl = Parse(args);
    EXPECT_EQ(cl.action, CommandLine::Action::kUsageError) << args.front() << " " << args.back();
  }
}

TEST(CommandLine, DrivesInOrderInBothSpellings) {
  CommandLine cl = Parse({"--drive", "C=/a", "--drive=d=/b c"});
  EXPECT_EQ(cl.action, CommandLine::Action::kRun);
  EXPECT_EQ(cl.drives, (std::vector<std::string>{"C=/a", "d=/b c"}));
  EXPECT_NE(std::string(kHelpText).find("--drive X=DIR"), std::string::npos);
}

TEST(CommandLine, PreviewFromBackupAndQuiet) {
  using A = CommandLine::Action;
  CommandLine cl = Parse({"--preview"});
  EXPECT_EQ(cl.action, A::kPreview);
  EXPECT_EQ(cl.preview_file, "PRMPT.BAT");
  // The file is optional: an option after --preview is no file.
  cl = Parse({"--preview", "--drive", "C=/x"});
  EXPECT_EQ(cl.action, A::kPreview);
  EXPECT_EQ(cl.preview_file, "PRMPT.BAT");
  EXPECT_EQ(cl.drives, std::vector<std::string>{"C=/x"});
  EXPECT_EQ(Parse({"--drive", "C=/x", "--preview", "C:"}).preview_file, "C:");
  EXPECT_EQ(Parse({"--preview=a b.bat"}).preview_file, "a b.bat");

  cl = Parse({"--from", "PRMPT.BAT", "--backup", "--quiet"});
  EXPECT_EQ(cl.action, A::kRun);
  EXPECT_EQ(cl.from, "PRMPT.BAT");
  EXPECT_TRUE(cl.backup);
  EXPECT_TRUE(cl.quiet);
  cl = Parse({"--from=C:"});
  EXPECT_EQ(cl.from, "C:");
  EXPECT_FALSE(cl.backup);
  EXPECT_FALSE(cl.quiet);
  EXPECT_FALSE(Parse({}).from.has_value());

  for (auto args : std::vector<std::vector<const char*>>{{"--from"},
                                                         {"--preview", "--from", "x"},
                                                         {"--backup", "--preview"},
                                                         {"--preview", "a", "b"}}) {
    cl = Parse(args);
    EXPECT_EQ(cl.action, A::kUsageError) << args[0] << " " << args.size();
    EXPECT_EQ(cl.error.find('\n'), std::string::npos);
  }
  for (const char* option : {"--preview [FILE]", "--from FILE", "--backup", "--quiet"})
    EXPECT_NE(std::string(kHelpText).find(option), std::string::npos) << option;
}

TEST(CommandLine, HistoryResumeAndNoHistory) {
  using A = CommandLine::Action;
  EXPECT_EQ(Parse({"--history"}).action, A::kListHistory);
  EXPECT_EQ(Parse({}).resume, std::nullopt);
  EXPECT_FALSE(Parse({}).no_history);
  struct Case {
    std::vector<const char*> args;
    std::optional<int> resume;
  };
  const Case cases[] = {
      {{"--resume"}, 1},
      {{"--resume", "3"}, 3},
      {{"--resume=12"}, 12},
      {{"--resume", "--quiet"}, 1},  // no number: the next argument is an option
      {{"--resume", "20"}, 20},      // the oldest entry the history can hold
  };
  for (const Case& c : cases) {
    CommandLine cl = Parse(c.args);
    EXPECT_EQ(cl.action, A::kRun) << c.args.back() << ": " << cl.error;
    EXPECT_EQ(cl.resume, c.resume) << c.args.back();
  }
  EXPECT_TRUE(Parse({"--no-history", "--resume"}).no_history);
  for (auto args : std::vector<std::vector<const char*>>{{"--resume", "0"},
                                                         {"--resume=x"},
                                                         {"--resume="},
                                                         {"--resume", "2x"},
                                                         {"--resume", "21"},  // beyond any
                                                         {"--resume", "99999999999"},
                                                         {"--history", "--edit"},
                                                         {"--history", "--backup"},
                                                         {"--resume", "--from", "x"},
                                                         {"--history", "--resume"},
                                                         {"--preview", "--resume"},
                                                         {"--resume", "stray", "x"}}) {
    CommandLine cl = Parse(args);
    EXPECT_EQ(cl.action, A::kUsageError) << args[0] << " " << args.size();
  }
  // Said as given, whatever its size.
  EXPECT_NE(Parse({"--resume", "99999999999"}).error.find("'99999999999'"), std::string::npos);
  // What changes nothing of a listing is no error.
  for (const char* other : {"--quiet", "--no-history", "--ascii"})
    EXPECT_EQ(Parse({"--history", other}).action, A::kListHistory) << other;
}

}  // namespace
}  // namespace vorlindex
