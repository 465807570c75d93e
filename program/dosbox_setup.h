// --dosbox: the DOSBox configuration the prompt goes into, found, read and
// told before the screen starts: which file (and why, when there are
// several), its flavour, the drives its [autoexec] mounts, the real shell
// that --dosbox-shell names; and what the report says of it after the run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compose/prompt_render.h"
#include "dosfs/drives.h"
#include "dosfs/file_system.h"
#include "install/dosbox_conf.h"
#include "install/install_summary.h"

namespace vorlindex {

// Where DOSBox looks for its files.
struct DosboxPlaces {
  std::string current_dir;                 // absolute: DOSBox is started here
  std::optional<std::string> home;         // $HOME
  std::optional<std::string> config_home;  // $XDG_CONFIG_HOME (absolute only)
};

// The configuration DOSBox would load, in this order: `named` when given;
// ./dosbox-x.conf, then ./dosbox.conf; else the user's files: DOSBox-X's
// ~/.config/dosbox-x/ (dosbox-x.conf, dosbox.conf, dosbox-x-VERSION.conf
// newest first), DOSBox Staging's $XDG_CONFIG_HOME/dosbox/dosbox-staging.conf
// (~/.config/dosbox/ by default, then ~/.dosbox/), DOSBox 0.74's
// ~/.dosbox/dosbox-VERSION.conf (newest first). `found` lists every user's
// file there, the one taken first; `path` is empty when none was found.
struct ConfChoice {
  std::string path;
  std::vector<std::string> found;
  std::string why;  // why this one: the rule that chose it
};
ConfChoice ChooseDosboxConf(dosfs::FileSystem& fs, const std::optional<std::string>& named,
                            const DosboxPlaces& places);

struct DosboxOptions {
  std::optional<std::string> conf;                  // --dosbox CONF
  std::optional<install::dosbox::Flavour> flavour;  // --dosbox-flavour
  std::optional<std::string> shell;                 // --dosbox-shell X:\PATH\COMMAND.COM
  // Maps an imgmount line's drive to its disk image, given as --drive
  // takes it ("C=/abs/disk.img"): a message, or an empty string. Without
  // it, an image maps nothing.
  std::function<std::string(const std::string& mapping)> map_image;
};

// The DOS target of a flavour's prompt: DOSBox-X's own shell, or for 0.74
// and Staging a DOS shell started in DOSBox.
inline compose::DosTarget TargetOf(install::dosbox::Flavour flavour) {
  return flavour == install::dosbox::Flavour::kX ? compose::DosTarget::kDosboxX
                                                 : compose::DosTarget::kDosbox;
}

struct DosboxSetup {
  std::string problem;  // one line for standard error: the run cannot go on
  install::InstallOptions::Dosbox target;
  bool shell_shows_prompt = false;  // the flavour's own shell shows it
  std::vector<std::string> notes;   // what the report says of the file, its flavour and drives
};

// Finds and reads the configuration, maps its drives into `drives` (where
// --drive has not mapped them), and checks the shell named on the drives.
DosboxSetup SetUpDosbox(dosfs::FileSystem& fs, const DosboxOptions& options,
                        const DosboxPlaces& places, dosfs::Drives& drives);

// The report's lines about the update after a normal end, each ending with
// a line end: the block's place, the sections, how the prompt shows in
// that flavour, how to run PRMPT.BAT there.
std::string DosboxReport(const DosboxSetup& setup, const install::InstallSummary& summary);

// --preview of a DOSBox configuration (`path`, absolute): what its
// [autoexec] sets, as the flavour's shell shows it: for DOSBox-X the prompt;
// for 0.74 and Staging that their own shell shows none, and what a real DOS
// shell started by the section (or later) shows. `text` for standard
// output; `problem` (one line) when the file cannot be read or sets none.
struct ConfPreview {
  std::string text;
  std::string problem;
};
// Without `target_named` (--dos) the prompt is shown for the flavour's
// target (TargetOf()).
ConfPreview PreviewDosboxConf(dosfs::FileSystem& fs, const std::string& path,
                              std::optional<install::dosbox::Flavour> flavour, bool target_named,
                              compose::RenderContext context);

}  // namespace vorlindex
