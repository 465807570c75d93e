#include "program/report.h"

#include <filesystem>

#include "base/ascii.h"
#include "base/prompt_block_lines.h"
#include "compose/batch_line.h"
#include "compose/prompt_checks.h"

namespace vorlindex {

namespace {

// The environment a batch file on `drive` runs in, as far as the preview
// assumes one: COMSPEC only.
prompt::BatchEnvironment EnvironmentFor(char drive, std::string_view file_name) {
  prompt::BatchEnvironment env;
  env.variables = {{"COMSPEC", std::string(1, drive) + ":\\COMMAND.COM"}};
  // %0: the file's name without its extension.
  std::size_t start = file_name.find_last_of("/\\:");
  start = start == std::string_view::npos ? 0 : start + 1;
  std::string_view base = file_name.substr(start);
  base = base.substr(0, base.find('.'));
  env.batch_name.clear();
  for (char c : base) env.batch_name += ascii::ToUpper(c);
  return env;
}

std::string Plural(long n, std::string_view word) {
  std::string out = std::to_string(n) + " " + std::string(word);
  if (n != 1) out += 's';
  return out;
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.lexically_normal().string();
}

// The rendering, each of its lines indented.
void AppendRendering(std::string& out, std::string_view value,
                     const prompt::RenderContext& context) {
  std::string shown = RenderPrompt(value, context);
  if (shown.empty()) shown = "(nothing: an empty prompt)";
  out += "  ";
  for (char c : shown) {
    out += c;
    if (c == '\n') out += "  ";
  }
  out += '\n';
}

// Warnings quote batch lines and typed texts: shown safely.
void AppendWarnings(std::string& out, const std::vector<std::string>& warnings,
                    console::cp437::GlyphSet glyphs) {
  for (const std::string& w : warnings) {
    out += "Warning: ";
    out += prompt::VisibleText(w, glyphs);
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
                      const std::vector<prompt::TypedText>& typed, prompt::RenderContext context) {
  std::string out = "Files written:\n";
  std::size_t width = 0;
  for (const auto& f : summary.written) width = std::max(width, f.dos_name.size());
  for (const auto& f : summary.written) {
    out +=
        "  " + f.dos_name + std::string(width + 2 - f.dos_name.size(), ' ') + Absolute(f.host_path);
    if (f.dos_name.ends_with(".BAK")) {
      out += "  (the old AUTOEXEC.BAT)";
    } else if (f.dos_name.ends_with("AUTOEXEC.BAT")) {
      out += "  (";
      if (summary.autoexec_created) out += "there was none: created, then ";
      out += Plural(summary.lines_kept, "line") + " kept, " +
             std::to_string(summary.lines_dropped) + " dropped, below the new prompt block)";
    }
    out += '\n';
  }
  if (summary.backup_skipped) out += "No AUTOEXEC.BAK: there was no AUTOEXEC.BAT to keep.\n";

  context.drive = 'C';
  if (summary.autoexec_updated && ascii::IsLetter(summary.drive))
    context.drive = ascii::ToUpper(summary.drive);

  const std::string value = BlockPromptValue(prompt_codes);
  out += "The new prompt, as DOS shows it on drive ";
  out += context.drive;
  out += ":\n";
  // Typed text is written as typed: a "%" in it is read by the batch file.
  AppendRendering(out,
                  prompt::ExpandPercent(
                      value, EnvironmentFor(context.drive, summary.autoexec_updated ? "AUTOEXEC.BAT"
                                                                                    : "PRMPT.BAT")),
                  context);

  std::vector<std::string> warnings;
  for (const install::PromptLine& line : summary.prompt_set_again) {
    warnings.push_back("Line " + std::to_string(line.number) + " of " +
                       std::string(1, summary.drive) + ":\\AUTOEXEC.BAT, below the new block, " +
                       "sets the prompt again: \"" + line.text +
                       "\": the new prompt will not show");
  }
  if (summary.more_prompt_set_again > 0) {
    warnings.push_back(Plural(summary.more_prompt_set_again, "more line") + " of " +
                       std::string(1, summary.drive) + ":\\AUTOEXEC.BAT, below the new block, " +
                       (summary.more_prompt_set_again == 1 ? "sets" : "set") +
                       " the prompt again: the new prompt will not show");
  }
  const std::string line = BlockPromptLine(prompt_codes);
  prompt::Setting setting{line, value, context.drive, &typed};
  for (std::string& w : prompt::PromptWarnings(setting)) warnings.push_back(std::move(w));
  AppendWarnings(out, warnings, context.glyphs);
  return out;
}

std::string PreviewReport(std::string_view file_name, const std::vector<install::PromptLine>& lines,
                          const prompt::RenderContext& context) {
  const install::PromptLine& last = lines.back();
  std::string out = std::string(file_name) + ", line " + std::to_string(last.number) + ": " +
                    prompt::VisibleText(last.text, context.glyphs) + "\n";
  const bool at_sign = last.text.find_first_not_of(" \t") != std::string::npos &&
                       last.text[last.text.find_first_not_of(" \t")] == '@';
  if (lines.size() > 1) {
    out += "It overrides the prompt set on line";
    if (lines.size() > 2) out += 's';
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      out += i == 0 ? " " : (i + 2 == lines.size() ? " and " : ", ");
      out += std::to_string(lines[i].number);
    }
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
  // The line as DOS runs it: "%" expanded, then redirections taken off.
  const std::string expanded =
      prompt::ExpandPercent(last.text, EnvironmentFor(context.drive, file_name));
  const prompt::BatchCommand command = prompt::SplitRedirections(expanded);
  bool refused = false;
  std::vector<std::string> warnings = prompt::RedirectionWarnings(command, &refused);
  std::string value(install::PromptSetBy(command.command).value_or(""));
  if (refused) {
    out += "DOS does not run the command: the prompt stays as it was.\n";
    AppendWarnings(out, warnings, context.glyphs);
    return out;
  }
  if (value.empty()) {
    out += "It sets no text: DOS shows its default prompt, ";
    out += prompt::kDefaultPrompt;
    out += ", on drive ";
    out += context.drive;
    out += ":\n";
    AppendRendering(out, prompt::kDefaultPrompt, context);
    AppendWarnings(out, warnings, context.glyphs);
    return out;
  }
  out += "The prompt, as DOS shows it on drive ";
  out += context.drive;
  out += ":\n";
  AppendRendering(out, value, context);
  prompt::Setting setting{last.text, *install::PromptSetBy(last.text), context.drive, nullptr};
  for (std::string& w : prompt::PromptWarnings(setting)) warnings.push_back(std::move(w));
  AppendWarnings(out, warnings, context.glyphs);
  return out;
}

}  // namespace vorlindex
