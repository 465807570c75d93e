// The update of a DOSBox configuration: the whole file read, rewritten with
// the prompt block in its [autoexec] section (install/dosbox_conf.h), and
// replaced as AUTOEXEC.BAT is: its lock taken first, the new content through
// vor-temp.tmp and read back, the old file kept as NAME.bak with --backup.
#pragma once

#include <string>

#include "console/console.h"
#include "dosfs/dos_files.h"
#include "install/install_summary.h"

namespace vorlindex::install {

// The backup of a configuration beside it.
inline std::string DosboxBackupName(const std::string& conf) {
  return conf + ".bak";
}

// A failure ends the program through the I/O check; a section that would
// grow past what DOSBox holds is refused (error 203) before anything is
// written.
void UpdateDosboxConf(console::Console& con, dosfs::DosFiles& files, const InstallOptions& options,
                      const std::string& prompt_codes, InstallSummary& summary);

}  // namespace vorlindex::install
