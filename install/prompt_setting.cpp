#include "install/prompt_setting.h"

#include "base/ascii.h"
#include "install/text_file.h"

namespace vorlindex::install {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Whether `text` begins with `word` (upper case) in any case.
bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (ascii::ToUpper(text[i]) != word[i]) return false;
  return true;
}

}  // namespace

std::optional<std::string_view> PromptSetBy(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (IsBlank(line[i]) || line[i] == '@')) ++i;
  std::string_view rest = line.substr(i);
  if (StartsWithWord(rest, "PROMPT")) {
    rest.remove_prefix(6);
    if (!rest.empty() && !IsBlank(rest[0]) && rest[0] != '=') return std::nullopt;  // PROMPTS...
    while (!rest.empty() && (IsBlank(rest[0]) || rest[0] == '=')) rest.remove_prefix(1);
    return rest;
  }
  if (StartsWithWord(rest, "SET") && rest.size() > 3 && IsBlank(rest[3])) {
    rest.remove_prefix(3);
    while (!rest.empty() && IsBlank(rest[0])) rest.remove_prefix(1);
    // The variable's name runs to the "=": "SET PROMPT =" names another.
    if (StartsWithWord(rest, "PROMPT") && rest.size() > 6 && rest[6] == '=') return rest.substr(7);
  }
  return std::nullopt;
}

int16_t ReadPromptLines(DosFiles& files, std::string_view dos_name,
                        std::vector<PromptLine>* lines) {
  TextFile f;
  files.Assign(f, dos_name);
  files.Reset(f);
  int16_t err = files.TakeIoResult();
  std::string line;
  long number = 0;
  bool eof = false;
  while (err == 0 && !eof) {
    files.ReadLn(f, line);
    ++number;
    if ((err = files.TakeIoResult())) break;
    if (PromptSetBy(line)) lines->push_back({number, line});
    eof = files.Eof(f);
    err = files.TakeIoResult();
  }
  return err;
}

}  // namespace vorlindex::install
