// A DOSBox configuration file as text: which DOSBox it is for, its
// [autoexec] section (the batch file DOSBox runs at start), the drives that
// section's mount lines map, and the file rewritten with the prompt block in
// that section. Nothing here touches a file.
//
// DOSBox reads the section line by line, each trimmed of blanks; an empty
// line and one that begins with "#" or "%" is skipped. DOSBox 0.74 and
// DOSBox-X keep what is left, each line and a line end, in a buffer of 4096
// bytes, and stop with "Autoexec.bat file overflow" when it would pass that.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlindex::install::dosbox {

enum class Flavour {
  kDosbox074,  // DOSBox 0.74: no PROMPT command; code page 437
  kStaging,    // DOSBox Staging: no PROMPT command; UTF-8
  kX,          // DOSBox-X: PROMPT and ANSI colours; code page 437
};

struct FlavourName {
  Flavour flavour;
  std::string_view option;  // the value of --dosbox-flavour
  std::string_view name;    // as the user knows it
};
inline constexpr std::array<FlavourName, 3> kFlavours = {{
    {Flavour::kDosbox074, "0.74", "DOSBox 0.74"},
    {Flavour::kStaging, "staging", "DOSBox Staging"},
    {Flavour::kX, "x", "DOSBox-X"},
}};
std::optional<Flavour> FlavourFromOption(std::string_view option);
std::string_view NameOf(Flavour flavour);
// Whether the flavour's built-in shell shows a prompt that PROMPT sets.
inline bool ShellShowsPrompt(Flavour flavour) {
  return flavour == Flavour::kX;
}

// The flavour of a file, by the header comment DOSBox writes at its top
// ("# This is the configuration file for DOSBox-X ..."), else by its name
// (dosbox-x*.conf, dosbox-staging*.conf, dosbox-0.74*.conf), else DOSBox
// 0.74; `why` says which of these told it, for the report.
struct FlavourFound {
  Flavour flavour = Flavour::kDosbox074;
  std::string why;
};
FlavourFound TellFlavour(std::string_view file_name, std::string_view text);

// A line of the file: its text is [begin, end), without its line end; the
// next line begins at `next`.
struct ConfLine {
  std::size_t begin = 0, end = 0, next = 0;
};
std::vector<ConfLine> SplitLines(std::string_view text);

// A mount or imgmount line of the section, as DOSBox's MOUNT reads it:
// words split at blanks, a quoted word taken as it is between its quotes
// (no escapes), switches ("-t cdrom", "-u", "-label NAME", ...) anywhere,
// then the drive letter (with or without ":") and the directory.
struct Mount {
  enum class Kind {
    kDirectory,  // mount c ~/dos
    kCdrom,      // mount d /media/cd -t cdrom: read-only
    kUnmount,    // mount -u c
    kImage,      // imgmount c disk.img: a disk image, no directory
  };
  Kind kind = Kind::kDirectory;
  char letter = 0;   // upper case; 0 where the line names none
  std::string path;  // as written, quotes taken off; ~ not expanded (an image: its first)
  // An imgmount of a FAT hard disk or floppy: not "-t iso" or "-t cdrom",
  // not "-fs none".
  bool fat_image = true;
  long line = 0;     // its line number in the file, from 1
  std::string text;  // the line, trimmed
};
// The line as a mount line, or nothing when it is none (or names no drive
// letter that MOUNT would take).
std::optional<Mount> ReadMountLine(std::string_view line);

// The drives the file's [autoexec] lines leave mapped: each mount in order,
// an unmount taking back an earlier one. Image mounts are listed apart.
struct ConfDrives {
  std::vector<Mount> mapped;  // one per letter, by letter
  std::vector<Mount> images;  // imgmount lines: nothing mapped
};
ConfDrives DrivesOf(std::string_view text);

// `path` with a leading "~" or "~user" expanded as DOSBox does, through
// `home_of` ("" for the user running), which gives nothing for an unknown
// user (the path then stays as it is).
std::string ExpandHome(std::string_view path,
                       const std::function<std::optional<std::string>(std::string_view)>& home_of);

// The lines of every [autoexec] section in order, trimmed, with their line
// numbers from 1; the lines DOSBox skips left out.
struct AutoexecLine {
  long number = 0;
  std::string_view text;
};
std::vector<AutoexecLine> AutoexecLines(std::string_view text);

// How DOSBox 0.74 and DOSBox-X count the section: each line that is kept,
// trimmed, and a line end, with the line end and the end mark of the whole.
std::size_t AutoexecBytes(std::string_view text);
inline constexpr std::size_t kAutoexecLimit = 4096;

// What to write: the prompt block for the flavour (DOSBox-X: as at the top
// of AUTOEXEC.BAT; 0.74 and Staging: the same with "SET PROMPT=" instead of
// "Prompt "), and `shell`, when not empty, the DOS path of a real DOS
// shell's COMMAND.COM, which the section's last two lines start: COMSPEC set
// to it first (without it, the shell finds DOSBox's own Z:\COMMAND.COM
// where it looks for itself, and stops with "Invalid COMMAND.COM"), then the
// shell itself, which keeps the PROMPT of the environment it is given.
struct Install {
  Flavour flavour = Flavour::kDosbox074;
  std::string prompt_codes;  // code page 437
  std::string shell;         // e.g. "D:\DOS\COMMAND.COM"
};
// The lines of the block, in the encoding the flavour reads, without line
// ends.
std::vector<std::string> BlockLines(const Install& install);
// The lines that start the shell: "SET COMSPEC=" and its path, then the path.
std::vector<std::string> ShellLines(std::string_view shell);

// The file with the block put into its last [autoexec] section (after its
// last mount or imgmount line, else at its top), the section's earlier
// prompt lines and blocks dropped, and the shell's lines last in the
// section (the same lines earlier in it dropped); a file without the section gets one at its end.
// Every other byte stays as it was; the lines written end as the file's first line does (LF where
// it has none).
struct Rewritten {
  std::string text;
  std::string problem;       // not empty: the result cannot be used, nothing to write
  std::size_t sections = 0;  // [autoexec] sections of the old file
  bool section_added = false;
  long block_line = 0;             // where the block begins in the new file, from 1
  long dropped = 0;                // lines of the section dropped
  std::size_t autoexec_bytes = 0;  // of the new file, as AutoexecBytes() counts
};
Rewritten Rewrite(std::string_view text, const Install& install);

}  // namespace vorlindex::install::dosbox
