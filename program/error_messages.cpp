#include "program/error_messages.h"

#include <string_view>

#include "base/ascii.h"
#include "base/dos_error.h"
#include "base/printable.h"

namespace vorlindex {

namespace {

constexpr std::string_view kInputEnded = "standard input ended before the program did";
constexpr std::string_view kInputEndedAdvice =
    "give every key up to the quit, e.g. printf '3cqn' | vorlindex";
constexpr std::string_view kUnknown = "a file operation on {file} failed";

// Whether a DOS name starts with a drive ("C:\AUTOEXEC.BAT"); its first
// character is then the drive key as typed, whatever key that was.
bool HasDrive(const std::string& name) {
  return name.size() >= 2 && name[1] == ':';
}

std::string Fill(std::string_view text, const RunEnd& end) {
  const std::string& file = end.failure.file;
  std::string dir;
  if (end.drive_dir)
    dir = *end.drive_dir;
  else if (!HasDrive(file))
    dir = "the current directory";
  else
    dir = "its directory";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with("{file}")) {
      out += file.empty() ? "a file" : Printable(file);
      i += 6;
    } else if (text.substr(i).starts_with("{dir}")) {
      out += dir;
      i += 5;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Error 103 comes from the AUTOEXEC.BAT of the drive key typed, which could
// be neither opened nor created: say why that key named no usable file.
void DriveText(const RunEnd& end, std::string* what, std::string* advice) {
  char key = end.failure.file[0];
  if (end.drive_dir) {
    *what = Fill("{file} could be neither opened nor created in {dir}", end);
    *advice = "check that the directory exists and is writable, and the file readable";
  } else if (ascii::IsLetter(key)) {
    std::string drive(1, ascii::ToUpper(key));
    *what = "no drive " + drive + ": is mapped";
    *advice = "use --drive " + drive + "=DIR";
  } else {
    *what = key > ' ' && key < 127 ? "'" + std::string(1, key) + "' is not a drive letter"
                                   : "the key typed is not a letter";
    *advice = "type a mapped drive letter";
  }
}

}  // namespace

std::string ErrorLine(const RunEnd& end) {
  if (end.code == 0) return {};
  std::string what, advice;
  const dos_error::Entry* text = dos_error::Find(end.code);
  if (end.code == dos_error::kBreak && end.input_ended) {
    what = kInputEnded;
    advice = kInputEndedAdvice;
  } else if (end.code == dos_error::kFileNotOpen && HasDrive(end.failure.file)) {
    DriveText(end, &what, &advice);
  } else if (text != nullptr && !text->what.empty()) {
    what = Fill(text->what, end);
    advice = Fill(text->advice, end);
  } else {
    what = Fill(kUnknown, end);
  }
  // What the file layer could tell goes before the number's own words.
  if (!end.failure.reason.empty()) what = end.failure.reason;
  if (!end.failure.advice.empty()) advice = end.failure.advice;
  // Unless the failure is that file's own, whose words say so.
  if (!end.replaced.empty() && end.replaced != end.failure.file)
    what += "; " + Printable(end.replaced) + " had been updated by then";
  std::string line = "vorlindex: error " + std::to_string(end.code) + ": " + what;
  if (!advice.empty()) line += " (" + advice + ")";
  if (end.prompt_kept) {
    line += "; ";
    line += kResumeHint;
  }
  line += '\n';
  return line;
}

std::string ResumeNote() {
  std::string note(kResumeHint);
  note[0] = 'T';
  note += '.';
  return note;
}

}  // namespace vorlindex
