/*
 * Picks the DOSBox configuration that the prompt goes into, maps the drives its [autoexec] mounts
 * and words what the user is told about it. SetUpDosbox takes the path from ChooseDosboxConf,
 * reads the text, settles the flavour, then fills the target, the notes and the caller's drives;
 * DosboxReport later puts those notes in front of what the update did. PreviewDosboxConf stands
 * apart: it reads one configuration and shows the prompt its lines set, with no drive mapped.
 * Failures come back as text in a `problem` field, to be looked at before the rest is used. The
 * --drive mappings have to be in `drives` before SetUpDosbox runs, because a letter found there is
 * kept.
 */
#include "program/dosbox_setup.h"

#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/ascii.h"
#include "base/dos_error.h"
#include "base/upper_case.h"
#include "compose/dos_target.h"
#include "dosfs/dos_files.h"
#include "dosfs/text_file.h"
#include "install/prompt_setting.h"
#include "program/prompt_source.h"
#include "program/report.h"

namespace vorlindex {

namespace {

using install::dosbox::Flavour;

// Puts exactly one slash between the two when `dir` ends in none or one; an empty `dir` gives a
// path from the root, "/name".
std::string Join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// A status that can't be had counts as no file, so a caller can't tell a missing path from an
// unreadable one.
bool IsFile(dosfs::FileSystem& fs, const std::string& path) {
  dosfs::FileStatus st;
  return fs.PathStatus(path, &st) == 0 && st.kind == dosfs::FileStatus::Kind::kRegular;
}

// Version numbers compared as DOSBox's files are named: runs of digits by
// their value, anything else by its bytes ("0.74-3" after "0.74-2", "2025.02"
// after "0.83").
bool NewerVersion(std::string_view a, std::string_view b) {
  // i and j move separately, since equal numbers may differ in length. "0.74-3" against "0.74-2":
  // 0, ".", 74 and "-" match, then 3 > 2 decides. "2025.02" against "0.83" is decided by the first
  // run, four digits against one.
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = a[i] >= '0' && a[i] <= '9';
    const bool db = b[j] >= '0' && b[j] <= '9';
    if (da && db) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9') ++ei;
      while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9') ++ej;
      // The runs stay text, so a long one can't overflow an integer. Without leading zeros the
      // longer run is the larger number, and runs of equal length compare by their bytes. One
      // digit is kept, so "00" and "0" both become "0", and "02" equals "2".
      std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      while (na.size() > 1 && na[0] == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb[0] == '0') nb.remove_prefix(1);
      if (na.size() != nb.size()) return na.size() > nb.size();
      if (na != nb) return na > nb;
      i = ei, j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] > b[j];
    ++i, ++j;
  }
  // One of the two has run out here: the one with text left is the newer, "0.74-3" before "0.74".
  // Equal versions give false both ways, which std::sort needs of its comparison.
  return a.size() - i > b.size() - j;
}

// The files of `dir` named PREFIX-VERSION.conf, newest version first.
// `skip` leaves out names of other flavours that share the prefix.
std::vector<std::string> Versioned(dosfs::FileSystem& fs, const std::string& dir,
                                   std::string_view prefix,
                                   const std::vector<std::string_view>& skip) {
  std::vector<std::string> names;
  if (fs.ListDir(dir, &names) != 0) return {};
  std::vector<std::string> versions;
  for (const std::string& n : names) {
    // The 5 is the length of ".conf". The size test keeps prefix and ending from overlapping and
    // leaves at least one character for the version: "dosbox-0.74-3.conf" has 18, less 7 and 5
    // leaves the 6 of "0.74-3".
    if (!n.starts_with(prefix) || !n.ends_with(".conf") || n.size() <= prefix.size() + 5) continue;
    const std::string version = n.substr(prefix.size(), n.size() - prefix.size() - 5);
    // A version starts with a digit, which keeps names such as "dosbox-x-2025.02.conf" out of the
    // list for the prefix "dosbox-".
    if (version.empty() || version[0] < '0' || version[0] > '9') continue;
    if (std::any_of(skip.begin(), skip.end(), [&](std::string_view s) { return n == s; })) continue;
    versions.push_back(version);
  }
  std::sort(versions.begin(), versions.end(), NewerVersion);
  std::vector<std::string> paths;
  // Names are checked only now, after the sort, so a directory that happens to bear such a name
  // drops out without disturbing the order.
  for (const std::string& v : versions)
    if (IsFile(fs, Join(dir, std::string(prefix) + v + ".conf")))
      paths.push_back(Join(dir, std::string(prefix) + v + ".conf"));
  return paths;
}

