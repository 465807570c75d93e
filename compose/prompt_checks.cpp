#include "compose/prompt_checks.h"

#include <algorithm>

#include "batch/run.h"
#include "batch/words.h"
#include "compose/colour_table.h"
#include "compose/prompt_render.h"

namespace vorlindex::compose {

namespace {

using batch::Quoted;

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

// The name of the picker colour set last before `at`, or "".
std::string_view ColourBefore(std::string_view value, std::size_t at) {
  std::size_t best = std::string_view::npos;
  int colour = -1;
  const std::string_view before = value.substr(0, at);
  for (const PickerColour& c : kPickerColours) {
    const std::size_t pos = before.rfind(c.code);
    if (pos != std::string_view::npos && (best == std::string_view::npos || pos > best)) {
      best = pos;
      colour = c.screen_colour;
    }
  }
  return colour < 0 ? std::string_view() : ColourName(colour);
}

// What the shell shows where a typed "$" at the end of a text meets the code
// after it: the "$" and the rest of that code up to the next "$".
std::string ShownAfter(std::string_view value, std::size_t at) {
  std::size_t end = value.find('$', at + 2);
  if (end == std::string_view::npos) end = value.size();
  return "$" + std::string(value.substr(at + 2, end - at - 2));
}

void TypedCodeWarnings(const Setting& s, std::vector<std::string>& out) {
  if (s.typed == nullptr) return;
  const std::vector<Part> parts = SplitPromptCodes(s.value, s.target);
  for (const TypedText& t : *s.typed) {
    std::size_t k = 0;  // in the typed text
    for (std::size_t at : TypedDollars(t)) {
      k = t.text.find('$', k);
      const std::string typed_pair = t.text.substr(k, 2);
      ++k;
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
        if (s.value[at + 1] == '$' && at + 1 == s.closing_at) {
          const std::string_view colour = ColourBefore(s.value, at);
          text += ", so the closing code after it shows as the text " +
                  Quoted(ShownAfter(s.value, at)) +
                  " at the end of the prompt and does not run: what is typed after the prompt "
                  "stays in the prompt's last colour";
          if (!colour.empty()) text += " (" + std::string(colour) + ")";
        } else if (s.value[at + 1] == '$') {
          text += ", and the rest of the code after it shows as text: DOS shows " +
                  Quoted(ShownAfter(s.value, at));
        }
      } else if (typed_pair.size() == 2 &&
                 (typed_pair[1] == '|' || typed_pair[1] == '>' || typed_pair[1] == '<')) {
        // The character after it is written as a code of its own.
        text += Quoted(typed_pair) + ": the " + Quoted(typed_pair.substr(1)) + " is written as " +
                Quoted(s.value.substr(at + 1, 2)) +
                ", and the \"$\" before it makes a \"$$\" of its \"$\": DOS shows " +
                Quoted("$" + std::string(s.value.substr(at + 2, 1))) + " for " + Quoted(typed_pair);
      } else if (part->code == Code::kNothing) {
        text += Quoted(typed_pair) + ", which is no prompt code: DOS shows nothing for it";
      } else {
        text += Quoted(typed_pair) + ", which DOS reads as a prompt code: it becomes ";
        text += Meaning(part->code);
      }
      out.push_back(std::move(text));
    }
  }
}

// A batch file reads "%" as the start of a parameter or a variable; the
// text is written as typed, since "%PATH%" may be meant.
void TypedPercentWarnings(const Setting& s, std::vector<std::string>& out) {
  if (s.typed == nullptr) return;
  for (const TypedText& t : *s.typed) {
    if (t.text.find('%') == std::string::npos) continue;
    out.push_back("The typed text " + Quoted(t.text) +
                  " holds \"%\", which a batch file reads as the start of a parameter (%1) or "
                  "a variable (%PATH%): DOS drops or replaces it, as the preview shows (MS-DOS 2 "
                  "keeps an unset variable as its name and closing %, the later shells drop it "
                  "whole, with both of its %); type %% for a single %");
  }
}

}  // namespace

std::string EnvironmentRemedy(char drive) {
  const std::string d(1, drive);
  return "A larger environment, in CONFIG.SYS of DOS 3.2 and later: SHELL=" + d +
         ":\\COMMAND.COM " + d +
         ":\\ /E:1024 /P (MS-DOS 2 has no /E switch: it answers \"Specified COMMAND search "
         "directory bad\" once and starts with its own environment)";
}

Gauge PromptGauge(const Setting& s) {
  Gauge g;
  g.line = std::max(s.line.size(), s.line_length);
  g.line_limit = dos::kBatchLineCut;
  g.environment = EnvironmentBytes(s.value) + (g.line - s.line.size());
  g.environment_room = s.others == 0
                           ? kDefaultEnvironmentRoom
                           : dos::kEnvironmentDos5 -
                                 std::min(dos::kEnvironmentDos5, s.others + dos::kEnvironmentEnd);
  return g;
}

std::string GaugeText(const Gauge& g) {
  return "line " + std::to_string(g.line) + "/" + std::to_string(g.line_limit) + " env " +
         std::to_string(g.environment) + "/" + std::to_string(g.environment_room);
}

