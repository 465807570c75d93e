// vorlindex: builds a coloured DOS prompt on an 80x25 text screen and
// installs it.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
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
#include "program/prompt_source.h"
#include "program/report.h"
#include "program/report_context.h"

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
  // The terminal's character set is the locale's: how glyphs are sent and
  // typed characters read.
  std::setlocale(LC_CTYPE, "");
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
    case CommandLine::Action::kPreview:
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

  // Glyphs as the screen sends them, for the screen and for what is said of
  // the prompt.
  const std::string codeset = nl_langinfo(CODESET);
  const vorlindex::console::cp437::GlyphSet glyphs =
      cl.glyphs ? *cl.glyphs : vorlindex::console::cp437::GlyphSet::ForCodeset(codeset.c_str());

  if (cl.action == CommandLine::Action::kPreview) {
    vorlindex::PromptSource source = vorlindex::ReadPromptSource(cl.preview_file, drives);
    if (std::string problem = source.Problem(); !problem.empty()) {
      Complain("vorlindex: " + problem);
      return 1;
    }
    vorlindex::prompt::RenderContext context = vorlindex::RenderContextFor(STDOUT_FILENO, glyphs);
    context.drive = source.drive;
    std::fputs(vorlindex::PreviewReport(source.shown, source.lines, context).c_str(), stdout);
    return 0;
  }

  // The prompt to start from is read before the screen is touched.
  std::string start_value;
  if (cl.from) {
    vorlindex::PromptSource source = vorlindex::ReadPromptSource(*cl.from, drives);
    if (std::string problem = source.Problem(); !problem.empty()) {
      Complain("vorlindex: --from " + problem);
      return 1;
    }
    start_value = *vorlindex::install::PromptSetBy(source.lines.back().text);
  }

  // A file-size limit shows up as a short write (error 101), not as a kill
  // that would leave a half-written file behind.
  std::signal(SIGXFSZ, SIG_IGN);

  vorlindex::console::TerminalSetup setup;
  setup.codeset = codeset;
  setup.glyphs = glyphs;
  std::string error;
  std::unique_ptr<vorlindex::console::Terminal> terminal =
      vorlindex::console::Terminal::Open(&error, setup);
  if (!terminal) {
    Complain("vorlindex: " + error);
    return 1;
  }
  vorlindex::console::Screen screen;
  vorlindex::console::Console con(screen, *terminal, *terminal);
  vorlindex::install::HostFileSystem disk;
  vorlindex::install::DosFiles files(disk, drives, ".");
  vorlindex::Program program(con, files, {.backup = cl.backup, .edit = cl.edit});
  if (cl.from) program.StartFrom(start_value);
  int status = program.Run();
  bool shown = terminal->Close(screen, &error);
  // With the terminal itself again: what ended the run, and what to do.
  std::string line = program.ErrorLine();
  if (!line.empty()) Complain(line);
  // After the normal end: the files written, the new prompt and its warnings
  // (with --quiet the warnings alone).
  if (program.summary().finished) {
    const std::string report = vorlindex::RunReport(
        program.summary(), program.builder().prompt_codes(), program.builder().typed_texts(),
        vorlindex::RenderContextFor(STDERR_FILENO, glyphs),
        cl.quiet ? vorlindex::ReportParts::kWarningsOnly : vorlindex::ReportParts::kAll);
    std::fputs(report.c_str(), stderr);
  }
  // A screen that did not reach its reader in full is a failure, whatever
  // the run's own outcome.
  if (!shown) {
    Complain("vorlindex: " + error);
    status = 1;
  }
  return status;
}
