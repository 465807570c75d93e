// What a DOS drive boots with, read from its CONFIG.SYS: FreeDOS reads
// FDCONFIG.SYS instead where there is one, and its SHELL line names the
// start-up file with /P= ("SHELL=C:\FREEDOS\BIN\COMMAND.COM C:\FREEDOS\BIN
// /E:1024 /P=C:\FDAUTO.BAT"), which then runs instead of AUTOEXEC.BAT; and
// whether any line loads an ANSI driver (ANSI.SYS, NANSI.SYS, ...), without
// which colour codes show as text. Nothing here touches a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlindex::install {

inline constexpr std::string_view kFreeDosConfig = "FDCONFIG.SYS";
inline constexpr std::string_view kDosConfig = "CONFIG.SYS";

struct BootConfig {
  // The last SHELL line (the one DOS uses), by number from 1; 0 for none.
  long shell_line = 0;
  // What its /P= names, as written ("C:\FDAUTO.BAT"); empty without /P=.
  std::string startup;
  // The directory of the shell it starts ("C:\FREEDOS\BIN"); empty without
  // a SHELL line or a directory in it.
  std::string shell_dir;
  // A DEVICE or DEVICEHIGH line loads an ANSI driver.
  bool ansi = false;
};
// The lines of a CONFIG.SYS or FDCONFIG.SYS, any line ends. FreeDOS's menu
// prefixes ("12?SHELL=", "1?DEVICE=") are read past.
BootConfig ReadBootConfig(std::string_view text);

// Whether a batch line loads an ANSI driver (FreeDOS's DEVLOAD NANSI.SYS,
// LH NNANSI.COM, ...).
bool LoadsAnsi(std::string_view line);

// The line that loads one, for the drive's config file `config`
// (FDCONFIG.SYS: NANSI.SYS; else ANSI.SYS), from the shell's directory
// (else C:\FREEDOS\BIN or C:\DOS).
std::string AnsiLine(std::string_view config, const BootConfig& boot);

// The DOS path of a start-up file named by /P= or --autoexec, on drive
// `drive`: a name with a drive of its own as it is, one from the root
// ("\FDAUTO.BAT") or a bare name on `drive`'s root; in upper case.
std::string StartupPath(char drive, std::string_view name);

}  // namespace vorlindex::install