std::vector<std::string> PromptWarnings(const Setting& s) {
  std::vector<std::string> out;
  const std::size_t line_length = std::max(s.line.size(), s.line_length);
  if (line_length > dos::kBatchLineCut) {
    const std::size_t cut = dos::kBatchLineCut;
    std::string text =
        "The prompt line is " + std::to_string(line_length) +
        " characters long: DOS 3.3 and later read only the first " + std::to_string(cut) +
        " characters of a batch line and cut it after " +
        Quoted(s.line.substr(cut - std::min<std::size_t>(cut, 12), std::min<std::size_t>(cut, 12)));
    // The value is the end of the line.
    const std::size_t value_at = s.line.size() - s.value.size();
    if (value_at < cut &&
        PromptEffects(s.value.substr(0, cut - value_at), s.target).ends_inside_sequence)
      text +=
          ", inside an escape sequence, which then takes the echo of the first key typed after "
          "the prompt";
    if (line_length <= dos::kBatchLineWholeDos2)
      text += "; DOS 2 reads it whole";
    else
      text += "; in DOS 2 a batch line of more than " + std::to_string(dos::kBatchLineWholeDos2) +
              " characters overwrites the shell's own memory: it may hang, repeat an error "
              "endlessly, answer \"Out of environment space\" for no reason or end the shell";
    out.push_back(std::move(text));
  }
  const std::size_t bytes = EnvironmentBytes(s.value) + (line_length - s.line.size());
  const std::string takes = "The prompt takes " + std::to_string(bytes) +
                            " bytes of the DOS environment (\"PROMPT=\", its text and a "
                            "closing 0)";
  const std::string fails =
      "DOS answers \"Out of environment space\" and keeps only the part of the prompt that fits. " +
      EnvironmentRemedy(s.drive);
  if (s.others == 0) {
    if (bytes > kDefaultEnvironmentRoom)
      out.push_back(takes + "; the default environment of DOS 5 and later, 256 bytes with " +
                    "COMSPEC and a PATH in it, leaves about " +
                    std::to_string(kDefaultEnvironmentRoom) +
                    " (DOS 2 to 4.01 have only 160 bytes), so " + fails);
  } else if (batch::Rules(s.target).environment_grows_at_boot) {
    // The block at the top of AUTOEXEC.BAT sets the prompt whole while the
    // environment grows; PRMPT.BAT, run by hand after the start-up, finds it
    // at its size.
    const std::string line = std::string(s.line);
    batch::RunOptions options;
    options.target = s.target;
    options.drive = s.drive;
    const batch::BatchRun after = batch::RunBatch({"PRMPT.BAT", {line}}, options, nullptr);
    options.boot = true;
    const batch::BatchRun boot = batch::RunBatch({"AUTOEXEC.BAT", {line}}, options, nullptr);
    if (after.winner && boot.winner && after.winner->value.size() < boot.winner->value.size())
      out.push_back(
          takes + ": " + std::string(batch::DosTargetHeading(s.target)) +
          " grows the environment while AUTOEXEC.BAT runs at start-up, so the block there sets it "
          "whole, but after the start-up it holds " +
          std::to_string(batch::Rules(s.target).environment) +
          " bytes: PRMPT.BAT, run by hand then, gets \"Out of environment space\" and keeps the "
          "first " +
          std::to_string(after.winner->value.size()) + " of the prompt's " +
          std::to_string(boot.winner->value.size()) + " characters");
  } else {
    const std::size_t at = s.others + bytes + dos::kEnvironmentEnd;
    const std::string with =
        "; with COMSPEC, all that the environment holds when the block at "
        "the top of AUTOEXEC.BAT sets it, that is " +
        std::to_string(at) + " bytes, ";
    if (at > dos::kEnvironmentDos5)
      out.push_back(takes + with +
                    "more than the 256 bytes of the default environment of DOS 5 and later "
                    "(160 in DOS 2 to 4.01): " +
                    fails);
    else if (at > dos::kEnvironmentDos2)
      out.push_back(takes + with +
                    "which fits the 256 bytes of the default environment of DOS 5 and later "
                    "but not the 160 of DOS 2 to 4.01: there " +
                    fails);
  }
  const Effects effects = PromptEffects(s.value, s.target);
  if (effects.clears_screen)
    out.push_back("The prompt holds " + effects.clear_code +
                  ", which clears the screen before every prompt: the output of each command is "
                  "wiped");
  if (effects.ends_inside_sequence)
    out.push_back(
        "The prompt ends inside an escape sequence: the first key typed after the prompt ends it, "
        "so that its echo does not show (the key itself still counts)");
  // Concealed text is told of on every console: where the target's shows
  // it, the warning says that ANSI.SYS would hide it.
  if (PromptEffects(s.value).conceals)
    out.push_back(!ConsoleRules(s.target).conceals
                      ? "The prompt holds $e[8m (concealed): DOSBox shows the text after it "
                        "anyway, as the preview shows, but ANSI.SYS hides it"
                      : "The prompt holds $e[8m (concealed): ANSI.SYS hides the text after it, "
                        "as the preview shows, but DOSBox shows it anyway");
  TypedCodeWarnings(s, out);
  TypedPercentWarnings(s, out);
  return out;
}

}  // namespace vorlindex::compose
