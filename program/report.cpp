#include "program/report.h"

#include <filesystem>

#include "base/ascii.h"
#include "base/dos_limits.h"
#include "base/printable.h"
#include "base/prompt_block_lines.h"
#include "batch/batch_line.h"
#include "batch/words.h"
#include "compose/prompt_checks.h"

namespace vorlindex {

namespace {

std::string Plural(long n, std::string_view word) {
  std::string out = std::to_string(n) + " " + std::string(word);
  if (n != 1) out += 's';
  return out;
}

// A host path as the report names it: absolute, and escaped, since a name
// may hold bytes a terminal would act on.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  return Printable(ec ? path : abs.lexically_normal().string());
}

// The rendering, each of its lines indented.
void AppendRendering(std::string& out, std::string_view value,
                     const compose::RenderContext& context) {
  std::string shown = RenderPrompt(value, context);
  if (shown.empty()) shown = "(nothing: an empty prompt)";
  out += "  ";
  for (char c : shown) {
    out += c;
    if (c == '\n') out += "  ";
  }
  out += '\n';
}

using batch::Quoted;

// DOSBox's own shell and PROMPT.
constexpr std::string_view kNoPromptCommand =
    "DOSBox's own shell has no PROMPT command (it answers \"Illegal command: PROMPT.\"): the "
    "prompt shows once a DOS shell, such as COMMAND.COM, runs the file in DOSBox, as shown here";

// "@" in front of a command came with DOS 3.3.
constexpr std::string_view kDos33 =
    " in DOS 3.3 and later (DOS 2 answers \"Bad command or file name\" to a line that begins "
    "with \"@\")";

// The numbers of lines as a sentence lists them: "1", "1 and 3", "1, 2 and 3".
std::string LineList(const std::vector<std::string>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    out += i == 0 ? "" : (i + 1 == numbers.size() ? " and " : ", ");
    out += numbers[i];
  }
  return out;
}

// The prompt lines of a file that do not run as it runs now: "Line 3,
// which sets the prompt, does not run ...", with `where` after the numbers.
std::string IdleSentence(const std::vector<std::string>& numbers, std::string_view where) {
  if (numbers.empty()) return {};
  const bool one = numbers.size() == 1;
  return std::string(one ? "Line " : "Lines ") + LineList(numbers) + std::string(where) +
         (one ? ", which sets the prompt, does not run" : ", which set the prompt, do not run") +
         " as the file runs with the drives as they are now";
}

// The lines below the block that set the prompt again as the file runs
// with the drives as they are now, which of them wins, and those that do
// not run.
void LaterSettingWarnings(const install::LaterLines& later, const std::string& file,
                          std::vector<std::string>& out) {
  for (const install::LaterLines::Setting& s : later.settings) {
    std::string text =
        "Line " + std::to_string(s.number) + " of " + file + ", below the new block, ";
    if (s.chained.empty()) {
      text += "sets the prompt again";
      if (s.at_sign) text += kDos33;
      text += ": " + Quoted(s.text);
    } else {
      text += "runs " + s.chained;
      text += s.chained_without_call ? " without CALL, so that " + file + " ends there; that file"
                                     : ", which";
      text += " sets the prompt again";
      if (s.at_sign) text += kDos33;
      if (s.chained_file == s.chained)
        text += " on its line " + std::to_string(s.chained_number);
      else
        text += ", through " + s.chained_file + ", on line " + std::to_string(s.chained_number) +
                " of that file";
      text += ": " + Quoted(s.chained_text);
    }
    if (s.decided != 0)
      text += ": the IF or FOR on line " + std::to_string(s.decided) +
              " decides that it runs, with the drives as they are now";
    text += ": the new prompt will not show";
    out.push_back(std::move(text));
  }
  if (later.more_settings > 0)
    out.push_back(Plural(later.more_settings, "more line") + " of " + file +
                  ", below the new block, set the prompt again");
  if (later.winner != 0 && later.settings.size() + later.more_settings > 1)
    out.push_back("Of these, line " + std::to_string(later.winner) +
                  " sets the prompt last: its prompt is the one that shows");
  std::vector<std::string> idle;
  for (long n : later.idle) idle.push_back(std::to_string(n));
  if (!idle.empty()) out.push_back(IdleSentence(idle, " of " + file + ", below the new block"));
}

