// XIT: the quit dialog, the AUTOEXEC.BAT update and the PRMPT.BAT step.
#pragma once

#include <string>

#include "console/console.h"
#include "install/dos_files.h"

namespace vorlindex::install {

[[noreturn]] void XIT(console::Console& con, DosFiles& files, const std::string& PRO);

}  // namespace vorlindex::install
