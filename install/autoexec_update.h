// The AUTOEXEC.BAT update: the drive dialog, then the file of the chosen
// drive copied through vor-temp.tmp by the line filter and rewritten with the
// prompt block on top.
#pragma once

#include <cstdint>
#include <string>

#include "compose/ucase.h"
#include "console/console.h"
#include "install/dos_files.h"
#include "install/text_file.h"

namespace vorlindex::install {

inline constexpr std::string_view kNewAutoexecLine =
    "rem New autoexec.bat file created by Vorlindex ver. 1.16!";
inline constexpr std::string_view kTempName = "vor-temp.tmp";

class AutoexecUpdate {
 public:
  AutoexecUpdate(console::Console& con, DosFiles& files, TextFile& FIL, UcaseSlots& ucase)
      : con_(con), files_(files), FIL(FIL), ucase_(ucase) {}

  // The whole update; a failure ends the program through the I/O check.
  void Run(const std::string& PRO);

  std::string R;       // the drive key
  std::string AUTPAT;  // the key and ":\AUTOEXEC.BAT"

 private:
  void DriveDialog();
  void MakeSureFileExists();
  void FilteringCopy();
  void Rewrite(const std::string& PRO);

  console::Console& con_;
  DosFiles& files_;
  TextFile& FIL;
  TextFile FIL2;
  UcaseSlots& ucase_;
  std::string A, B, LAST;
  int16_t AOK = 0;
  int16_t X = 0;
};

}  // namespace vorlindex::install
