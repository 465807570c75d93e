#include "program/boot_setup.h"

#include "base/ascii.h"
#include "dosfs/dos_files.h"
#include "dosfs/text_file.h"

namespace vorlindex {

namespace {

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> ReadWhole(dosfs::DosFiles& files, const std::string& dos_name) {
  dosfs::TextFile f;
  files.Assign(f, dos_name);
  files.Reset(f);
  std::string text;
  files.ReadAll(f, text);
  const bool read = files.TakeIoResult() == 0 && !f.refused();
  files.Close(f);
  files.TakeIoResult();
  if (!read) return std::nullopt;
  return text;
}

std::string BaseName(const std::string& dos_path) {
  return dos_path.substr(dos_path.rfind('\\') + 1);
}

}  // namespace

BootSetup ReadBootSetup(dosfs::FileSystem& fs, const dosfs::Drives& drives,
                        const std::optional<std::string>& autoexec) {
  BootSetup setup;
  dosfs::DosFiles files(fs, drives);
  std::string names;  // the distinct names the drives update, for the question
  bool all_default = true;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!drives.Root(letter)) continue;
    DriveBoot d;
    const std::string root = std::string(1, letter) + ":\\";
    std::optional<std::string> text;
    for (std::string_view name : {install::kFreeDosConfig, install::kDosConfig}) {
      // FreeDOS reads FDCONFIG.SYS where there is one, CONFIG.SYS only
      // where there is not.
      if ((text = ReadWhole(files, root + std::string(name)))) {
        d.config = root + std::string(name);
        break;
      }
    }
    if (text) {
      d.boot = install::ReadBootConfig(*text);
      d.ansi = d.boot.ansi;
    }
    if (autoexec) {
      d.startup = install::StartupPath(letter, *autoexec);
      d.why = "named with --autoexec";
    } else if (!d.boot.startup.empty()) {
      d.startup = install::StartupPath(letter, d.boot.startup);
      d.why = d.config + " line " + std::to_string(d.boot.shell_line) +
              " starts the shell with /P=" + d.boot.startup +
              ", which it runs at start instead of AUTOEXEC.BAT";
    }
    if (!d.startup.empty()) {
      all_default = false;
      // A driver the start-up file loads counts too (FreeDOS: DEVLOAD NANSI.SYS).
      if (std::optional<std::string> start = ReadWhole(files, d.startup)) {
        std::size_t at = 0;
        while (!d.ansi && at < start->size()) {
          std::size_t end = start->find('\n', at);
          if (end == std::string::npos) end = start->size();
          d.ansi = install::LoadsAnsi(std::string_view(*start).substr(at, end - at));
          at = end + 1;
        }
      }
    }
    const std::string name = d.startup.empty() ? "AUTOEXEC.BAT" : BaseName(d.startup);
    if (("/" + names + "/").find("/" + name + "/") == std::string::npos)
      names += (names.empty() ? "" : "/") + name;
    setup.drives[letter - 'A'] = std::move(d);
  }
  if (!all_default)
    setup.question = autoexec && autoexec->size() > 1 && (*autoexec)[1] == ':'
                         ? install::StartupPath('C', *autoexec)
                         : names;
  return setup;
}

void ApplyBootSetup(const BootSetup& setup, install::InstallOptions& options) {
  for (std::size_t i = 0; i < setup.drives.size(); ++i)
    if (setup.drives[i]) options.startup_files[i] = setup.drives[i]->startup;
  options.startup_question = setup.question;
}

std::string BootReport(const BootSetup& setup, const install::InstallSummary& summary,
                       bool warnings_only) {
  if (!summary.autoexec_updated || !ascii::IsLetter(summary.drive)) return {};
  const std::optional<DriveBoot>& d = setup.drives[ascii::LetterIndex(summary.drive)];
  if (!d || d->config.empty()) {
    if (!d || d->startup.empty() || warnings_only) return {};
    return d->startup + " was updated (" + d->why + ")\n";
  }
  std::string out;
  if (!warnings_only) {
    if (!d->startup.empty()) out += d->startup + " was updated: " + d->why + "\n";
    out += "PRMPT.BAT: run it at the DOS prompt, or from " +
           (d->startup.empty() ? std::string(1, summary.drive) + ":\\AUTOEXEC.BAT" : d->startup) +
           " as \"CALL PRMPT.BAT\" (without CALL, the lines after it never run)\n";
  }
  if (!d->ansi)
    out += "Warning: " + d->config +
           " loads no ANSI driver: the colours and the clear-screen code will show as text; add "
           "the line " +
           install::AnsiLine(BaseName(d->config), d->boot) + " to it\n";
  return out;
}

}  // namespace vorlindex
