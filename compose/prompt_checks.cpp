#include "compose/prompt_checks.h"

#include <algorithm>

#include "compose/prompt_render.h"

namespace vorlindex::prompt {

namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

// Where the "$" signs the user typed stand in the prompt codes: each typed
// character takes one place there, | > < two.
std::vector<std::size_t> TypedDollars(const TypedText& t) {
  std::vector<std::size_t> out;
  std::size_t at = 0;
  for (char c : t.text) {
    if (at >= t.size) break;
    if (c == '$') out.push_back(t.pos + at);
    at += c == '|' || c == '>' || c == '<' ? 2 : 1;
  }
  return out;
}

void TypedCodeWarnings(const Setting& s, std::vector<std::string>& out) {
  if (s.typed == nullptr) return;
  const std::vector<Part> parts = SplitPromptCodes(s.value);
  for (const TypedText& t : *s.typed) {
    for (std::size_t at : TypedDollars(t)) {
      auto part =
          std::find_if(parts.begin(), parts.end(), [at](const Part& p) { return p.pos == at; });
      // A "$" taken as the second character of a code before it is that
      // code's concern.
      if (part == parts.end()) continue;
      std::string text = "The typed text " + Quoted(t.text) + " holds ";
      if (part->code == Code::kLoneDollar) {
        text += "a \"$\" at the end of the prompt: it shows nothing";
      } else if (at + 1 >= t.pos + t.size) {
        text += "a \"$\" at its end, which forms " + Quoted(s.value.substr(at, 2)) +
                " with the character after it: it becomes ";
        text += Meaning(part->code);
        if (s.value[at + 1] == '$') text += ", and the rest of the code after it shows as text";
      } else if (part->code == Code::kNothing) {
        text +=
            Quoted(s.value.substr(at, 2)) + ", which is no prompt code: DOS shows nothing for it";
      } else {
        text += Quoted(s.value.substr(at, 2)) + ", which DOS reads as a prompt code: it becomes ";
        text += Meaning(part->code);
      }
      out.push_back(std::move(text));
    }
  }
}

}  // namespace

std::vector<std::string> PromptWarnings(const Setting& s) {
  std::vector<std::string> out;
  const std::size_t line_length = std::max(s.line.size(), s.line_length);
  if (line_length > kBatchLineMax) {
    std::string text =
        "The prompt line is " + std::to_string(line_length) +
        " characters long, but DOS reads only the first " + std::to_string(kBatchLineMax) +
        " characters of a batch line: it is cut after " +
        Quoted(s.line.substr(kBatchLineMax - std::min<std::size_t>(kBatchLineMax, 12),
                             std::min<std::size_t>(kBatchLineMax, 12)));
    // The value is the end of the line.
    const std::size_t value_at = s.line.size() - s.value.size();
    if (value_at < kBatchLineMax &&
        PromptEffects(s.value.substr(0, kBatchLineMax - value_at)).ends_inside_sequence)
      text +=
          ", inside an escape sequence, which then swallows the first key typed after the prompt";
    out.push_back(std::move(text));
  }
  const std::size_t bytes = EnvironmentBytes(s.value) + (line_length - s.line.size());
  if (bytes > kDefaultEnvironmentRoom) {
    std::string shell = std::string(1, s.drive) + ":\\COMMAND.COM " + s.drive + ":\\ /E:1024 /P";
    out.push_back("The prompt takes " + std::to_string(bytes) +
                  " bytes of the DOS environment (\"PROMPT=\", its text and a closing 0); a "
                  "default environment of 256 bytes, with COMSPEC and PATH in it, leaves about " +
                  std::to_string(kDefaultEnvironmentRoom) +
                  ", so DOS may answer \"Out of environment space\" and cut the prompt short. A "
                  "larger environment, in CONFIG.SYS: SHELL=" +
                  shell);
  }
  const Effects effects = PromptEffects(s.value);
  if (effects.clears_screen)
    out.push_back(
        "The prompt holds $e[2J, which clears the screen before every prompt: the output of each "
        "command is wiped");
  if (effects.ends_inside_sequence)
    out.push_back(
        "The prompt ends inside an escape sequence: the first key typed after the prompt ends it "
        "and is swallowed");
  TypedCodeWarnings(s, out);
  return out;
}

}  // namespace vorlindex::prompt
