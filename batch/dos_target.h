// Which DOS the prompt is for, and where the shells differ in how they run
// a batch file and what some "$" codes write: MS-DOS 2 pads the month of $d
// with a blank (" 3-05-2027"), the later shells with a zero ("03-05-2027");
// MS-DOS 2 keeps "NAME%" of a variable not set, the later shells drop it;
// MS-DOS 2 has neither "@" nor CALL; DOSBox's own shell has no PROMPT.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorlindex::batch {

enum class DosTarget {
  kMsDos2,   // MS-DOS 2.x, as its COMMAND.COM was seen to show it
  kMsDos6,   // MS-DOS 3.3 to 6.22 and the DOS of Windows 9x, as documented
  kFreeDos,  // FreeDOS and its FreeCOM, as documented
  kDosboxX,  // the built-in shell of DOSBox-X, as its source reads batch lines
  kDosbox,   // DOSBox 0.74 and Staging: a DOS shell started in it
};

// What a target's shell does, as far as a prompt and the batch file that
// sets it are concerned.
struct DosRules {
  bool at_sign = true;                // "@" in front of a command hides it
  bool call = true;                   // CALL runs a batch file and comes back
  bool keeps_unset_variable = false;  // "%NAME%" not set stays as "NAME%"
  bool keeps_lone_percent = false;    // a "%" with no second one stays
  bool blank_padded_month = false;    // $d: " 3-05-2027"
  // %0 of AUTOEXEC.BAT run at start-up is empty: the shell starts it with
  // no name (MS-DOS 2.0's and 4.0's COMMAND.COM, by their source).
  bool boot_file_unnamed = false;
  std::size_t environment = 256;  // the default environment, in bytes
  // The environment holds an empty "PATH=" until PATH is set (MS-DOS 2's
  // COMMAND.COM builds it so).
  bool empty_path_variable = false;
  // The environment grows as AUTOEXEC.BAT sets variables at start-up, and
  // is held to its size only after it.
  bool environment_grows_at_boot = false;
  // The shell that runs the batch file knows PROMPT. DOSBox's own shell
  // does not: a DOS shell (COMMAND.COM) started in it does.
  bool prompt_command = true;
  // What $v writes.
  std::string_view version = "MS-DOS Version 6.22";
  // $d: the weekday and the month first ("Fri 03-05-2027"), or, as
  // DOSBox-X's shell writes it, the day first and no weekday ("05-03-2027").
  bool date_day_first = false;
  // $t: the hour blank-padded (" 7:00:00.00"); DOSBox-X's shell writes it
  // as it is ("7:00:00.00").
  bool time_padded_hour = true;
  // $h: backspace, blank, backspace; DOSBox-X's shell writes the backspace
  // alone, which erases nothing.
  bool backspace_erases = true;
  // PROMPT skips the blanks, ",", ";" and "=" between its name and its
  // text; DOSBox-X's shell drops the one character after the name alone, so
  // that "PROMPT ,;x" sets ",;x".
  bool prompt_skips_separators = true;
  // What PROMPT with no text shows: DOS's default prompt; DOSBox-X's shell
  // sets $P$G.
  std::string_view default_prompt = "$n$g";
  // $a, $c, $f and $s write "&", "(", ")" and a blank in DOSBox-X's shell;
  // the other shells know no such codes and drop them.
  bool punctuation_codes = false;
  // The console driver the prompt is written through: ANSI.SYS, DOSBox
  // 0.74's own console or DOSBox-X's (the console layer holds their rules).
  enum class Console { kAnsiSys, kDosbox, kDosboxX };
  Console console = Console::kAnsiSys;
};

struct DosTargetName {
  DosTarget target;
  std::string_view option;   // the value of --dos
  std::string_view heading;  // "as MS-DOS 6.22 shows it"
  DosRules rules;
};

inline constexpr std::array<DosTargetName, 5> kDosTargets = {{
    {DosTarget::kMsDos2, "2", "MS-DOS 2",
     DosRules{.at_sign = false,
              .call = false,
              .keeps_unset_variable = true,
              .blank_padded_month = true,
              .boot_file_unnamed = true,
              .environment = 160,
              .empty_path_variable = true,
              .environment_grows_at_boot = true,
              .version = "MS-DOS Version  2.00"}},
    {DosTarget::kMsDos6, "6", "MS-DOS 6.22", DosRules{.boot_file_unnamed = true}},
    {DosTarget::kFreeDos, "freedos", "FreeDOS", DosRules{.version = "FreeCOM version 0.86"}},
    {DosTarget::kDosboxX, "dosbox-x", "DOSBox-X",
     DosRules{.version = "DOSBox-X version 2025.02.01. Reported DOS version 5.00.",
              .date_day_first = true,
              .time_padded_hour = false,
              .backspace_erases = false,
              .prompt_skips_separators = false,
              .default_prompt = "$p$g",
              .punctuation_codes = true,
              .console = DosRules::Console::kDosboxX}},
    {DosTarget::kDosbox, "dosbox", "DOSBox",
     DosRules{.prompt_command = false, .console = DosRules::Console::kDosbox}},
}};

inline constexpr DosTarget kDefaultDosTarget = DosTarget::kMsDos6;

// The values of --dos, as a message lists them: "2, 6, freedos, ...".
inline std::string DosTargetOptions() {
  std::string out;
  for (std::size_t i = 0; i < kDosTargets.size(); ++i) {
    if (i > 0) out += i + 1 == kDosTargets.size() ? " or " : ", ";
    out += kDosTargets[i].option;
  }
  return out;
}

inline std::optional<DosTarget> DosTargetFromOption(std::string_view option) {
  for (const DosTargetName& t : kDosTargets)
    if (t.option == option) return t.target;
  return std::nullopt;
}

inline const DosTargetName& DosTargetEntry(DosTarget target) {
  for (const DosTargetName& t : kDosTargets)
    if (t.target == target) return t;
  return kDosTargets[0];
}

inline std::string_view DosTargetHeading(DosTarget target) {
  return DosTargetEntry(target).heading;
}

inline const DosRules& Rules(DosTarget target) {
  return DosTargetEntry(target).rules;
}

}  // namespace vorlindex::batch
