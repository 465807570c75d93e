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
constexpr uint8_t kPlainAttr = 0x07;        // light grey on black
constexpr uint8_t kReverseAttr = 0x70;      // what ESC[7m sets: black on light grey
constexpr std::size_t kMaxParameters = 16;  // more are read and ignored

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
  for (const Part& part : SplitPromptCodes(value)) {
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

// The console driver: characters go to the cursor's cell, control
// sequences (ESC [ parameters, a letter) colour, move and erase as ANSI.SYS
// documents them, or as DOSBox's console does: it knows no "=", "?" or
// quote in a sequence (the sequence ends there and what follows is text),
// sets no mode and redefines no key, shows concealed text, writes text after
// a bare ESC[0m in the colours already in the cells, and a line feed alone
// also goes back to the first column.
class ConsoleModel {
 public:
  explicit ConsoleModel(int width, int height, const DosRules& rules)
      : dosbox_(rules.console == DosRules::Console::kDosbox),
        reset_takes_cells_(dosbox_ && rules.reset_takes_cell_colours),
        quote_ends_(dosbox_ && rules.quote_ends_sequence) {
    screen_.width = std::max(1, width);
    screen_.height = std::max(1, height);
    screen_.rows.resize(static_cast<std::size_t>(screen_.height));
  }

  // The console as another model left it: its colours, and the screen
  // blank in them, as CLS under that prompt leaves it.
  void StartFrom(const ConsoleModel& before) {
    attr_ = before.attr_;
    concealed_ = before.concealed_;
    cell_colours_ = before.cell_colours_;
    for (ScreenRow& r : screen_.rows) r.fill = Cell{' ', attr_, false};
  }

  void Feed(unsigned char c) {
    switch (state_) {
      case State::kPlain:
        if (c == kEsc)
          state_ = State::kAfterEsc;
        else
          Plain(c);
        return;
      case State::kAfterEsc:
        // Only "[" starts a sequence; any other character is taken with the
        // escape character and shows nothing.
        if (c == '[') {
          parameters_.assign(1, 0);
          state_ = State::kParameters;
        } else {
          state_ = State::kPlain;
        }
        return;
      case State::kQuoted:
        // The text of a key redefinition: up to the closing quote.
        if (c == '"') state_ = State::kParameters;
        return;
      case State::kParameters:
        // DOSBox: any character of a sequence takes the driver's colours
        // again, until a bare reset.
        cell_colours_ = false;
        if (c >= '0' && c <= '9') {
          int& p = parameters_.back();
          p = std::min(p * 10 + (c - '0'), 9999);
        } else if (c == ';') {
          if (parameters_.size() < kMaxParameters)
            parameters_.push_back(0);
          else
            parameters_.back() = 0;
        } else if (dosbox_ && (c == '=' || c == '?' || (c == '"' && quote_ends_))) {
          state_ = State::kPlain;  // taken with the sequence, which ends there
        } else if (dosbox_ && c == '"') {
          // DOSBox-X: taken, and the sequence goes on.
        } else if (c == '=' || c == '?') {
          // The prefix of a mode number: ESC[=7h, ESC[?7h.
        } else if (c == '"') {
          state_ = State::kQuoted;
        } else {
          // Any other character ends the sequence: a command the driver
          // knows acts, and anything else is taken with the sequence.
          state_ = State::kPlain;
          Command(c);
        }
        return;
    }
  }

  PromptScreen Finish() {
    screen_.ends_inside_sequence = state_ != State::kPlain;
    screen_.cursor_row = row_;
    screen_.cursor_col = col_;
    return std::move(screen_);
  }

 private:
  enum class State { kPlain, kAfterEsc, kParameters, kQuoted };

  ScreenRow& RowAt(int row) { return screen_.rows[static_cast<std::size_t>(row)]; }

  Cell& At(int row, int col) {
    ScreenRow& r = RowAt(row);
    const auto c = static_cast<std::size_t>(col);
    if (c >= r.cells.size()) r.cells.resize(c + 1, r.fill);
    return r.cells[c];
  }

  // Blanks the row from `col` to its right edge with `blank`.
  void BlankFrom(int row, int col, Cell blank) {
    ScreenRow& r = RowAt(row);
    r.cells.resize(static_cast<std::size_t>(col), r.fill);
    r.fill = blank;
  }

  void Reached() { screen_.last_row = std::max(screen_.last_row, row_); }

  void LineFeed() {
    if (row_ + 1 < screen_.height) {
      ++row_;
    } else {
      // The bottom row: the screen scrolls up by one, a blank row below.
      std::rotate(screen_.rows.begin(), screen_.rows.begin() + 1, screen_.rows.end());
      screen_.rows.back().cells.clear();
      screen_.rows.back().fill = Cell{};
      saved_row_ = std::max(0, saved_row_ - 1);
    }
    Reached();
  }

  void Put(unsigned char c) {
    Cell& cell = At(row_, col_);
    // DOSBox after a bare reset: the character alone, in the cell's colours.
    cell = cell_colours_ ? Cell{c, cell.attr, false} : Cell{c, attr_, concealed_};
    if (concealed_) screen_.conceals = true;
    Reached();
    if (col_ + 1 < screen_.width) {
      ++col_;
    } else if (wrap_) {
      col_ = 0;
      LineFeed();
    }
  }

  void Plain(unsigned char c) {
    switch (c) {
      case 7:  // the bell: a beep, nothing on the screen
        return;
      case 8:  // back one column, erasing nothing
        if (col_ > 0) --col_;
        return;
      case 9:  // DOS writes a tab as blanks to the next multiple of 8; at the
               // right edge the line wraps (with wrap off the cursor stays)
        for (;;) {
          const int before = col_;
          Put(' ');
          if (col_ % 8 == 0 || col_ == before) break;
        }
        return;
      case 10:  // down one row, the column kept (DOSBox: to the first column)
        if (dosbox_) col_ = 0;
        LineFeed();
        return;
      case 13:
        col_ = 0;
        return;
      default:
        Put(c);
    }
  }

  int Count() const { return std::max(1, parameters_[0]); }

  void Command(unsigned char final_byte) {
    switch (final_byte) {
      case 'm':
        return SelectGraphicRendition();
      case 'H':
      case 'f':
        row_ = std::clamp(parameters_[0], 1, screen_.height) - 1;
        col_ = std::clamp(parameters_.size() > 1 ? parameters_[1] : 0, 1, screen_.width) - 1;
        return Reached();
      case 'A':
        row_ = std::max(0, row_ - Count());
        return;
      case 'B':
        row_ = std::min(screen_.height - 1, row_ + Count());
        return Reached();
      case 'C':
        col_ = std::min(screen_.width - 1, col_ + Count());
        return;
      case 'D':
        col_ = std::max(0, col_ - Count());
        return;
      case 's':
        saved_row_ = row_;
        saved_col_ = col_;
        return;
      case 'u':
        row_ = saved_row_;
        col_ = saved_col_;
        return Reached();
      case 'J':
        // Clears the screen in the current colours; the cursor goes home.
        for (int row = 0; row < screen_.height; ++row) BlankFrom(row, 0, Cell{' ', attr_, false});
        row_ = col_ = 0;
        screen_.last_row = 0;
        if (!screen_.clears_screen) {
          screen_.clear_code = "$e[";
          for (std::size_t i = 0; i < parameters_.size(); ++i) {
            if (i > 0) screen_.clear_code += ';';
            if (parameters_[i] != 0 || parameters_.size() > 1)
              screen_.clear_code += std::to_string(parameters_[i]);
          }
          screen_.clear_code += 'J';
        }
        screen_.clears_screen = true;
        screen_.markers.emplace_back("clear screen");
        return;
      case 'K':
        // Erases from the cursor to the end of its row; the cursor stays.
        BlankFrom(row_, col_, Cell{' ', attr_, false});
        return;
      case 'h':
      case 'l':
        if (dosbox_) return;
        if (parameters_[0] == 7) {
          wrap_ = final_byte == 'h';
        } else {
          screen_.markers.push_back("video mode " + std::to_string(parameters_[0]));
        }
        return;
      case 'p':
        if (!dosbox_) screen_.markers.emplace_back("key redefined");
        return;
      default:
        return;  // unknown: taken with the sequence, nothing done
    }
  }

  void SelectGraphicRendition() {
    for (int n : parameters_) {
      cell_colours_ = reset_takes_cells_ && n == 0;
      if (n == 0) {
        attr_ = kPlainAttr;
        concealed_ = false;
      } else if (n == 1) {
        attr_ |= 0x08;
      } else if (n == 5) {
        attr_ |= 0x80;
      } else if (n == 7) {
        attr_ = kReverseAttr;
      } else if (n == 8) {
        concealed_ = !dosbox_;
      } else if (n >= 30 && n <= 37) {
        attr_ = static_cast<uint8_t>((attr_ & 0xF8) | console::kDosToAnsi[n - 30]);
      } else if (n >= 40 && n <= 47) {
        attr_ = static_cast<uint8_t>((attr_ & 0x8F) | (console::kDosToAnsi[n - 40] << 4));
      }
      // Any other number (4, underline, is for monochrome screens) changes
      // nothing.
    }
  }

  PromptScreen screen_;
  State state_ = State::kPlain;
  std::vector<int> parameters_;
  int row_ = 0, col_ = 0;
  int saved_row_ = 0, saved_col_ = 0;
  uint8_t attr_ = kPlainAttr;
  bool concealed_ = false;
  bool wrap_ = true;
  const bool dosbox_;             // DOSBox's console rules, not those of ANSI.SYS
  const bool reset_takes_cells_;  // DOSBox 0.74: text after a bare ESC[0m
  const bool quote_ends_;         // DOSBox 0.74: a quote ends a sequence
  bool cell_colours_ = false;     // DOSBox after a bare ESC[0m
};

std::string AttrName(const Cell& cell) {
  std::string name(ColourName(cell.attr & 15));
  const int bg = (cell.attr >> 4) & 7;
  if (bg != 0) {
    name += " on ";
    name += ColourName(bg);
  }
  if (cell.attr & 0x80) name += ", blinking";
  if (cell.concealed) name += ", concealed";
  return name;
}

bool LooksBlank(const Cell& cell) {
  return cell.ch == ' ' || cell.ch == 0 || cell.ch == 255;
}

// A cell that looks like an empty one: a blank on black.
bool LooksEmpty(const Cell& cell) {
  return LooksBlank(cell) && (cell.attr & 0x70) == 0;
}

// The colours as DOS shows them, never the terminal's own: the foreground
// and the background (black too) always given.
std::string Sgr(const Cell& cell, Style style) {
  // The console's writer, with what the build screen never sends: blinking
  // and concealed text.
  std::string out = console::SelectAttribute(
      style == Style::kAnsiBold ? console::ColourMode::kLinux : console::ColourMode::kAnsi16,
      cell.attr);
  out.pop_back();  // its "m"
  if (cell.attr & 0x80) out += ";5";
  if (cell.concealed) out += ";8";
  out += 'm';
  return out;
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

PromptScreen RenderScreen(std::string_view value, const RenderContext& context, int width,
                          int height) {
  const DosRules& rules = Rules(context.target);
  const std::string text = Expand(value, context);
  ConsoleModel console(width, height, rules);
  // DOSBox's console writes the text after a bare reset in the colours of
  // the cells, which a CLS under the same prompt filled with the colours it
  // left: the prompt is shown on the screen it leaves itself.
  if (rules.console == DosRules::Console::kDosbox && rules.reset_takes_cell_colours) {
    ConsoleModel before(width, height, rules);
    for (char c : text) before.Feed(static_cast<unsigned char>(c));
    console.StartFrom(before);
  }
  for (char c : text) console.Feed(static_cast<unsigned char>(c));
  return console.Finish();
}

Effects PromptEffects(std::string_view value) {
  const PromptScreen screen = RenderScreen(value, RenderContext{});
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
        out += AttrName(cell);
        out += ']';
      }
    } else if (!same) {
      // DOS's colours on DOS's black, plain light grey included, so that a
      // terminal with a light background shows the prompt as DOS does.
      out += Sgr(cell, context.style);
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
