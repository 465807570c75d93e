// What Q on the build screen does: the quit dialog, on "y" the AUTOEXEC.BAT
// update, then the PRMPT.BAT step, which ends the program.
#pragma once

#include <string>

#include "console/console.h"
#include "dosfs/dos_files.h"
#include "install/install_summary.h"

namespace vorlindex::install {

// Fills in `summary` as it goes. Returns at the program's normal end, once
// PRMPT.BAT is written; a failure or a break unwinds past it.
void QuitAndInstall(console::Console& con, dosfs::DosFiles& files, const std::string& prompt_codes,
                    const InstallOptions& options, InstallSummary& summary);

}  // namespace vorlindex::install
