#include "compose/prompt_render.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "compose/prompt_codes.h"
#include "console/cp437.h"
#include "console/keys.h"
#include "console/renderer.h"

namespace vorlindex::compose {

namespace {

using console::keys::kEsc;
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};

// A byte as it can be shown in a line of text: control characters as ^X.
void AppendVisibleByte(std::string& out, unsigned char c, console::cp437::GlyphSet glyphs) {
  if (c < 32 || c == 127) {
    out += '^';
    out += static_cast<char>(c == 127 ? '?' : c + 64);
  } else if (c < 128) {
    out += static_cast<char>(c);
  } else {
    console::cp437::AppendGlyph(out, c, glyphs);
  }
}

// What the shell writes to the console for a prompt text: the codes
// expanded, $_ as CR LF and $h as backspace, blank, backspace.
std::string Expand(std::string_view value, const RenderContext& context) {
  std::string out;
  out.reserve(value.size() * 2);
  for (const Part& part : SplitPromptCodes(value, context.target)) {
    switch (part.code) {
      case Code::kText:
        out += value.substr(part.pos, part.size);
        break;
      case Code::kTime:
        out += TimeText(context.clock, context.target);
        break;
      case Code::kDate:
        out += DateText(context.clock, context.target);
        break;
      case Code::kPath:
        out += context.drive;
        out += ":\\";
        break;
      case Code::kVersion:
        out += context.version.empty() ? Rules(context.target).version : context.version;
        break;
      case Code::kDrive:
        out += context.drive;
        break;
      case Code::kNewLine:
        out += "\r\n";
        break;
      case Code::kGreater:
        out += '>';
        break;
      case Code::kLess:
        out += '<';
        break;
      case Code::kBar:
        out += '|';
        break;
      case Code::kEquals:
        out += '=';
        break;
      case Code::kDollar:
        out += '$';
        break;
      case Code::kEscape:
        out += kEsc;
        break;
      case Code::kAmpersand:
        out += '&';
        break;
      case Code::kOpenParen:
        out += '(';
        break;
      case Code::kCloseParen:
        out += ')';
        break;
      case Code::kSpace:
        out += ' ';
        break;
      case Code::kBackspace:
        out += Rules(context.target).backspace_erases ? "\b \b" : "\b";
        break;
      case Code::kNothing:
      case Code::kLoneDollar:
        break;
    }
  }
  return out;
}

bool LooksBlank(const Cell& cell) {
  return cell.ch == ' ' || cell.ch == 0 || cell.ch == 255;
}

// A cell that looks like an empty one: a blank on black.
bool LooksEmpty(const Cell& cell) {
  return LooksBlank(cell) && (cell.attr & 0x70) == 0;
}

}  // namespace

std::string Marker(std::string_view text, console::cp437::GlyphSet glyphs) {
  const bool utf8 = glyphs == console::cp437::GlyphSet::kUtf8;
  std::string shown = utf8 ? "\u27e8" : "<";
  shown += text;
  shown += utf8 ? "\u27e9" : ">";
  return shown;
}

std::string TimeText(const Clock& t, DosTarget target) {
  char buf[32];
  std::snprintf(buf, sizeof buf,
                Rules(target).time_padded_hour ? "%2d:%02d:%02d.%02d" : "%d:%02d:%02d.%02d",
                t.hour % 100, t.minute % 100, t.second % 100, t.hundredths % 100);
  return buf;
}

std::string DateText(const Clock& t, DosTarget target) {
  char buf[32];
  if (Rules(target).date_day_first) {
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.day % 100, t.month % 100, t.year % 10000);
    return buf;
  }
  std::snprintf(buf, sizeof buf,
                Rules(target).blank_padded_month ? "%.3s %2d-%02d-%04d" : "%.3s %02d-%02d-%04d",
                kWeekdays[static_cast<std::size_t>(t.weekday % 7)].data(), t.month % 100,
                t.day % 100, t.year % 10000);
  return buf;
}

std::string VisibleText(std::string_view bytes, console::cp437::GlyphSet glyphs) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendVisibleByte(out, static_cast<unsigned char>(c), glyphs);
  return out;
}

const console::DriverRules& ConsoleRules(DosTarget target) {
  switch (Rules(target).console) {
    case DosRules::Console::kAnsiSys:
      break;
    case DosRules::Console::kDosbox:
      return console::kDosboxConsole;
    case DosRules::Console::kDosboxX:
      return console::kDosboxXConsole;
  }
  return console::kAnsiSys;
}

PromptScreen RenderScreen(std::string_view value, const RenderContext& context, int width,
                          int height) {
  return console::ShowOnDriver(Expand(value, context), ConsoleRules(context.target), width, height);
}

Effects PromptEffects(std::string_view value, DosTarget target) {
  RenderContext context;
  context.target = target;
  const PromptScreen screen = RenderScreen(value, context);
  return {screen.clears_screen, screen.clear_code, screen.conceals, screen.ends_inside_sequence};
}

std::string RowText(const PromptScreen& screen, int row, const RenderContext& context) {
  std::string out;
  if (row < 0 || row >= screen.height) return out;
  int end = LooksEmpty(screen.at(row, screen.width - 1)) ? screen.written(row) : screen.width;
  while (end > 0 && LooksEmpty(screen.at(row, end - 1))) --end;
  if (row == screen.cursor_row) end = std::max(end, screen.cursor_col);
  const Cell* shown = nullptr;  // the attributes named or sent last
  for (int col = 0; col < end; ++col) {
    const Cell& cell = screen.at(row, col);
    // A blank needs no change of colours unless its background differs.
    const bool same =
        shown != nullptr && ((shown->attr == cell.attr && shown->concealed == cell.concealed) ||
                             (LooksBlank(cell) && (cell.attr & 0x70) == (shown->attr & 0x70)));
    if (context.style == Style::kNamed) {
      if (!same) {
        out += '[';
        out += console::CellColourName(cell);
        out += ']';
      }
    } else if (!same) {
      // DOS's colours on DOS's black, plain light grey included, so that a
      // terminal with a light background shows the prompt as DOS does.
      // The console's writer, with what the build screen never sends:
      // blinking and concealed text.
      out += console::SelectCell(context.style == Style::kAnsiBold ? console::ColourMode::kLinux
                                                                   : console::ColourMode::kAnsi16,
                                 cell);
    }
    if (!same) shown = &cell;
    console::cp437::AppendGlyph(out, cell.ch, context.glyphs);
  }
  // The row ends in the terminal's own colours: none is carried past it.
  if (context.style != Style::kNamed && shown != nullptr) out += "\x1b[0m";
  return out;
}

std::string RenderPrompt(std::string_view value, const RenderContext& context) {
  const PromptScreen screen = RenderScreen(value, context);
  std::string out;
  for (const std::string& m : screen.markers) out += Marker(m, context.glyphs);
  std::string rows;
  for (int row = 0; row <= screen.last_row; ++row) {
    if (row > 0) rows += '\n';
    rows += RowText(screen, row, context);
  }
  if (!out.empty() && !rows.empty()) out += '\n';
  out += rows;
  return out;
}

}  // namespace vorlindex::compose