void RepeatWarning(const install::InstallSummary& summary, const std::string& file,
                   std::vector<std::string>& out) {
  const install::LaterLines& later = summary.later;
  if (later.repeat_lines == 0) return;
  std::string text = "The line filter dropped " + Plural(later.repeat_lines, "line") +
                     " of the old " + file +
                     " that repeated the line before them and set no prompt: ";
  long named = 0;
  for (std::size_t i = 0; i < later.repeats.size(); ++i) {
    const install::LaterLines::Repeats& r = later.repeats[i];
    if (i > 0) text += ", ";
    text += Quoted(r.text);
    text += r.count == 1 ? " (line " + std::to_string(r.first) + ")"
                         : " (lines " + std::to_string(r.first) + " to " +
                               std::to_string(r.first + r.count - 1) + ")";
    named += r.count;
  }
  if (later.repeat_lines > named)
    text += ", and " + std::to_string(later.repeat_lines - named) + " more";
  bool backup = false;
  std::string backup_name;
  for (const auto& f : summary.written)
    if (f.dos_name.ends_with(".BAK")) {
      backup = true;
      backup_name = f.dos_name;
    }
  // AUTOEXEC.BAK, or FDAUTO.BAK beside FDAUTO.BAT.
  std::string kept_as = file.substr(file.rfind('\\') + 1);
  kept_as = kept_as.substr(0, kept_as.rfind('.')) + ".BAK";
  text += backup ? "; the old file is kept as " + backup_name
                 : "; --backup keeps the old file as " + kept_as;
  out.push_back(std::move(text));
}

void ColourWarnings(const install::LaterLines& later, const std::string& file,
                    std::vector<std::string>& out) {
  for (const install::LaterLines::Colours& c : later.colours) {
    if (c.old_prompt)
      out.push_back("The old prompt on line " + std::to_string(c.number) + " of the old " + file +
                    ", " + Quoted(c.text) +
                    ", set the screen's colours at every prompt: the new prompt's opening and "
                    "closing codes ($e[0m, $e[0;1m) reset them instead");
    else
      out.push_back("Line " + std::to_string(c.number) + " of " + file + ", " + Quoted(c.text) +
                    ", sets the screen's colours: the new prompt's opening and closing codes "
                    "($e[0m, $e[0;1m) reset them at every prompt, so they last only until the "
                    "first prompt");
  }
  if (later.more_colours > 0)
    out.push_back(Plural(later.more_colours, "more line") + " of " + file +
                  " set the screen's colours, which the new prompt resets");
}

// A later PATH or SET line that no longer fits the default environment,
// once the block has set the prompt.
// MS-DOS 2 grows the environment while AUTOEXEC.BAT runs: no line finds it
// full there.
void EnvironmentRiskWarning(const install::LaterLines& later, const std::string& file, char drive,
                            std::size_t prompt_bytes, batch::DosTarget target,
                            std::vector<std::string>& out) {
  if (batch::Rules(target).environment_grows_at_boot) return;
  const install::LaterLines::Risk* risk = nullptr;
  std::string over;
  if (later.over_dos5.number != 0 && later.at_prompt <= dos::kEnvironmentDos5) {
    risk = &later.over_dos5;
    over = "more than the 256 bytes of the default environment of DOS 5 and later";
    if (later.over_dos2.number != 0 && later.over_dos2.number != risk->number)
      over += " (in DOS 3 to 4.01, with 160 bytes, already at line " +
              std::to_string(later.over_dos2.number) + ")";
    else
      over += " (and the 160 of DOS 3 to 4.01)";
    if (later.own_peak > dos::kEnvironmentDos5)
      over += "; the file's own variables take more than 256 bytes even without the prompt";
  } else if (later.over_dos2.number != 0 && later.at_prompt <= dos::kEnvironmentDos2) {
    risk = &later.over_dos2;
    over =
        "more than the 160 bytes of the default environment of DOS 3 to 4.01 (DOS 5 and later "
        "have 256)";
    if (later.own_peak > dos::kEnvironmentDos2)
      over += "; the file's own variables take more than 160 bytes even without the prompt";
  }
  if (risk == nullptr) return;
  out.push_back(
      "Line " + std::to_string(risk->number) + " of " + file + ", " + Quoted(risk->text) +
      ", may find the environment full: the block at the top sets the prompt first (" +
      std::to_string(prompt_bytes) +
      " bytes), so with COMSPEC and the variables set by then the environment would "
      "hold " +
      std::to_string(risk->bytes) + " bytes, " + over +
      ": DOS answers \"Out of environment space\" there and does not set that variable. " +
      compose::EnvironmentRemedy(drive));
}

// Warnings quote batch lines and typed texts: shown safely.
void AppendWarnings(std::string& out, const std::vector<std::string>& warnings,
                    console::cp437::GlyphSet glyphs) {
  for (const std::string& w : warnings) {
    out += "Warning: ";
    out += compose::VisibleText(w, glyphs);
    out += ".\n";
  }
}

}  // namespace

std::string BlockPromptValue(std::string_view prompt_codes) {
  std::string value(prompt_codes);
  value += block::kEndCode;
  return value;
}

std::string BlockPromptLine(std::string_view prompt_codes) {
  return std::string(block::kPromptCommand) + BlockPromptValue(prompt_codes);
}

