#include "install/autoexec_update.h"

#include "compose/short_string.h"
#include "install/prompt_block.h"

namespace vorlindex::install {

void AutoexecUpdate::Run(const std::string& PRO) {
  DriveDialog();
  MakeSureFileExists();
  FilteringCopy();
  Rewrite(PRO);
}

void AutoexecUpdate::DriveDialog() {
  con_.WriteLn("Yes!");
  con_.WINDOW(1, 1, 80, 22);
  con_.CLRSCR();
  con_.GOTOXY(1, 1);
  con_.TEXTCOLOR(15);
  con_.WriteLn("The drive you update your AUTOEXEC.BAT file on should be the");
  con_.WriteLn("drive you normally use to startup, ex: A would be a floppy drive");
  con_.WriteLn("or if you use a hard disk, it may be C.");
  con_.WriteLn();
  con_.TEXTCOLOR(14);
  con_.Write("Please specify the drive letter to update AUTOEXEC.BAT on:");
  con_.TEXTCOLOR(11);
  R = std::string(1, con_.READKEY());
  con_.Write(R);
  con_.WriteLn();
  con_.TEXTCOLOR(15);
  con_.WriteLn();
  con_.Write("Please wait...");
  // Used as typed: a key that is no mapped drive letter names no drive, and
  // the opening below fails.
  AUTPAT = R;
  AppendShort(AUTPAT, ":\\AUTOEXEC.BAT");
}

void AutoexecUpdate::MakeSureFileExists() {
  files_.Assign(FIL, AUTPAT);
  files_.Reset(FIL);
  if (files_.IOResult() != 0) {
    // Unchecked: a failure here stays pending until the check after the
    // close below. A file that exists but could not be opened is not
    // emptied: the creation fails, and so does the update.
    files_.CreateNew(FIL);
    files_.Write(FIL, kNewAutoexecLine);
    files_.WriteLn(FIL);
    files_.Close(FIL);
    files_.Reset(FIL);
  }
  files_.Close(FIL);
  files_.IOCheck();
  files_.Reset(FIL);
  files_.IOCheck();
}

void AutoexecUpdate::FilteringCopy() {
  files_.Assign(FIL2, kTempName, Links::kRefuse);
  files_.Rewrite(FIL2);
  files_.IOCheck();
  bool eof;
  do {
    files_.ReadLn(FIL, A);
    files_.IOCheck();
    ucase_.INTEXT = A;
    UCASE(ucase_, ucase_.INTEXT);
    B = ucase_.OUTTEXT;
    if (B == LAST) AOK = 10;
    if (B.starts_with("PROMPT")) AOK = 10;
    if (B.starts_with("ECHO VORLIND")) AOK = 10;
    X = static_cast<int16_t>(X + 1);
    if (X > 1) {
      con_.Write(".");
      files_.IOCheck();
      con_.Flush();
      X = 0;
    }
    if (AOK == 0) {
      files_.Write(FIL2, A);
      files_.WriteLn(FIL2);
      files_.IOCheck();
    }
    AOK = 0;
    LAST = B;
    eof = files_.Eof(FIL);
    files_.IOCheck();
  } while (!eof);
}

void AutoexecUpdate::Rewrite(const std::string& PRO) {
  files_.Close(FIL);
  files_.IOCheck();
  files_.Close(FIL2);
  files_.IOCheck();
  files_.Reset(FIL2);
  files_.IOCheck();
  // The new content replaces the old file only once it is complete.
  files_.Replace(FIL);
  files_.IOCheck();
  WritePromptBlock(files_, FIL, kAutoexecBanner, PRO);
  bool eof;
  do {
    files_.ReadLn(FIL2, A);
    files_.IOCheck();
    files_.Write(FIL, A);
    files_.WriteLn(FIL);
    files_.IOCheck();
    eof = files_.Eof(FIL2);
    files_.IOCheck();
  } while (!eof);
  files_.Close(FIL);
  files_.IOCheck();
  files_.Close(FIL2);
  files_.IOCheck();
  files_.Erase(FIL2);
  files_.IOCheck();
}

}  // namespace vorlindex::install
