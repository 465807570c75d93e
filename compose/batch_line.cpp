#include "compose/batch_line.h"

#include "base/ascii.h"

namespace vorlindex::compose {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The characters that end a file name on a command line.
bool EndsName(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=' || c == '<' || c == '>' ||
         c == '|';
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii::ToUpper(c);
  return out;
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

std::string ExpandPercent(std::string_view line, const BatchEnvironment& environment) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < line.size() && IsDigit(line[i + 1])) {
      if (line[i + 1] == '0') out += environment.batch_name;
      i += 2;
      continue;
    }
    const std::size_t close = line.find('%', i + 1);
    if (close == std::string_view::npos) {
      ++i;  // a lone "%": dropped
      continue;
    }
    const std::string_view name = line.substr(i + 1, close - i - 1);
    i = close + 1;
    if (name.empty()) {
      out += '%';  // "%%"
      continue;
    }
    const std::string key = Upper(name);
    bool found = false;
    for (const auto& [variable, value] : environment.variables) {
      if (variable != key) continue;
      out += value;
      found = true;
      break;
    }
    if (!found) {
      out += name;
      out += '%';
    }
  }
  return out;
}

BatchCommand SplitRedirections(std::string_view line) {
  BatchCommand result;
  result.command.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '|') {
      result.redirections.push_back({Redirection::Kind::kPipe, std::string(line.substr(i + 1))});
      break;
    }
    if (c != '>' && c != '<') {
      result.command += c;
      ++i;
      continue;
    }
    Redirection::Kind kind = c == '<' ? Redirection::Kind::kInput : Redirection::Kind::kOutput;
    ++i;
    if (c == '>' && i < line.size() && line[i] == '>') {
      kind = Redirection::Kind::kAppend;
      ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && !EndsName(line[i])) ++i;
    result.redirections.push_back({kind, std::string(line.substr(start, i - start))});
  }
  return result;
}

std::vector<std::string> RedirectionWarnings(const BatchCommand& command, bool* refused) {
  std::vector<std::string> out;
  *refused = false;
  for (const Redirection& r : command.redirections) {
    switch (r.kind) {
      case Redirection::Kind::kOutput:
      case Redirection::Kind::kAppend: {
        const char* op = r.kind == Redirection::Kind::kOutput ? "\">\"" : "\">>\"";
        if (r.target.empty()) {
          out.push_back(std::string("The prompt line holds a raw ") + op +
                        ", which DOS reads as sending the output to a file, but no file name "
                        "follows: DOS answers \"File creation error\" and the prompt stays as it "
                        "was (write $g for a >)");
          *refused = true;
        } else {
          out.push_back(std::string("The prompt line holds a raw ") + op +
                        ", which DOS reads as sending the output to the file " + Quoted(r.target) +
                        " (it creates it): it is not part of the prompt (write $g for a >)");
        }
        break;
      }
      case Redirection::Kind::kInput:
        if (r.target.empty()) {
          out.push_back(
              "The prompt line holds a raw \"<\", which DOS reads as taking the input from a "
              "file, but no file name follows: DOS answers \"File not found\" and the prompt "
              "stays as it was (write $l for a <)");
          *refused = true;
        } else {
          out.push_back(
              "The prompt line holds a raw \"<\", which DOS reads as taking the input "
              "from the file " +
              Quoted(r.target) +
              ": if it does not exist, DOS answers \"File not found\" and the prompt "
              "stays as it was (write $l for a <)");
        }
        break;
      case Redirection::Kind::kPipe:
        out.push_back(
            "The prompt line holds a raw \"|\", which DOS reads as a pipe: the prompt is the "
            "text before it, and " +
            Quoted(r.target) + " runs as a command of its own (write $b for a |)");
        break;
    }
  }
  return out;
}

}  // namespace vorlindex::compose