std::string RunReport(const install::InstallSummary& summary, std::string_view prompt_codes,
                      const std::vector<compose::TypedText>& typed, compose::RenderContext context,
                      ReportParts parts) {
  // The drive as DOS names it, in capitals, however its key was typed.
  context.drive = 'C';
  if (summary.autoexec_updated && ascii::IsLetter(summary.drive))
    context.drive = ascii::ToUpper(summary.drive);
  const std::string value = BlockPromptValue(prompt_codes);

  // The start-up file the update rewrote: AUTOEXEC.BAT, or the one the
  // drive boots with instead.
  const std::string path = summary.autoexec_updated && summary.autoexec_path.size() > 3
                               ? std::string(1, context.drive) + summary.autoexec_path.substr(1)
                               : std::string(1, context.drive) + ":\\AUTOEXEC.BAT";
  const std::string startup_name = path.substr(path.rfind('\\') + 1);

  std::string out;
  if (parts == ReportParts::kAll) {
    out += "Files written:\n";
    std::size_t width = 0;
    for (const auto& f : summary.written) width = std::max(width, f.dos_name.size());
    for (const auto& f : summary.written) {
      std::string name = f.dos_name;
      if (name.size() > 1 && name[1] == ':') name[0] = context.drive;
      out += "  " + name + std::string(width + 2 - name.size(), ' ') + Absolute(f.host_path);
      if (name.ends_with(".BAK")) {
        out += "  (the old " + startup_name + ")";
      } else if (name.ends_with(startup_name) && summary.autoexec_created) {
        out += "  (new: there was none; the new prompt block above one rem line)";
      } else if (name.ends_with(startup_name)) {
        out += "  (" + Plural(summary.lines_kept, "line") + " kept, " +
               std::to_string(summary.lines_dropped) + " dropped, below the new prompt block)";
      }
      out += '\n';
    }
    if (summary.backup_skipped) out += "No AUTOEXEC.BAK: there was no AUTOEXEC.BAT to keep.\n";

    out += "The new prompt, as " + std::string(batch::DosTargetHeading(context.target)) +
           " shows it on drive ";
    out += context.drive;
    out += ":\n";
    // Typed text is written as typed: a "%" in it is read by the batch file.
    AppendRendering(out,
                    batch::ExpandPercent(
                        value,
                        batch::EnvironmentFor(
                            context.drive, summary.autoexec_updated ? "AUTOEXEC.BAT" : "PRMPT.BAT",
                            context.target),
                        context.target),
                    context);
  }

  std::vector<std::string> warnings;
  if (!batch::Rules(context.target).prompt_command) warnings.emplace_back(kNoPromptCommand);
  const std::string& file = path;
  if (summary.autoexec_updated) LaterSettingWarnings(summary.later, file, warnings);
  const std::string line = BlockPromptLine(prompt_codes);
  compose::Setting setting{line, value, context.drive, &typed};
  setting.target = context.target;
  setting.closing_at = value.size() - block::kEndCode.size();
  // The block at the top of AUTOEXEC.BAT sets the prompt when the
  // environment holds COMSPEC alone.
  if (summary.autoexec_updated) setting.others = dos::kComspecBytes;
  for (std::string& w : compose::PromptWarnings(setting)) warnings.push_back(std::move(w));
  if (summary.autoexec_updated) {
    EnvironmentRiskWarning(summary.later, file, context.drive, compose::EnvironmentBytes(value),
                           context.target, warnings);
    ColourWarnings(summary.later, file, warnings);
    RepeatWarning(summary, file, warnings);
  }
  AppendWarnings(out, warnings, context.glyphs);
  return out;
}

namespace {

// The prompt lines alone, at their places, as a file to run.
batch::BatchRun RunOfLines(const std::vector<install::PromptLine>& lines,
                           const compose::RenderContext& context, std::string_view file_name) {
  batch::BatchFile file;
  file.name = std::string(file_name);
  for (const install::PromptLine& l : lines) {
    file.lines.resize(static_cast<std::size_t>(std::max<long>(l.number, 1)) - 1);
    file.lines.push_back(l.text);
  }
  batch::RunOptions options;
  options.target = context.target;
  options.drive = context.drive;
  return batch::RunBatch(file, options, nullptr);
}

}  // namespace

