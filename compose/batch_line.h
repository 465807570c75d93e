// What COMMAND.COM does to a line of a batch file before the command runs:
// "%" starts a parameter or a variable and is replaced, then ">", ">>" and
// "<" with the file after them, and a "|" with the command after it, are
// taken off the line as redirections and a pipe.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlindex::compose {

struct BatchEnvironment {
  std::string batch_name = "PRMPT";  // %0; %1 to %9 are empty
  // The variables set, names in upper case.
  std::vector<std::pair<std::string, std::string>> variables = {{"COMSPEC", "C:\\COMMAND.COM"}};
};

// The line as DOS 2 runs it: "%%" is one "%", "%0" to "%9" the batch
// file's name and its (here empty) arguments, "%NAME%" the variable's value;
// a "%NAME%" of a variable not set stays as "NAME%", and a "%" with no
// second one after it is dropped. DOS 3.3 and later drop an unset variable
// whole.
std::string ExpandPercent(std::string_view line, const BatchEnvironment& environment);

struct Redirection {
  enum class Kind { kOutput, kAppend, kInput, kPipe };
  Kind kind;
  std::string target;  // the file; for a pipe, the command after the "|"
};

struct BatchCommand {
  std::string command;                    // what runs: the line less its redirections
  std::vector<Redirection> redirections;  // in order; a pipe ends the list
};

BatchCommand SplitRedirections(std::string_view line);

// What the redirections of a line that sets the prompt do, as sentences
// for the user (empty when there are none), and whether the shell refuses
// the command, leaving the prompt as it was.
std::vector<std::string> RedirectionWarnings(const BatchCommand& command, bool* refused);

}  // namespace vorlindex::compose