// Only puts the current directory in front of a relative path; "." and ".." parts stay as they
// are.
std::string Absolute(const std::string& path, const std::string& current_dir) {
  return path.starts_with('/') ? path : Join(current_dir, path);
}

// An empty user, from a plain "~", means the home passed in, which may itself be absent. Another
// user's comes from the password database and is copied at once, because getpwnam's result may be
// overwritten by its next call.
std::optional<std::string> HomeOf(std::string_view user, const std::optional<std::string>& home) {
  if (user.empty()) return home;
  const std::string name(user);
  const passwd* pw = getpwnam(name.c_str());
  if (pw == nullptr || pw->pw_dir == nullptr) return std::nullopt;
  return std::string(pw->pw_dir);
}

}  // namespace

// The first source that yields a file wins: the name given, the current directory, then the user's
// own files. An empty path in the result means none was found. `found` is filled only in the last
// case, so the others never lead to an "also found" note.
ConfChoice ChooseDosboxConf(dosfs::FileSystem& fs, const std::optional<std::string>& named,
                            const DosboxPlaces& places) {
  ConfChoice choice;
  if (named) {
    // Whether a named file exists isn't checked here; SetUpDosbox finds out when it reads it, and
    // the user then gets the DOS error instead of a silent fall back to another file.
    choice.path = Absolute(*named, places.current_dir);
    choice.why = "named with --dosbox";
    return choice;
  }
  for (std::string_view name : {"dosbox-x.conf", "dosbox.conf"}) {
    const std::string path = Join(places.current_dir, name);
    if (IsFile(fs, path)) {
      choice.path = path;
      choice.why = "DOSBox started in this directory loads its " + std::string(name);
      return choice;
    }
  }
  if (!places.home) return choice;
  const std::string& home = *places.home;
  std::vector<std::string>& found = choice.found;
  // Keeps each path once and in the order of the calls below. That order is the ranking, since the
  // front one is chosen.
  const auto add = [&](const std::string& path) {
    if (IsFile(fs, path) && std::find(found.begin(), found.end(), path) == found.end())
      found.push_back(path);
  };
  const std::string x_dir = Join(home, ".config/dosbox-x");
  add(Join(x_dir, "dosbox-x.conf"));
  add(Join(x_dir, "dosbox.conf"));
  for (const std::string& p : Versioned(fs, x_dir, "dosbox-x-", {})) add(p);
  // `config_home` stands in for ~/.config for DOSBox Staging only; the DOSBox-X directory above is
  // taken from the home directory either way.
  const std::string staging_dir =
      places.config_home ? Join(*places.config_home, "dosbox") : Join(home, ".config/dosbox");
  add(Join(staging_dir, "dosbox-staging.conf"));
  const std::string classic_dir = Join(home, ".dosbox");
  add(Join(classic_dir, "dosbox-staging.conf"));
  for (const std::string& p : Versioned(fs, classic_dir, "dosbox-", {"dosbox-staging.conf"}))
    add(p);
  if (found.empty()) return choice;
  choice.path = found.front();
  choice.why = found.size() == 1 ? "the user's own"
                                 : "the first of the user's files, taken in the order DOSBox-X's, "
                                   "DOSBox Staging's, DOSBox 0.74's, the newest version first";
  return choice;
}

