// vorlindex: builds a coloured DOS prompt on an 80x25 text screen and
// installs it.
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/printable.h"
#include "base/upper_case.h"
#include "base/version.h"
#include "compose/presets.h"
#include "console/console.h"
#include "console/terminal.h"
#include "dosfs/dos_files.h"
#include "dosfs/drives.h"
#include "dosfs/file_system.h"
#include "fatimage/fat_file_system.h"
#include "fatimage/image_drives.h"
#include "history/prompt_history.h"
#include "program/boot_setup.h"
#include "program/command_line.h"
#include "program/defaults.h"
#include "program/dosbox_setup.h"
#include "program/error_messages.h"
#include "program/program.h"
#include "program/prompt_source.h"
#include "program/report.h"
#include "program/report_context.h"
#include "program/run_history.h"

namespace {

// One line on stderr. What it quotes from outside (an argument, a path) may
// hold bytes a terminal would act on: they are shown escaped.
void Complain(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  std::string shown = vorlindex::Printable(line);
  shown += '\n';
  std::fputs(shown.c_str(), stderr);
}

// The history as it stands, for --history and --resume, read through
// `file` (made here); nothing, with a line on stderr, when it cannot be
// read.
std::optional<std::vector<vorlindex::history::HistoryEntry>> ReadHistory(
    const std::optional<std::string>& state_dir, const std::string& state_base,
    vorlindex::dosfs::FileSystem& disk, std::optional<vorlindex::history::HistoryFile>& file) {
  if (!state_dir) {
    Complain("vorlindex: no history: neither XDG_STATE_HOME nor HOME is set");
    return std::nullopt;
  }
  file.emplace(disk, *state_dir, std::to_string(getpid()), state_base);
  std::vector<vorlindex::history::HistoryEntry> entries;
  std::string problem;
  if (!file->Load(&entries, &problem)) {
    Complain("vorlindex: " + problem);
    return std::nullopt;
  }
  return entries;
}

// Whether standard error is the terminal that standard output is.
bool StderrOnTheScreen() {
  struct stat out {
  }, err{};
  return isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1 &&
         fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
         out.st_rdev == err.st_rdev;
}

// Unique to this run: the moment it started and its process.
std::string RunId() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::string nanos = std::to_string(ts.tv_nsec);
  return std::to_string(ts.tv_sec) + "." + std::string(9 - nanos.size(), '0') + nanos + "-" +
         std::to_string(getpid());
}

// Where DOSBox looks for its configuration, started here.
vorlindex::DosboxPlaces PlacesHere() {
  vorlindex::DosboxPlaces places;
  std::error_code ec;
  places.current_dir = std::filesystem::current_path(ec).string();
  if (ec) places.current_dir = ".";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') places.home = home;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
    places.config_home = config;
  return places;
}

}  // namespace

