// The AUTOEXEC.BAT update: the drive dialog, then the file of the chosen
// drive copied through vor-temp.tmp by the line filter and rewritten with the
// prompt block on top.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "dosfs/background_writer.h"
#include "dosfs/byte_tally.h"
#include "dosfs/checked_files.h"
#include "dosfs/dos_files.h"
#include "dosfs/text_file.h"
#include "install/install_summary.h"

namespace vorlindex::install {

inline constexpr std::string_view kTempName = "vor-temp.tmp";

// The one line of an AUTOEXEC.BAT that the update had to create.
std::string NewAutoexecLine();

// After an update ended by `code`: a break leaves nothing behind, nor does a
// failure once the new file is in place; after any other failure the copy
// in `temp` stays, unless its file system has no locks: there a copy left
// behind could not be told from another run's, and would keep every later
// run out.
void DiscardScratchAfter(dosfs::DosFiles& files, dosfs::TextFile& temp, int16_t code);

class AutoexecUpdate {
 public:
  // `autoexec` is the file variable the update names AUTOEXEC.BAT (the
  // PRMPT.BAT step names it anew afterwards).
  AutoexecUpdate(console::Console& con, dosfs::DosFiles& files, dosfs::TextFile& autoexec,
                 const InstallOptions& options, InstallSummary& summary)
      : con_(con),
        files_(files),
        checked_(files),
        autoexec_(autoexec),
        options_(options),
        summary_(summary) {}

  // The whole update; a failure ends the program at once, as the I/O check
  // does.
  void Run(const std::string& prompt_codes);

  // The DOS path the drive key gave: the key and ":\AUTOEXEC.BAT".
  const std::string& autoexec_path() const { return autoexec_path_; }

 private:
  // The drive key asked for; false when the user chose to skip the update
  // (with --edit only).
  bool DriveDialog();
  void MakeSureFileExists();
  // With the backup option: the old file's bytes as AUTOEXEC.BAK beside it,
  // replaced whole, before anything else is written.
  void Backup();
  void FilteringCopy(const std::string& prompt_codes);
  // Where the disk allows it, vor-temp.tmp is written on a thread of its
  // own while the lines are filtered, and the new file beside it, into the
  // file reserved to replace AUTOEXEC.BAT: the block, then every byte that
  // goes to vor-temp.tmp.
  void StartWriter(const std::string& prompt_codes);
  void Rewrite(const std::string& prompt_codes);

  console::Console& con_;
  dosfs::DosFiles& files_;
  dosfs::CheckedFiles checked_;  // the same, each operation checked at the call
  dosfs::TextFile& autoexec_;
  const InstallOptions& options_;
  InstallSummary& summary_;
  // Before temp_, which writes through it, so that it outlives it.
  std::unique_ptr<dosfs::BackgroundWriter> writer_;
  dosfs::TextFile temp_;  // vor-temp.tmp
  std::string autoexec_path_;
  bool created_ = false;    // there was no file: the update made one
  std::string old_prompt_;  // what the old file's last prompt setting sets
  long kept_ = 0, dropped_ = 0;
  dosfs::ByteTally copied_;  // what the copy wrote to vor-temp.tmp, as it went to the disk
};

}  // namespace vorlindex::install