// Returns at the first problem, and drives mapped up to that point stay in `drives`. The order
// matters: the text is needed for the flavour, the flavour for the size limit, and the mounts must
// be mapped before --dosbox-shell can be looked up on one of them.
DosboxSetup SetUpDosbox(dosfs::FileSystem& fs, const DosboxOptions& options,
                        const DosboxPlaces& places, dosfs::Drives& drives) {
  DosboxSetup setup;
  const ConfChoice choice = ChooseDosboxConf(fs, options.conf, places);
  if (choice.path.empty()) {
    setup.problem =
        "--dosbox: no DOSBox configuration found: neither ./dosbox-x.conf nor ./dosbox.conf, nor "
        "one of the user's in ~/.config/dosbox-x/, ~/.config/dosbox/ or ~/.dosbox/ (DOSBox "
        "writes its own at its first start; or name one: --dosbox FILE)";
    return setup;
  }
  const std::string& path = choice.path;
  setup.target.conf = path;

  // Read as the update will read it: through the DOS file layer, its rules
  // for links and for files that are not plain files included.
  dosfs::DosFiles files(fs, drives, places.current_dir);
  dosfs::TextFile conf;
  files.Assign(conf, path);
  files.Reset(conf);
  std::string text;
  // The open and the read share one error check below, so nothing may take the result between
  // them.
  files.ReadAll(conf, text);  // after a failed open, or of a file that is none, nothing
  if (const int16_t error = files.TakeIoResult(); error != 0) {
    setup.problem = "--dosbox: cannot read " + path + ": " + std::string(ErrorText(error)) +
                    " (DOS error " + std::to_string(error) + ")";
    return setup;
  }
  files.Close(conf);
  // The text is already in memory, so a failure to close is taken and dropped.
  files.TakeIoResult();

  const install::dosbox::FlavourFound told = install::dosbox::TellFlavour(path, text);
  // The named flavour wins over the one told from the file, and the size check uses the winner: a
  // section over the limit passes for Staging and is refused for the others.
  setup.target.flavour = options.flavour ? *options.flavour : told.flavour;
  // A section DOSBox stops at already: refused before anything is built.
  if (const std::size_t bytes = install::dosbox::AutoexecBytes(text);
      setup.target.flavour != Flavour::kStaging && bytes > install::dosbox::kAutoexecLimit) {
    setup.problem = "--dosbox: " + path + ": its [autoexec] takes " + std::to_string(bytes) +
                    " bytes already, more than the " +
                    std::to_string(install::dosbox::kAutoexecLimit) + " that " +
                    std::string(install::dosbox::NameOf(setup.target.flavour)) +
                    " holds (it stops with \"Autoexec.bat file overflow\")";
    return setup;
  }
  std::string taken = "DOSBox configuration: " + path + " (" + choice.why + ")";
  setup.notes.push_back(taken);
  if (choice.found.size() > 1) {
    std::string others = "  also found:";
    // Starts at 1 because found[0] is the file chosen.
    for (std::size_t i = 1; i < choice.found.size(); ++i) others += " " + choice.found[i];
    setup.notes.push_back(others + "; --dosbox FILE takes another");
  }
  setup.notes.push_back(
      "  flavour: " + std::string(install::dosbox::NameOf(setup.target.flavour)) + " (" +
      (options.flavour ? std::string("named with --dosbox-flavour") : told.why) + ")");

  // The drives its [autoexec] mounts, where --drive has not mapped them.
  const install::dosbox::ConfDrives conf_drives = install::dosbox::DrivesOf(text);
  for (const install::dosbox::Mount& m : conf_drives.mapped) {
    const std::string where = path + " line " + std::to_string(m.line) + " (" + m.text + ")";
    // A letter that already has a root keeps it. The note names both the root and the line passed
    // over, so the user can see why the configuration's directory isn't used.
    if (drives.Root(m.letter)) {
      setup.notes.push_back(std::string("  drive ") + m.letter + ": --drive " + m.letter + "=" +
                            *drives.Root(m.letter) + " wins over " + where);
      continue;
    }
    // "~" is expanded first and the result made absolute after. In the other order a "~/games"
    // would already have the current directory in front of it and no longer start with "~".
    const std::string dir =
        Absolute(install::dosbox::ExpandHome(
                     m.path, [&](std::string_view user) { return HomeOf(user, places.home); }),
                 places.current_dir);
    const bool cdrom = m.kind == install::dosbox::Mount::Kind::kCdrom;
    // A directory that can't be mapped ends the setup, unlike a disk image below, which only costs
    // a note.
    if (std::string error = drives.Map(m.letter, dir, cdrom, where + ": " + dir); !error.empty()) {
      setup.problem = "--dosbox: " + error;
      return setup;
    }
    setup.notes.push_back(std::string("  drive ") + m.letter + ": " + dir +
                          (cdrom ? " (a CD-ROM: read-only)" : "") + ", from line " +
                          std::to_string(m.line));
  }
  // Images come after the directories, so a letter that a directory has taken is not given to an
  // image.
  for (const install::dosbox::Mount& m : conf_drives.images) {
    const std::string line = "  line " + std::to_string(m.line) + " (" + m.text + ")";
    // An image is tried only if the caller supplied `map_image` and the line gives a letter, a
    // path and a FAT image; the rest get a note and the setup goes on.
    if (!options.map_image || m.letter == 0 || !m.fat_image || m.path.empty()) {
      setup.notes.push_back(line +
                            " mounts a disk image, not a directory: no drive is mapped for it "
                            "(--drive X=DIR maps a directory that holds its files)");
      continue;
    }
    if (drives.Root(m.letter)) {
      setup.notes.push_back(std::string("  drive ") + m.letter + ": --drive " + m.letter + "=" +
                            *drives.Root(m.letter) + " wins over" + line.substr(1));
      continue;
    }
    const std::string image =
        Absolute(install::dosbox::ExpandHome(
                     m.path, [&](std::string_view user) { return HomeOf(user, places.home); }),
                 places.current_dir);
    // The argument has the form of a --drive value, such as "D=/games/disk.img". An empty answer
    // means it was mapped.
    if (std::string error = options.map_image(std::string(1, m.letter) + "=" + image);
        !error.empty()) {
      setup.notes.push_back(line + " mounts a disk image that is not mapped: " + error);
      continue;
    }
    setup.notes.push_back(std::string("  drive ") + m.letter + ": the disk image " + image +
                          ", from line " + std::to_string(m.line));
  }

  setup.shell_shows_prompt = install::dosbox::ShellShowsPrompt(setup.target.flavour);
  if (options.shell) {
    const std::string& shell = *options.shell;
    // The size test comes first and guards the three index reads. It also asks for at least one
    // character after "X:\", so a bare root is refused.
    const bool form =
        shell.size() > 3 && ascii::IsLetter(shell[0]) && shell[1] == ':' && shell[2] == '\\';
    if (!form) {
      setup.problem = "--dosbox-shell " + shell + ": expected a DOS path X:\\PATH\\COMMAND.COM";
      return setup;
    }
    const char letter = ascii::ToUpper(shell[0]);
    const std::string host = files.HostPath(shell);
    // Has to come before the file check, whose message dereferences the root of this drive.
    if (!drives.Root(letter)) {
      setup.problem = "--dosbox-shell " + shell + ": no drive " + letter +
                      ": is mapped, neither by the configuration nor with --drive";
      return setup;
    }
    if (host.empty() || !IsFile(fs, host)) {
      setup.problem = "--dosbox-shell " + shell + ": no such file on drive " + letter + ": (" +
                      *drives.Root(letter) + ")";
      return setup;
    }
    std::string dos_shell = shell;
    // Only the drive letter is upper-cased; the rest of the path goes into the target as typed.
    dos_shell[0] = letter;
    setup.target.shell = dos_shell;
    bool from_conf = false;
    // Looks at what the section mounts, not at what was mapped from it: a letter where --drive won
    // still counts, since DOSBox goes by its own [autoexec].
    for (const install::dosbox::Mount& m : conf_drives.mapped) from_conf |= m.letter == letter;
    if (!from_conf)
      setup.notes.push_back(std::string("  drive ") + letter +
                            ": of --dosbox-shell is mapped with --drive only: DOSBox knows it "
                            "only if its [autoexec] mounts it before the shell's line");
  }
  return setup;
}