int main(int argc, char** argv) {
  // The terminal's character set is the locale's: how glyphs are sent and
  // typed characters read.
  std::setlocale(LC_CTYPE, "");
  using vorlindex::CommandLine;
  // The options every run starts with, unless the command line says not.
  std::vector<std::string> words;
  if (!vorlindex::NoConfigGiven(argc, argv)) {
    const vorlindex::Defaults defaults = vorlindex::ReadDefaults(
        vorlindex::ConfigFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
        std::getenv("VORLINDEX_OPTIONS"));
    for (const std::string& warning : defaults.warnings) Complain(warning);
    words = vorlindex::MergedArguments(defaults, argc, argv);
  } else {
    words.assign(argv, argv + argc);
  }
  std::vector<const char*> merged;
  for (const std::string& w : words) merged.push_back(w.c_str());
  CommandLine cl = vorlindex::ParseCommandLine(static_cast<int>(merged.size()), merged.data());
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
    case CommandLine::Action::kListHistory:
      break;
  }
  const std::optional<std::string> state_dir =
      vorlindex::StateDirectory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  const std::string state_base =
      vorlindex::StateBase(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")).value_or("");
  vorlindex::dosfs::HostFileSystem disk;
  // The drives' files: the host's, and those of the disk images mapped.
  vorlindex::fatimage::ImageFileSystem drive_disk(disk);

  vorlindex::dosfs::Drives drives;
  for (const std::string& mapping : cl.drives) {
    std::string error = vorlindex::fatimage::AddDrive(mapping, drives, drive_disk);
    if (!error.empty()) {
      Complain("vorlindex: " + error + " (try 'vorlindex --help')");
      return 2;
    }
  }

  // --dosbox: the configuration found and read, its drives mapped (where
  // --drive has not), before anything else.
  std::optional<vorlindex::DosboxSetup> dosbox;
  if (cl.dosbox && cl.action == CommandLine::Action::kRun) {
    const vorlindex::DosboxPlaces places = PlacesHere();
    vorlindex::DosboxOptions dosbox_options;
    if (!cl.dosbox->empty()) dosbox_options.conf = *cl.dosbox;
    dosbox_options.flavour = cl.dosbox_flavour;
    dosbox_options.shell = cl.dosbox_shell;
    dosbox_options.map_image = [&](const std::string& mapping) {
      return vorlindex::fatimage::AddDrive(mapping, drives, drive_disk);
    };
    dosbox = vorlindex::SetUpDosbox(disk, dosbox_options, places, drives);
    if (!dosbox->problem.empty()) {
      Complain("vorlindex: " + dosbox->problem);
      return 1;
    }
    // The prompt goes to DOSBox: shown and judged as its flavour shows it.
    if (!cl.dos_named) cl.dos = vorlindex::TargetOf(dosbox->target.flavour);
  }

  // Glyphs as the screen sends them, for the screen and for what is said of
  // the prompt.
  const std::string codeset = nl_langinfo(CODESET);
  const vorlindex::console::cp437::GlyphSet glyphs =
      cl.glyphs ? *cl.glyphs : vorlindex::console::cp437::GlyphSet::ForCodeset(codeset.c_str());

  // The history file of the run: read at start-up with --resume, and kept
  // in after every item.
  std::optional<vorlindex::history::HistoryFile> history_file;
  if (cl.action == CommandLine::Action::kListHistory) {
    auto entries = ReadHistory(state_dir, state_base, disk, history_file);
    if (!entries) return 1;
    if (entries->empty()) {
      std::printf("The history holds no prompt yet.\n");
      return 0;
    }
    const std::string listing = vorlindex::HistoryListing(
        *entries, vorlindex::RenderContextFor(STDOUT_FILENO, glyphs, cl.dos),
        vorlindex::LocalTimeText);
    std::fputs(listing.c_str(), stdout);
    return 0;
  }

  if (cl.action == CommandLine::Action::kPreview) {
    // A DOSBox configuration: named, or the one DOSBox would load.
    const bool conf_named =
        cl.preview_file.size() > 5 && vorlindex::Upper(cl.preview_file).ends_with(".CONF");
    if (cl.dosbox || conf_named) {
      const vorlindex::DosboxPlaces places = PlacesHere();
      std::optional<std::string> named;
      if (conf_named) named = cl.preview_file;
      if (cl.dosbox && !cl.dosbox->empty()) named = *cl.dosbox;
      const vorlindex::ConfChoice choice = vorlindex::ChooseDosboxConf(disk, named, places);
      if (choice.path.empty()) {
        Complain(
            "vorlindex: --preview --dosbox: no DOSBox configuration found (--dosbox FILE "
            "names one)");
        return 1;
      }
      const vorlindex::ConfPreview preview =
          vorlindex::PreviewDosboxConf(disk, choice.path, cl.dosbox_flavour, cl.dos_named,
                                       vorlindex::RenderContextFor(STDOUT_FILENO, glyphs, cl.dos));
      std::fputs(preview.text.c_str(), stdout);
      if (!preview.problem.empty()) {
        Complain("vorlindex: " + preview.problem);
        return 1;
      }
      return 0;
    }
    vorlindex::PromptSource source =
        vorlindex::ReadPromptSource(cl.preview_file, drives, drive_disk, cl.dos);
    if (std::string problem = source.Problem(); !problem.empty()) {
      Complain("vorlindex: " + problem);
      return 1;
    }
    vorlindex::compose::RenderContext context =
        vorlindex::RenderContextFor(STDOUT_FILENO, glyphs, cl.dos);
    context.drive = source.drive;
    std::fputs(vorlindex::PreviewReport(source.shown, source.lines, context, &source.run).c_str(),
               stdout);
    return 0;
  }

  // The prompt to start from is read before the screen is touched.
  std::string start_value;
  std::optional<std::string> resumed_prompt;                   // the history entry's, with --resume
  std::vector<vorlindex::history::HistoryEntry> history_read;  // with --resume
  std::string from_note;                                       // told after the run
  if (cl.from) {
    vorlindex::PromptSource source =
        vorlindex::ReadPromptSource(*cl.from, drives, drive_disk, cl.dos);
    if (std::string problem = source.Problem(); !problem.empty()) {
      Complain("vorlindex: --from " + problem);
      return 1;
    }
    vorlindex::StartPoint start = vorlindex::StartPointOf(source);
    if (!start.problem.empty()) {
      Complain("vorlindex: --from " + start.problem);
      return 1;
    }
    start_value = std::move(start.value);
    from_note = std::move(start.note);
  } else if (cl.resume) {
    auto entries = ReadHistory(state_dir, state_base, disk, history_file);
    if (!entries) return 1;
    if (static_cast<std::size_t>(*cl.resume) > entries->size()) {
      Complain("vorlindex: --resume " + std::to_string(*cl.resume) + ": the history holds " +
               (entries->empty() ? std::string("no prompt")
                                 : std::to_string(entries->size()) +
                                       (entries->size() == 1 ? " prompt" : " prompts")) +
               " (vorlindex --history lists them)");
      return 1;
    }
    vorlindex::StartPoint start = vorlindex::StartPointOf(
        (*entries)[*cl.resume - 1].prompt, "history entry " + std::to_string(*cl.resume));
    if (!start.problem.empty()) {
      Complain("vorlindex: --resume " + start.problem);
      return 1;
    }
    resumed_prompt = (*entries)[*cl.resume - 1].prompt;
    history_read = std::move(*entries);
    start_value = std::move(start.value);
  }

  // An image that an emulator has open is not to be written: said before
  // the screen is touched, where the run could write it.
  if (std::vector<std::string> in_use = drive_disk.ImagesInUse(); !in_use.empty()) {
    for (const std::string& line : in_use) Complain("vorlindex: " + line);
    return 1;
  }

  // A file-size limit shows up as a short write (error 101), not as a kill
  // that would leave a half-written file behind.
  std::signal(SIGXFSZ, SIG_IGN);

  vorlindex::console::TerminalSetup setup;
  setup.codeset = codeset;
  setup.glyphs = glyphs;
  setup.ctrl_arrows = cl.edit;  // they move items
  std::string error;
  std::unique_ptr<vorlindex::console::Terminal> terminal =
      vorlindex::console::Terminal::Open(&error, setup);
  if (!terminal) {
    Complain("vorlindex: " + error);
    return 1;
  }
  // What each drive boots with: the start-up file the update rewrites
  // (read once a break is a break).
  const vorlindex::BootSetup boot = vorlindex::ReadBootSetup(disk, drives, cl.autoexec);
  vorlindex::console::Screen screen;
  vorlindex::console::Console con(screen, *terminal, *terminal);
  vorlindex::dosfs::DosFiles files(drive_disk, drives, ".");
  vorlindex::install::InstallOptions options;
  options.backup = cl.backup;
  options.edit = cl.edit;
  if (dosbox) options.dosbox = dosbox->target;
  vorlindex::ApplyBootSetup(boot, options);
  options.target = cl.dos;
  vorlindex::Program program(con, files, options);
  if (cl.from || cl.resume) program.StartFrom(start_value);
  if (cl.preset) program.StartFrom(vorlindex::compose::PresetNamed(*cl.preset)->codes);
  // The history: kept after every item, however the run ends, and never in
  // the way of the run.
  std::optional<vorlindex::RunHistory> history;
  std::string history_problem;
  if (!cl.no_history && state_dir) {
    const bool read = history_file.has_value();
    if (!read) history_file.emplace(disk, *state_dir, std::to_string(getpid()), state_base);
    history.emplace(*history_file, RunId(),
                    [] { return static_cast<int64_t>(std::time(nullptr)); });
    if (read) history->Read(history_read);  // not read again unless another run writes
    if (resumed_prompt) history->ResumedFrom(*resumed_prompt);
    program.KeepHistory(&*history);
  } else if (!cl.no_history) {
    history_problem = "there is no state directory: neither XDG_STATE_HOME nor HOME is set";
  }
  int status = program.Run();
  // Where standard error does not show on the screen, the screen's last
  // line says that the prompt can be had again.
  const std::string last_line =
      program.PromptKeptAfterFailure() && !StderrOnTheScreen() ? vorlindex::ResumeNote() : "";
  bool shown = terminal->Close(screen, &error, last_line);
  // The screen is the user's again; what the history still has to write
  // (the run's outcome) is waited for only now.
  if (history) {
    history->Finish();
    history_problem = history->problem();
  }
  // With the terminal itself again: what the file layer had to make do
  // without, what ended the run, and what to do.
  for (const std::string& notice : files.notices()) Complain("vorlindex: " + notice);
  for (const std::string& problem : drive_disk.problems()) Complain("vorlindex: " + problem);
  std::string line = program.ErrorLine();
  if (!line.empty()) Complain(line);
  if (!cl.quiet && !from_note.empty()) Complain("vorlindex: --from " + from_note);
  // After the normal end: the files written, the new prompt and its warnings
  // (with --quiet the warnings alone).
  if (program.summary().finished) {
    const std::string report = vorlindex::RunReport(
        program.summary(), program.builder().prompt_codes(), program.builder().typed_texts(),
        vorlindex::RenderContextFor(STDERR_FILENO, glyphs, cl.dos),
        cl.quiet ? vorlindex::ReportParts::kWarningsOnly : vorlindex::ReportParts::kAll);
    std::fputs(report.c_str(), stderr);
    std::fputs(vorlindex::BootReport(boot, program.summary(), cl.quiet).c_str(), stderr);
    if (dosbox && !cl.quiet)
      std::fputs(vorlindex::DosboxReport(*dosbox, program.summary()).c_str(), stderr);
  }
  // A screen that did not reach its reader in full is a failure, whatever
  // the run's own outcome.
  if (!cl.quiet && !history_problem.empty())
    Complain(vorlindex::HistoryWarning(history_problem, history && history->prompt_kept()));
  if (!shown) {
    Complain("vorlindex: " + error);
    status = 1;
  }
  return status;
}
