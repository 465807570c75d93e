#include "program/command_line.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "compose/presets.h"
#include "console/keys.h"
#include "history/prompt_history.h"

namespace vorlindex {

const char kHelpText[] =
    "Usage: vorlindex [--drive X=DIR]... [--from FILE | --resume [N] |\n"
    "                 --preset NAME] [--edit] [--backup] [--quiet] [--no-history]\n"
    "                 [--dos TARGET] [--no-config] [--ascii | --utf8]\n"
    "       vorlindex [--drive X=DIR]... --dosbox [CONF] [--dosbox-flavour F]\n"
    "                 [--dosbox-shell PATH] [--backup] [--quiet] [--edit]\n"
    "       vorlindex [--drive X=DIR]... --autoexec NAME [--backup] [--edit]\n"
    "       vorlindex [--drive X=DIR]... --preview [FILE] [--dos TARGET]\n"
    "                 [--ascii | --utf8]\n"
    "       vorlindex --history [--dos TARGET] [--ascii | --utf8]\n"
    "Build a coloured DOS prompt item by item on an 80x25 screen and install it.\n"
    "\n"
    "Keys 1-8 add an item (time, date, directory, DOS version, drive, line break,\n"
    "clear screen, free text), A-H pick its colour, Q quits: the prompt then goes\n"
    "into PRMPT.BAT in the current directory and, if you answer y, on top of\n"
    "AUTOEXEC.BAT on the drive you name.\n"
    "\n"
    "Options:\n"
    "  --drive X=DIR  make DIR the root directory of DOS drive X (a letter, any\n"
    "                 case); X:\\AUTOEXEC.BAT is then DIR's file of that name.\n"
    "                 May be given once per drive letter.\n"
    "  --drive X=IMAGE[@N]\n"
    "                 make the FAT file system of the disk image file IMAGE (raw\n"
    "                 or fixed VHD; partition N, else the first FAT one) drive X.\n"
    "  --from FILE    start from the prompt that FILE sets (its last PROMPT line)\n"
    "                 instead of from nothing; X: stands for X:\\AUTOEXEC.BAT.\n"
    "  --resume [N]   start from prompt N of the history (1, the newest, by\n"
    "                 default; at most 20) as --from starts from a file.\n"
    "  --preset NAME  start from a well-known prompt: path ($p$g), time ($t $p$g),\n"
    "                 two-line ($p$_$g), colour (a light green path), banner (the\n"
    "                 screen cleared, date and time on blue); with --edit, P\n"
    "                 lists them on the screen.\n"
    "  --history      list the prompts of the history, newest first, and exit.\n"
    "  --no-history   keep nothing of this run in the history.\n"
    "  --no-config    ignore the configuration file and VORLINDEX_OPTIONS.\n"
    "  --edit         editing mode: " VORLINDEX_KEY_LEFT "/" VORLINDEX_KEY_RIGHT
    " move a cursor between the items,\n"
    "                 1-8 insert at it, " VORLINDEX_KEY_DELETE
    " removes the item under it, " VORLINDEX_KEY_ENTER
    "\n"
    "                 edits its text, < > (" VORLINDEX_KEY_CTRL VORLINDEX_KEY_LEFT
    "/" VORLINDEX_KEY_RIGHT ") move it, " VORLINDEX_KEY_BACKSPACE
    "\n"
    "                 takes back the last change; the colour picker offers 16\n"
    "                 colours (A-P) on 8 backgrounds (0-7); P lists the presets;\n"
    "                 " VORLINDEX_KEY_ESC
    " asks to quit without saving, row 24 shows the prompt\n"
    "                 as DOS shows it, the status bar its length against DOS's\n"
    "                 limits and warnings as they arise, and the drive question\n"
    "                 asks again after a key that names no mapped drive (" VORLINDEX_KEY_ESC
    "\n"
    "                 there skips the update).\n"
    "  --backup       keep the old AUTOEXEC.BAT as AUTOEXEC.BAK beside it.\n"
    "  --quiet        of the report on standard error after the run, only the\n"
    "                 warnings.\n"
    "  --preview [FILE]\n"
    "                 show the prompt that FILE (PRMPT.BAT by default; X: for\n"
    "                 X:\\AUTOEXEC.BAT) sets, as DOS would show it, with warnings,\n"
    "                 and exit: 0, or 1 if it sets no prompt.\n"
    "  --dos TARGET   show the prompt as the shell of that DOS runs and writes it:\n"
    "                 6 (MS-DOS 3.3 to 6.22, the default), 2 (MS-DOS 2.x),\n"
    "                 freedos, dosbox-x, or dosbox (DOSBox 0.74 and Staging);\n"
    "                 with --dosbox, by default the configuration's flavour's.\n"
    "  --dosbox [CONF]\n"
    "                 also put the prompt into the [autoexec] section of the DOSBox\n"
    "                 configuration CONF (by default the one DOSBox would load:\n"
    "                 ./dosbox-x.conf, ./dosbox.conf, else the user's own), and\n"
    "                 map the drives its mount lines name.\n"
    "  --dosbox-flavour F\n"
    "                 the DOSBox the configuration is for: 0.74, staging or x\n"
    "                 (by default told by its header comment and its name).\n"
    "  --dosbox-shell PATH\n"
    "                 (implies --dosbox) end the [autoexec] section by starting the\n"
    "                 real DOS shell PATH (X:\\PATH\\COMMAND.COM on a mapped drive),\n"
    "                 which shows the prompt where DOSBox's own shell does not.\n"
    "  --autoexec NAME\n"
    "                 update NAME (X:\\PATH, or a name on the drive's root)\n"
    "                 instead of AUTOEXEC.BAT; by default a drive's FDCONFIG.SYS\n"
    "                 or CONFIG.SYS names it with its SHELL line's /P=.\n"
    "  --ascii        draw ASCII stand-ins for the glyphs beyond ASCII (block, bar,\n"
    "                 box, shade, accented letters)\n"
    "  --utf8         draw every glyph as UTF-8 (by default only where the\n"
    "                 locale's character set is UTF-8)\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "  --             end of the options (no arguments may follow)\n"
    "\n"
    "The terminal must be at least 80x25. When standard input is not a terminal,\n"
    "keys are read from it (printf '3cqn' | vorlindex); its end counts as\n" VORLINDEX_KEY_BREAK
    ". When standard output is not a terminal, the final screen is\n"
    "printed to it as text at the end, and drawn on the terminal meanwhile if the\n"
    "keys come from one. Typed characters are read in the locale's character set.\n"
    "NO_COLOR does not apply: the colours are what the prompt is built from.\n"
    "\n"
    "After a normal end the program reports on standard error the files it wrote,\n"
    "the new prompt as DOS would show it, and warnings: a later line of\n"
    "AUTOEXEC.BAT that sets the prompt again, a prompt line too long for DOS, a\n"
    "prompt too large for a default DOS environment, a $ code in typed text, a\n"
    "screen cleared before every prompt. Colours are shown on a terminal, named\n"
    "in brackets otherwise.\n"
    "\n"
    "The prompt being built is kept after every item, however the run ends, in\n"
    "the history of the last 20 prompts: $XDG_STATE_HOME/vorlindex/history\n"
    "(~/.local/state/vorlindex/history when XDG_STATE_HOME is unset or not an\n"
    "absolute path), with the prompts of PRMPT.BAT and AUTOEXEC.BAT that a run\n"
    "replaces.\n"
    "\n"
    "Exit status: 0 after a normal end (and after " VORLINDEX_KEY_ESC
    ", y with --edit), 1 after an\n"
    "error or " VORLINDEX_KEY_BREAK
    ", 2 for a bad command line.\n"
    "\n"
    "Every run starts with the options of $XDG_CONFIG_HOME/vorlindex/config\n"
    "(~/.config/vorlindex/config when XDG_CONFIG_HOME is unset or not an absolute\n"
    "path), one a line in the command line's words (--dos 6), lines starting with\n"
    "# left out, then those of VORLINDEX_OPTIONS (separated by blanks); the\n"
    "command line wins where it gives an option again or one that excludes it. A\n"
    "line that is no option for every run is a warning, not an error.\n"
    "\n"
    "Every key, file and error number: man vorlindex\n";

namespace {

// "path, time, two-line, colour or banner"
std::string PresetNames() {
  std::string names;
  for (std::size_t i = 0; i < compose::kPresets.size(); ++i) {
    if (i > 0) names += i + 1 == compose::kPresets.size() ? " or " : ", ";
    names += compose::kPresets[i].name;
  }
  return names;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine cl;
  auto fail = [&cl](std::string message) {
    cl.action = CommandLine::Action::kUsageError;
    cl.error = std::move(message);
    return cl;
  };
  bool options_ended = false;
  bool preview = false;
  bool list_history = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options_ended) return fail("unexpected argument '" + std::string(arg) + "'");
    if (arg == "--") {
      options_ended = true;  // what follows is no option; the program takes no operands
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      cl.action = CommandLine::Action::kShowHelp;
      return cl;
    }
    if (arg == "--version") {
      cl.action = CommandLine::Action::kShowVersion;
      return cl;
    }
    if (arg == "--drive") {
      if (i + 1 >= argc) return fail("option '--drive' needs a value X=DIR");
      cl.drives.emplace_back(argv[++i]);
    } else if (arg.starts_with("--drive=")) {
      cl.drives.emplace_back(arg.substr(8));
    } else if (arg == "--preview") {
      preview = true;
      // The file is optional: a next argument that is no option names it.
      if (i + 1 < argc && argv[i + 1][0] != '-') cl.preview_file = argv[++i];
    } else if (arg.starts_with("--preview=")) {
      preview = true;
      cl.preview_file = arg.substr(10);
    } else if (arg == "--from") {
      if (i + 1 >= argc) return fail("option '--from' needs a file");
      cl.from = argv[++i];
    } else if (arg.starts_with("--from=")) {
      cl.from = std::string(arg.substr(7));
    } else if (arg == "--resume" || arg.starts_with("--resume=")) {
      // The number is optional: a next argument of digits gives it.
      std::string_view number;
      bool given = arg.size() > 8;  // --resume=N
      if (given)
        number = arg.substr(9);
      else if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9')
        number = argv[++i], given = true;
      // The history never holds more than its limit: a larger number names
      // no entry there could ever be.
      constexpr int kMost = static_cast<int>(history::kHistoryLimit);
      int n = given ? 0 : 1;
      for (char c : number) {
        if (c < '0' || c > '9') {
          n = 0;
          break;
        }
        n = std::min(n * 10 + (c - '0'), kMost + 1);  // no overflow
      }
      if (n < 1 || n > kMost)
        return fail("option '--resume' takes the number of a history entry, 1 to " +
                    std::to_string(kMost) + ", not '" + std::string(number) + "'");
      cl.resume = n;
    } else if (arg == "--preset" || arg.starts_with("--preset=")) {
      std::string_view name;
      if (arg.size() > 8) {
        name = arg.substr(9);
      } else {
        if (i + 1 >= argc) return fail("option '--preset' needs a name: " + PresetNames());
        name = argv[++i];
      }
      if (!compose::PresetNamed(name))
        return fail("option '--preset' takes " + PresetNames() + ", not '" + std::string(name) +
                    "'");
      cl.preset = std::string(name);
    } else if (arg == "--history") {
      list_history = true;
    } else if (arg == "--no-history") {
      cl.no_history = true;
    } else if (arg == "--no-config") {
      cl.no_config = true;
    } else if (arg == "--backup") {
      cl.backup = true;
    } else if (arg == "--edit") {
      cl.edit = true;
    } else if (arg == "--quiet") {
      cl.quiet = true;
    } else if (arg == "--dos" || arg.starts_with("--dos=")) {
      std::string_view value;
      if (arg.size() > 5) {
        value = arg.substr(6);
      } else {
        if (i + 1 >= argc)
          return fail("option '--dos' needs a target: " + compose::DosTargetOptions());
        value = argv[++i];
      }
      const auto target = compose::DosTargetFromOption(value);
      if (!target)
        return fail("option '--dos' takes " + compose::DosTargetOptions() + ", not '" +
                    std::string(value) + "'");
      cl.dos = *target;
      cl.dos_named = true;
    } else if (arg == "--dosbox" || arg.starts_with("--dosbox=")) {
      // The file is optional: a next argument that is no option names it.
      if (arg.size() > 8)
        cl.dosbox = std::string(arg.substr(9));
      else if (i + 1 < argc && argv[i + 1][0] != '-')
        cl.dosbox = argv[++i];
      else
        cl.dosbox = std::string();
      if (cl.dosbox->empty() && arg.size() > 8) return fail("option '--dosbox=' needs a file");
    } else if (arg == "--dosbox-flavour" || arg.starts_with("--dosbox-flavour=")) {
      std::string_view value;
      if (arg.size() > 16) {
        value = arg.substr(17);
      } else {
        if (i + 1 >= argc) return fail("option '--dosbox-flavour' needs 0.74, staging or x");
        value = argv[++i];
      }
      cl.dosbox_flavour = install::dosbox::FlavourFromOption(value);
      if (!cl.dosbox_flavour)
        return fail("option '--dosbox-flavour' takes 0.74, staging or x, not '" +
                    std::string(value) + "'");
    } else if (arg == "--dosbox-shell" || arg.starts_with("--dosbox-shell=")) {
      if (arg.size() > 14) {
        cl.dosbox_shell = std::string(arg.substr(15));
      } else {
        if (i + 1 >= argc) return fail("option '--dosbox-shell' needs a DOS path");
        cl.dosbox_shell = argv[++i];
      }
    } else if (arg == "--autoexec" || arg.starts_with("--autoexec=")) {
      if (arg.size() > 10) {
        cl.autoexec = std::string(arg.substr(11));
      } else {
        if (i + 1 >= argc) return fail("option '--autoexec' needs a file name");
        cl.autoexec = argv[++i];
      }
      if (cl.autoexec->empty()) return fail("option '--autoexec' needs a file name");
    } else if (arg == "--ascii" || arg == "--utf8") {
      const auto glyphs =
          arg == "--ascii" ? console::cp437::GlyphSet::kAscii : console::cp437::GlyphSet::kUtf8;
      if (cl.glyphs && *cl.glyphs != glyphs) return fail("--ascii and --utf8 exclude each other");
      cl.glyphs = glyphs;
    } else if (arg.starts_with("-")) {
      return fail("unknown option '" + std::string(arg) + "'");
    } else {
      return fail("unexpected argument '" + std::string(arg) + "'");
    }
  }
  if (cl.from && cl.resume) return fail("--from and --resume both name a prompt to start from");
  if (cl.preset && (cl.from || cl.resume))
    return fail(std::string("--preset and ") + (cl.from ? "--from" : "--resume") +
                " both name a prompt to start from");
  // Either DOSBox option alone stands for --dosbox with the file DOSBox
  // would load.
  if ((cl.dosbox_shell || cl.dosbox_flavour) && !cl.dosbox) cl.dosbox = std::string();
  if (list_history) {
    if (cl.dosbox || cl.autoexec)
      return fail(
          "--history only lists: --dosbox, --dosbox-flavour, --dosbox-shell and --autoexec do "
          "not apply");
    if (preview || cl.from || cl.resume || cl.edit || cl.backup || cl.preset)
      return fail(
          "--history only lists: --preview, --from, --resume, --preset, --edit and --backup do "
          "not apply");
    cl.action = CommandLine::Action::kListHistory;
    return cl;
  }
  if (preview) {
    if (cl.from || cl.backup || cl.edit || cl.resume || cl.preset)
      return fail(
          "--preview draws no screen: --from, --resume, --preset, --backup and --edit do not "
          "apply");
    if (cl.dosbox_shell || cl.autoexec)
      return fail("--preview shows what a file sets: --dosbox-shell and --autoexec do not apply");
    if (cl.preview_file.empty()) cl.preview_file = "PRMPT.BAT";
    cl.action = CommandLine::Action::kPreview;
  }
  return cl;
}

}  // namespace vorlindex
