// vorlindex: builds a coloured DOS prompt on an 80x25 text screen and
// installs it.
#include <cstdio>
#include <string>

#include "compose/command_line.h"

int main(int argc, char** argv) {
  using vorlindex::CommandLine;
  CommandLine cl = vorlindex::ParseCommandLine(argc, argv);
  switch (cl.action) {
    case CommandLine::Action::kHelp:
      std::fputs(vorlindex::kHelpText, stdout);
      return 0;
    case CommandLine::Action::kVersion:
      std::puts("vorlindex " VORLINDEX_VERSION);
      return 0;
    case CommandLine::Action::kUsageError:
      std::fprintf(stderr, "vorlindex: %s (try 'vorlindex --help')\n", cl.error.c_str());
      return 2;
    case CommandLine::Action::kRun:
      break;
  }

  // The terminal backend and the drives are wired in once they land.
  return 0;
}
