// What the installation did, for the report after the run: the program owns
// one and hands it down, and the installation fills it in as it goes (the
// run ends by unwinding, so nothing is handed back).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/dos_target.h"
#include "install/dosbox_conf.h"
#include "install/prompt_setting.h"

namespace vorlindex::install {

struct InstallOptions {
  // When given: told, just before PRMPT.BAT or an AUTOEXEC.BAT that sets a
  // prompt is replaced, of its DOS name and the prompt that it sets (its
  // last line that sets one; an empty setting is not told).
  std::function<void(const std::string& dos_name, std::string_view prompt)> before_replace = {};
  // The longest prompt an old AUTOEXEC.BAT's setting is told of by
  // before_replace (a longer one is not told, nor held); the history takes
  // no more.
  std::size_t prompt_told_limit = kLineKept;
  // Lines of the old AUTOEXEC.BAT longer than this are held by their
  // start while it is updated, the rest passed over or copied a block at a
  // time (dosfs::TextFile::BoundLines()); more than the scan quotes of a
  // line.
  std::size_t line_held = kLineHeld;
  // Keep the old AUTOEXEC.BAT as AUTOEXEC.BAK beside it before it is
  // replaced.
  bool backup = false;
  // The editing mode (--edit): the drive question asks again after a key
  // that names no mapped drive, and Esc there skips the update.
  bool edit = false;
  // Per drive letter, the DOS path of the start-up file the update rewrites
  // instead of X:\AUTOEXEC.BAT (FreeDOS's FDAUTO.BAT, --autoexec); empty:
  // AUTOEXEC.BAT. The quit question names `startup_question` where it is not
  // empty (every mapped drive updates a file of that name).
  std::array<std::string, 26> startup_files = {};
  std::string startup_question = {};
  // --dosbox: the DOSBox configuration to put the prompt into, at Q, before
  // anything else is asked.
  struct Dosbox {
    std::string conf;  // its host path, absolute
    dosbox::Flavour flavour = dosbox::Flavour::kDosbox074;
    std::string shell;  // the line that starts a real DOS shell last, or nothing
  };
  std::optional<Dosbox> dosbox = {};
  // The DOS the prompt is for (--dos).
  batch::DosTarget target = batch::kDefaultDosTarget;
};

struct InstallSummary {
  struct File {
    std::string dos_name;
    std::string host_path;
  };
  // The files written, each once it was complete, in order.
  std::vector<File> written;

  // The AUTOEXEC.BAT update, once it has run to its end.
  bool autoexec_updated = false;
  char drive = 0;                 // the drive key
  std::string autoexec_path;      // the file updated: "C:\AUTOEXEC.BAT", "C:\FDAUTO.BAT"
  bool autoexec_created = false;  // there was none, so one was made first
  bool backup_skipped = false;    // asked for, but there was no old file to keep
  long lines_kept = 0;            // by the line filter
  long lines_dropped = 0;
  // What the lines below the prompt block do to the prompt, the screen's
  // colours and the environment, and the repeated lines the filter dropped.
  LaterLines later;

  // The DOSBox configuration's update, once it has run to its end.
  struct DosboxUpdate {
    bool updated = false;
    std::size_t sections = 0;  // [autoexec] sections of the old file
    bool section_added = false;
    long block_line = 0;  // where the block begins
    long dropped = 0;     // earlier prompt lines and blocks dropped
    std::size_t autoexec_bytes = 0;
  } dosbox;

  // PRMPT.BAT is written and the closing message shown: the normal end.
  bool finished = false;
};

}  // namespace vorlindex::install
