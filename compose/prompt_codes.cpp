#include "compose/prompt_codes.h"

#include "base/ascii.h"

namespace vorlindex::compose {

Code CodeAfterDollar(char c, DosTarget target) {
  if (Rules(target).punctuation_codes) {
    switch (ascii::ToLower(c)) {
      case 'a':
        return Code::kAmpersand;
      case 'c':
        return Code::kOpenParen;
      case 'f':
        return Code::kCloseParen;
      case 's':
        return Code::kSpace;
      default:
        break;
    }
  }
  switch (ascii::ToLower(c)) {  // either case
    case 't':
      return Code::kTime;
    case 'd':
      return Code::kDate;
    case 'p':
      return Code::kPath;
    case 'v':
      return Code::kVersion;
    case 'n':
      return Code::kDrive;
    case 'g':
      return Code::kGreater;
    case 'l':
      return Code::kLess;
    case 'b':
      return Code::kBar;
    case 'q':
      return Code::kEquals;
    case 'e':
      return Code::kEscape;
    case 'h':
      return Code::kBackspace;
    default:
      break;
  }
  if (c == '_') return Code::kNewLine;
  if (c == '$') return Code::kDollar;
  return Code::kNothing;
}

std::vector<Part> SplitPromptCodes(std::string_view text, DosTarget target) {
  std::vector<Part> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '$') {
      std::size_t end = text.find('$', i);
      if (end == std::string_view::npos) end = text.size();
      parts.push_back({Code::kText, i, end - i});
      i = end;
    } else if (i + 1 == text.size()) {
      parts.push_back({Code::kLoneDollar, i, 1});
      ++i;
    } else {
      parts.push_back({CodeAfterDollar(text[i + 1], target), i, 2});
      i += 2;
    }
  }
  return parts;
}

std::string_view Meaning(Code code) {
  switch (code) {
    case Code::kText:
      return "itself";
    case Code::kTime:
      return "the time";
    case Code::kDate:
      return "the date";
    case Code::kPath:
      return "the current directory";
    case Code::kVersion:
      return "the DOS version";
    case Code::kDrive:
      return "the current drive";
    case Code::kNewLine:
      return "a line break";
    case Code::kGreater:
      return "a >";
    case Code::kLess:
      return "a <";
    case Code::kBar:
      return "a |";
    case Code::kEquals:
      return "a =";
    case Code::kDollar:
      return "a single $";
    case Code::kEscape:
      return "the escape character, which starts a console control sequence";
    case Code::kBackspace:
      return "a backspace, which erases the character before it";
    case Code::kAmpersand:
      return "a &";
    case Code::kOpenParen:
      return "a (";
    case Code::kCloseParen:
      return "a )";
    case Code::kSpace:
      return "a blank";
    case Code::kNothing:
    case Code::kLoneDollar:
      return "nothing (the shell drops both characters)";
  }
  return "";
}

}  // namespace vorlindex::compose