std::string PreviewReport(std::string_view file_name, const std::vector<install::PromptLine>& lines,
                          const compose::RenderContext& context, const batch::BatchRun* run) {
  batch::BatchRun own;
  if (run == nullptr) {
    own = RunOfLines(lines, context, file_name);
    run = &own;
  }
  // The file the run began with: its lines are numbered as `lines` are.
  const std::string& top = run->file;
  std::string out;
  const auto in_top = [&](const batch::PromptSet& s) { return s.file == top; };
  // The shell's answers to lines, as the run met them.
  std::string answers;
  for (const batch::RunNote& n : run->notes) {
    answers += "Line " + std::to_string(n.number);
    if (n.file != top) answers += " of " + Printable(n.file);
    answers += ", " + Quoted(compose::VisibleText(install::KeptText(n.line), context.glyphs)) +
               ": DOS answers " + Quoted(n.answer) + ".\n";
  }
  // The prompt lines of the file that do not run.
  std::vector<std::string> idle;
  for (const install::PromptLine& l : lines) {
    bool ran = false;
    for (const batch::PromptSet& s : run->settings)
      ran = ran || (in_top(s) && s.number == l.number);
    if (!ran && run->more_settings == 0) idle.push_back(std::to_string(l.number));
  }
  std::string idle_text = IdleSentence(idle, "");
  if (!idle_text.empty()) idle_text += ".\n";
  if (!run->last_ran) {
    out += Printable(file_name) + " sets no prompt as it runs now.\n" + idle_text + answers;
    return out;
  }
  const batch::PromptSet& last = *run->last_ran;
  std::size_t length = last.line.size();
  for (const install::PromptLine& l : lines)
    if (in_top(last) && l.number == last.number) length = l.length;
  std::string where = Printable(file_name);
  if (!in_top(last)) {
    // The file that ran it, and the one that ran that file, up to this one.
    where = Printable(last.file);
    for (std::size_t i = last.via.size(); i-- > 0;)
      where += (i + 1 == last.via.size() ? " (run from " : ", run from ") +
               Printable(i == 0 ? std::string(file_name) : last.via[i].file);
    where += ")";
  }
  out += where + ", line " + std::to_string(last.number) + ": " +
         compose::VisibleText(install::KeptText(last.line, length), context.glyphs) + "\n";
  const bool at_sign = last.at_sign;
  std::vector<std::string> overridden;
  for (const batch::PromptSet& s : run->settings) {
    if (&s == &run->settings.back() && s.number == last.number && s.file == last.file) break;
    if (s.refused) continue;
    overridden.push_back(std::to_string(s.number) +
                         (in_top(s) ? std::string() : " of " + Printable(s.file)));
  }
  if (!overridden.empty()) {
    out += "It overrides the prompt set on line";
    if (overridden.size() > 1) out += 's';
    out += " " + LineList(overridden);
    if (at_sign)
      out +=
          " on DOS 3.3 and later; DOS 2 answers \"Bad command or file name\" to a line that "
          "begins with \"@\" and keeps that prompt";
    out += ".\n";
  } else if (at_sign) {
    out +=
        "\"@\" before a command is new in DOS 3.3: DOS 2 answers \"Bad command or file name\" "
        "and keeps its prompt.\n";
  }
  if (last.if_line != 0)
    out += "The IF or FOR on line " + std::to_string(last.if_line) +
           " decides that it runs, with the drives as they are now.\n";
  out += idle_text + answers;
  if (!batch::Rules(context.target).prompt_command) out += std::string(kNoPromptCommand) + ".\n";
  // The line as DOS runs it: "%" expanded, then redirections taken off.
  batch::BatchCommand command;
  command.redirections = last.redirections;
  bool refused = false;
  std::vector<std::string> warnings = batch::RedirectionWarnings(command, &refused);
  if (last.refused) {
    out += "DOS does not run the command: the prompt stays as it was.\n";
    AppendWarnings(out, warnings, context.glyphs);
    return out;
  }
  const std::string& value = last.value;
  if (value.empty()) {
    out += "It sets no text: " + std::string(batch::DosTargetHeading(context.target)) +
           " shows its default prompt, ";
    const std::string_view default_prompt = batch::Rules(context.target).default_prompt;
    out += default_prompt;
    out += ", on drive ";
    out += context.drive;
    out += ":\n";
    AppendRendering(out, default_prompt, context);
    AppendWarnings(out, warnings, context.glyphs);
    return out;
  }
  out += "The prompt, as " + std::string(batch::DosTargetHeading(context.target)) +
         " shows it on drive ";
  out += context.drive;
  out += ":\n";
  AppendRendering(out, value, context);
  // The prompt's text as the line writes it: the end of the line.
  const batch::BatchLine b = batch::ReadBatchLine(last.line, context.target);
  const std::string_view written = b.kind == batch::BatchLine::Kind::kPrompt
                                       ? b.value
                                       : std::string_view(last.line).substr(last.line.size());
  compose::Setting setting{last.line, written, context.drive, nullptr};
  setting.target = context.target;
  setting.line_length = length;
  for (std::string& w : compose::PromptWarnings(setting)) warnings.push_back(std::move(w));
  AppendWarnings(out, warnings, context.glyphs);
  return out;
}

}  // namespace vorlindex
