// What each mapped drive boots with, read before the screen starts: the
// start-up file the update rewrites (FreeDOS's FDAUTO.BAT, named by the
// SHELL line's /P= of FDCONFIG.SYS or CONFIG.SYS; --autoexec NAME), why, and
// whether an ANSI driver is loaded; and what the report says of it after
// the run. A drive without either file is left as it is: AUTOEXEC.BAT, and
// nothing said.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "dosfs/drives.h"
#include "dosfs/file_system.h"
#include "install/boot_config.h"
#include "install/install_summary.h"

namespace vorlindex {

struct DriveBoot {
  std::string config;  // "C:\FDCONFIG.SYS", "C:\CONFIG.SYS"; empty: none
  install::BootConfig boot;
  std::string startup;  // the file updated; empty: AUTOEXEC.BAT
  std::string why;      // why that file
  bool ansi = false;    // an ANSI driver is loaded, by the config or the start-up file
};

struct BootSetup {
  std::array<std::optional<DriveBoot>, 26> drives;  // the mapped ones
  std::string question;  // the file the quit question names; empty: AUTOEXEC.BAT
};

// `autoexec`: the --autoexec NAME given, if any.
BootSetup ReadBootSetup(dosfs::FileSystem& fs, const dosfs::Drives& drives,
                        const std::optional<std::string>& autoexec);

// Fills in the installation's start-up files and question.
void ApplyBootSetup(const BootSetup& setup, install::InstallOptions& options);

// The report's lines after a normal end (each with its line end): which
// file was updated and why, the ANSI driver missing, how to run PRMPT.BAT;
// nothing for a drive with neither file. `warnings_only` keeps the warning.
std::string BootReport(const BootSetup& setup, const install::InstallSummary& summary,
                       bool warnings_only);

}  // namespace vorlindex
