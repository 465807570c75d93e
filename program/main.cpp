// vorlindex: builds a coloured DOS prompt on an 80x25 text screen and
// installs it.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "base/version.h"
#include "console/console.h"
#include "console/terminal.h"
#include "install/dos_files.h"
#include "install/drives.h"
#include "install/file_system.h"
#include "program/command_line.h"
#include "program/program.h"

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
      std::fprintf(stderr, "vorlindex: %s (try 'vorlindex --help')\n", cl.error.c_str());
      return 2;
    case CommandLine::Action::kRun:
      break;
  }

  vorlindex::install::Drives drives;
  for (const std::string& mapping : cl.drives) {
    std::string error = drives.Add(mapping);
    if (!error.empty()) {
      std::fprintf(stderr, "vorlindex: %s (try 'vorlindex --help')\n", error.c_str());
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
    std::fprintf(stderr, "vorlindex: %s\n", error.c_str());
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
  if (!line.empty()) std::fputs(line.c_str(), stderr);
  // A screen that did not reach its reader in full is a failure, whatever
  // the run's own outcome.
  if (!shown) {
    std::fprintf(stderr, "vorlindex: %s\n", error.c_str());
    status = 1;
  }
  return status;
}
