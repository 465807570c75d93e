#include "install/dosbox_update.h"

#include "base/dos_error.h"
#include "base/termination.h"
#include "install/autoexec_update.h"
#include "install/byte_tally.h"
#include "install/dosbox_conf.h"
#include "install/host_path.h"
#include "install/prompt_setting.h"
#include "install/text_file.h"

namespace vorlindex::install {

void UpdateDosboxConf(console::Console& con, DosFiles& files, const InstallOptions& options,
                      const std::string& prompt_codes, InstallSummary& summary) {
  const InstallOptions::Dosbox& target = *options.dosbox;
  TextFile conf, temp;
  files.Assign(conf, target.conf);
  // No other run may replace the file between its reading and its rewrite.
  files.Reserve(conf);
  files.IoCheck();
  files.Assign(temp, kTempName, Links::kRefuse);
  files.RefuseScratchInUse(temp);
  files.IoCheck();
  try {
    files.Reset(conf);
    files.IoCheck();
    std::string old;
    files.ReadAll(conf, old);
    files.IoCheck();
    files.Close(conf);
    files.IoCheck();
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
      TextFile model, backup;
      const std::string backup_name = DosboxBackupName(target.conf);
      files.Assign(model, target.conf);
      files.Reset(model);
      files.IoCheck();
      files.Assign(backup, backup_name);
      files.ReplaceWithCopyOf(backup, model);
      files.IoCheck();
      files.Copy(model, backup);
      files.IoCheck();
      files.Close(backup);
      files.IoCheck();
      files.Close(model);
      files.IoCheck();
      summary.written.push_back({BaseName(backup_name), backup_name});
    }
    // The new content goes through this run's own scratch file, no more
    // readable than the configuration, and must read back as it went in.
    files.Reset(conf);
    files.IoCheck();
    files.RewriteScratch(temp, conf);
    files.IoCheck();
    ByteTally written;
    temp.TallyOutput(&written);
    files.Write(temp, rewritten.text);
    files.IoCheck();
    files.Close(temp);
    files.IoCheck();
    files.Close(conf);
    files.IoCheck();
    files.Reset(temp);
    files.IoCheck();
    files.Replace(conf);
    files.IoCheck();
    ByteTally read_back;
    files.Copy(
        temp, conf, [&con] { con.PollBreak(); }, &read_back);
    files.IoCheck();
    if (read_back != written) files.FailReadBack(temp, target.conf);
    files.IoCheck();
    files.Close(conf);  // the new file takes the old one's place
    files.IoCheck();
    files.NoteReplaced(target.conf);
    summary.written.push_back({BaseName(target.conf), target.conf});
    files.Close(temp);
    files.IoCheck();
    files.Erase(temp);
    files.IoCheck();
    summary.dosbox.updated = true;
    summary.dosbox.sections = rewritten.sections;
    summary.dosbox.section_added = rewritten.section_added;
    summary.dosbox.block_line = rewritten.block_line;
    summary.dosbox.dropped = rewritten.dropped;
    summary.dosbox.autoexec_bytes = rewritten.autoexec_bytes;
  } catch (const termination::Termination& t) {
    // As for AUTOEXEC.BAT: a break leaves nothing behind, nor does a failure
    // once the new file is in place.
    if (t.code == dos_error::kBreak || !files.replaced().empty()) files.Discard(temp);
    throw;
  }
}

}  // namespace vorlindex::install