// Wording only, from what the setup and the update recorded. Without an update the notes are the
// whole report; with one, the text then depends on two things: whether the flavour's own shell
// shows a prompt, and whether a real shell is started from the section.
std::string DosboxReport(const DosboxSetup& setup, const install::InstallSummary& summary) {
  std::string out;
  for (const std::string& note : setup.notes) out += note + "\n";
  const install::InstallSummary::DosboxUpdate& u = summary.dosbox;
  if (!u.updated) return out;
  const Flavour flavour = setup.target.flavour;
  const std::string name(install::dosbox::NameOf(flavour));
  out += "  the prompt block is at line " + std::to_string(u.block_line) + ", in ";
  if (u.section_added)
    out += "a new [autoexec] section at the end (the file had none)";
  else if (u.sections > 1)
    out += "the last of its " + std::to_string(u.sections) +
           " [autoexec] sections (DOSBox Staging joins them into one)";
  else
    out += "its [autoexec] section";
  if (u.dropped > 0) out += "; " + std::to_string(u.dropped) + " earlier prompt lines dropped";
  out += "\n";
  if (setup.shell_shows_prompt) {
    out += "  " + name + "'s own shell shows the prompt at its next start";
  } else {
    out += "  " + name +
           "'s own shell never shows a prompt: it ignores the PROMPT the block sets (SET "
           "PROMPT=, so that no error is printed at start); a real DOS shell started after "
           "it shows it";
    // The hint is left out when --dosbox-shell was given, as the section then starts such a shell
    // already.
    if (setup.target.shell.empty())
      out += " (--dosbox-shell X:\\PATH\\COMMAND.COM starts one at every start)";
  }
  out += "\n";
  if (!setup.target.shell.empty())
    out += "  the section's last lines set COMSPEC to " + setup.target.shell +
           " and start it, which shows the prompt at every start; COMMAND.COM also takes /P (it "
           "stays: EXIT does nothing), /E:n (its environment size, DOS 3.2 and later) and /C "
           "command (runs that and ends)\n";
  if (setup.shell_shows_prompt)
    out += "  PRMPT.BAT: run it in " + name +
           " as \"call PRMPT.BAT\" (from [autoexec], or without CALL at the prompt)\n";
  else
    out += "  PRMPT.BAT: run it from a real DOS shell started in " + name +
           "; its own shell answers \"Illegal command: Prompt.\"\n";
  return out;
}

