// vorlindex: builds a coloured DOS prompt on an 80x25 text screen and
// installs it.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/printable.h"
#include "base/version.h"
#include "console/console.h"
#include "console/terminal.h"
#include "install/dos_files.h"
#include "install/drives.h"
#include "install/file_system.h"
#include "program/command_line.h"
#include "program/program.h"

namespace {

// One line on stderr. What it quotes from outside (an argument, a path) may
// hold bytes a terminal would act on: they are shown escaped.
void Complain(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  std::string shown = vorlindex::Printable(line);
  shown += '\n';
  std::fputs(shown.c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  using vorlindex::CommandLine;
  CommandLine cl = vorlindex::ParseCommandLine(argc, argv);
  switch (cl.action) {
    case CommandLine::Action::kShowHelp:
      std::fputs(vorlindex::kHelpText, stdout);
      return 0;
    case CommandLine::Action::kShowVersion:
      std::printf("vorlindex %.*s\n", static_cast<int>(vorlindex::kVersion.size()),
                  vorlindex::kVersion.data());
      return 0;
    case CommandLine::Action::kUsageError:
      Complain("vorlindex: " + cl.error + " (try 'vorlindex --help')");
      return 2;
    case CommandLine::Action::kRun:
      break;
  }

  vorlindex::install::Drives drives;
  for (const std::string& mapping : cl.drives) {
    std::string error = drives.Add(mapping);
    if (!error.empty()) {
      Complain("vorlindex: " + error + " (try 'vorlindex --help')");
      return 2;
    }
  }

  // A file-size limit shows up as a short write (error 101), not as a kill
  // that would leave a half-written file behind.
  std::signal(SIGXFSZ, SIG_IGN);

  std::string error;
  std::unique_ptr<vorlindex::console::Terminal> terminal =
      vorlindex::console::Terminal::Open(&error);
  if (!terminal) {
    Complain("vorlindex: " + error);
    return 1;
  }
  vorlindex::console::Screen screen;
  vorlindex::console::Console con(screen, *terminal, *terminal);
  vorlindex::install::HostFileSystem disk;
  vorlindex::install::DosFiles files(disk, drives, ".");
  vorlindex::Program program(con, files);
  int status = program.Run();
  bool shown = terminal->Close(screen, &error);
  // With the terminal itself again: what ended the run, and what to do.
  std::string line = program.ErrorLine();
  if (!line.empty()) Complain(line);
  // A screen that did not reach its reader in full is a failure, whatever
  // the run's own outcome.
  if (!shown) {
    Complain("vorlindex: " + error);
    status = 1;
  }
  return status;
}
