#include "program/report.h"

#include <filesystem>

#include "base/ascii.h"
#include "base/prompt_block_lines.h"
#include "compose/prompt_checks.h"

namespace vorlindex {

namespace {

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
                      const std::vector<prompt::TypedText>& typed, prompt::RenderContext context,
                      ReportParts parts) {
  // The drive as DOS names it, in capitals, however its key was typed.
  context.drive = 'C';
  if (summary.autoexec_updated && ascii::IsLetter(summary.drive))
    context.drive = ascii::ToUpper(summary.drive);
  const std::string value = BlockPromptValue(prompt_codes);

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
        out += "  (the old AUTOEXEC.BAT)";
      } else if (name.ends_with("AUTOEXEC.BAT") && summary.autoexec_created) {
        out += "  (new: there was none; the new prompt block above one rem line)";
      } else if (name.ends_with("AUTOEXEC.BAT")) {
        out += "  (" + Plural(summary.lines_kept, "line") + " kept, " +
               std::to_string(summary.lines_dropped) + " dropped, below the new prompt block)";
      }
      out += '\n';
    }
    if (summary.backup_skipped) out += "No AUTOEXEC.BAK: there was no AUTOEXEC.BAT to keep.\n";

    out += "The new prompt, as DOS shows it on drive ";
    out += context.drive;
    out += ":\n";
    AppendRendering(out, value, context);
  }

  std::vector<std::string> warnings;
  for (const install::PromptLine& line : summary.prompt_set_again) {
    warnings.push_back("Line " + std::to_string(line.number) + " of " +
                       std::string(1, context.drive) + ":\\AUTOEXEC.BAT, below the new block, " +
                       "sets the prompt again: \"" + line.text +
                       "\": the new prompt will not show");
  }
  if (summary.more_prompt_set_again > 0) {
    warnings.push_back(Plural(summary.more_prompt_set_again, "more line") + " of " +
                       std::string(1, context.drive) + ":\\AUTOEXEC.BAT, below the new block, " +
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
  const std::string_view value = *install::PromptSetBy(last.text);
  std::string out = std::string(file_name) + ", line " + std::to_string(last.number) + ": " +
                    prompt::VisibleText(last.text, context.glyphs) + "\n";
  if (lines.size() > 1) {
    out += "It overrides the prompt set on line";
    if (lines.size() > 2) out += 's';
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      out += i == 0 ? " " : (i + 2 == lines.size() ? " and " : ", ");
      out += std::to_string(lines[i].number);
    }
    out += ".\n";
  }
  if (value.empty()) {
    out += "It sets no text: the shell shows its default prompt.\n";
    return out;
  }
  out += "The prompt, as DOS shows it on drive ";
  out += context.drive;
  out += ":\n";
  AppendRendering(out, value, context);
  prompt::Setting setting{last.text, value, context.drive, nullptr};
  AppendWarnings(out, prompt::PromptWarnings(setting), context.glyphs);
  return out;
}

}  // namespace vorlindex