// `context` is a copy, so changing its target doesn't reach the caller. On a problem `text` may
// already hold the heading and some lines, so `problem` has to be looked at first.
ConfPreview PreviewDosboxConf(dosfs::FileSystem& fs, const std::string& path,
                              std::optional<Flavour> flavour, bool target_named,
                              compose::RenderContext context) {
  ConfPreview preview;
  dosfs::Drives no_drives;
  dosfs::DosFiles files(fs, no_drives);
  dosfs::TextFile conf;
  files.Assign(conf, path);
  files.Reset(conf);
  std::string text;
  files.ReadAll(conf, text);
  if (const int16_t error = files.TakeIoResult(); error != 0) {
    preview.problem = "cannot read " + path + ": " + std::string(ErrorText(error)) +
                      " (DOS error " + std::to_string(error) + ")";
    return preview;
  }
  files.Close(conf);
  files.TakeIoResult();
  const install::dosbox::FlavourFound told = install::dosbox::TellFlavour(path, text);
  const Flavour f = flavour ? *flavour : told.flavour;
  // A DOS named with --dos is kept; otherwise the flavour chooses whose shell the prompt is
  // rendered for.
  if (!target_named) context.target = TargetOf(f);
  const std::string name(install::dosbox::NameOf(f));
  std::string& out = preview.text;
  out += path + ": " + name + " (" + (flavour ? "named with --dosbox-flavour" : told.why) + ")\n";

  // The lines that set the prompt, up to a line that starts a real shell
  // (which takes the environment as it stands then).
  std::vector<install::PromptLine> lines;
  // Stays 0 when no real shell is started, which the wording further down tests.
  long shell_line = 0;
  std::string shell;
  for (const install::dosbox::AutoexecLine& l : install::dosbox::AutoexecLines(text)) {
    std::string_view t = l.text;
    // The "@" is dropped for matching only; the messages and the prompt line kept below use the
    // line as it stands.
    if (t.starts_with('@')) t.remove_prefix(1);
    const bool set = UpperStartsWith(t, "SET");
    // A COMMAND.COM other than DOSBox's own Z:\COMMAND.COM.
    const std::string command = Upper(t.substr(0, t.find_first_of(" \t")));
    // Example: "C:\DOS\COMMAND.COM /P" gives the first word "C:\DOS\COMMAND.COM", which ends the
    // search, while "Z:\COMMAND.COM" doesn't. Where the flavour's own shell shows a prompt nothing
    // ends it early, and the whole section is gone through.
    if (!install::dosbox::ShellShowsPrompt(f) && !set && command.ends_with("COMMAND.COM") &&
        !command.starts_with("Z:")) {
      shell_line = l.number;
      shell = command;
      // A prompt set after this line would come too late for the shell that it starts.
      break;
    }
    if (!install::PromptSetBy(t)) continue;
    // In such a flavour only the SET form puts PROMPT into the environment. The plain command is
    // reported but kept out of `lines`, so it can't pass for the prompt a real shell would show.
    if (!install::dosbox::ShellShowsPrompt(f) && !set) {
      out += "Line " + std::to_string(l.number) + " (" + std::string(l.text) + "): " + name +
             " answers \"Illegal command: Prompt.\" and sets nothing\n";
      continue;
    }
    lines.push_back(install::HeldPromptLine(l.number, l.text));
  }
  if (lines.empty()) {
    // Also reached when the prompt is set only after a real shell's line, or only by plain PROMPT
    // commands that the flavour refuses. The message names just the forms that count for this
    // flavour.
    preview.problem = path + " sets no prompt: no line of its [autoexec] section is a " +
                      (install::dosbox::ShellShowsPrompt(f) ? "PROMPT or " : "") +
                      "SET PROMPT= command";
    return preview;
  }
  if (!install::dosbox::ShellShowsPrompt(f)) {
    out += name + "'s own shell shows no prompt: it ignores PROMPT. ";
    out += shell_line != 0 ? "Line " + std::to_string(shell_line) + " starts a real DOS shell, " +
                                 shell + ", which shows:\n"
                           : "No line of [autoexec] starts a real DOS shell; one started after it "
                             "(--dosbox-shell adds one) shows:\n";
  }
  out += "Shown as " + std::string(compose::DosTargetHeading(context.target)) +
         "'s shell writes it (" + (target_named ? "--dos" : "the flavour's; --dos names another") +
         "); " + name + "'s own rendering of $d and $v may differ from that.\n";
  // The lines go in file order, with the section named as their source.
  out += PreviewReport(path + " [autoexec]", lines, context);
  return preview;
}

}  // namespace vorlindex
