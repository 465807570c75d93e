#include "install/dosbox_update.h"

#include "base/dos_error.h"
#include "base/termination.h"
#include "dosfs/byte_tally.h"
#include "dosfs/checked_files.h"
#include "dosfs/host_path.h"
#include "dosfs/text_file.h"
#include "install/autoexec_update.h"
#include "install/dosbox_conf.h"
#include "install/prompt_setting.h"

namespace vorlindex::install {

void UpdateDosboxConf(console::Console& con, dosfs::DosFiles& files, const InstallOptions& options,
                      const std::string& prompt_codes, InstallSummary& summary) {
  const InstallOptions::Dosbox& target = *options.dosbox;
  // Each operation checked at the call: a failure ends the run there.
  dosfs::CheckedFiles checked(files);
  dosfs::TextFile conf, temp;
  files.Assign(conf, target.conf);
  // No other run may replace the file between its reading and its rewrite.
  checked.Reserve(conf);
  files.Assign(temp, kTempName, dosfs::Links::kRefuse);
  checked.RefuseScratchInUse(temp);
  try {
    checked.Reset(conf);
    std::string old;
    files.ReadAll(conf, old);
    files.IoCheck();
    checked.Close(conf);
    const dosbox::Rewritten rewritten =
        dosbox::Rewrite(old, {target.flavour, prompt_codes, target.shell});
    if (!rewritten.problem.empty()) {
      files.FailRefused(conf, dos_error::kHeapOverflow, target.conf + ": " + rewritten.problem,
                        "shorten the prompt or the [autoexec] section; nothing was changed");
      files.IoCheck();
    }
    // What the section set before, for the history.
    if (options.before_replace) {
      std::optional<std::string_view> before;
      for (const dosbox::AutoexecLine& l : dosbox::AutoexecLines(old))
        if (std::optional<std::string_view> sets = PromptSetBy(l.text)) before = sets;
      if (before && !before->empty()) options.before_replace(target.conf, *before);
    }
    if (options.backup) {
      const std::string backup_name = DosboxBackupName(target.conf);
      checked.KeepCopy(target.conf, backup_name);
      summary.written.push_back({dosfs::BaseName(backup_name), backup_name});
    }
    // The new content goes through this run's own scratch file, no more
    // readable than the configuration.
    checked.Reset(conf);
    checked.RewriteScratch(temp, conf);
    dosfs::ByteTally scratch_written;
    temp.TallyOutput(&scratch_written);
    checked.Write(temp, rewritten.text);
    checked.Close(temp);
    checked.Close(conf);
    checked.Reset(temp);
    // It replaces the old file only once it has read back whole as it was
    // written.
    checked.Replace(conf);
    dosfs::ByteTally written;
    conf.TallyOutput(&written);
    checked.Copy(
        temp, conf, [&con] { con.PollBreak(); }, &scratch_written);
    checked.CheckWritten(conf, written);
    checked.Close(conf);  // the new file takes the old one's place
    files.NoteReplaced(target.conf);
    summary.written.push_back({dosfs::BaseName(target.conf), target.conf});
    checked.Close(temp);
    checked.Erase(temp);
    summary.dosbox.updated = true;
    summary.dosbox.sections = rewritten.sections;
    summary.dosbox.section_added = rewritten.section_added;
    summary.dosbox.block_line = rewritten.block_line;
    summary.dosbox.dropped = rewritten.dropped;
    summary.dosbox.autoexec_bytes = rewritten.autoexec_bytes;
  } catch (const termination::Termination& t) {
    DiscardScratchAfter(files, temp, t.code);  // as for AUTOEXEC.BAT
    throw;
  }
}

}  // namespace vorlindex::install
