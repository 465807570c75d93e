#include "console/console_driver.h"

#include <algorithm>

#include "console/keys.h"
#include "console/renderer.h"

namespace vorlindex::console {

namespace {

constexpr uint8_t kPlainAttr = 0x07;        // light grey on black
constexpr uint8_t kReverseAttr = 0x70;      // what ESC[7m sets: black on light grey
constexpr std::size_t kMaxParameters = 16;  // more are read and ignored

}  // namespace

ConsoleDriver::ConsoleDriver(int width, int height, const DriverRules& rules) : rules_(rules) {
  screen_.width = std::max(1, width);
  screen_.height = std::max(1, height);
  screen_.rows.resize(static_cast<std::size_t>(screen_.height));
}

void ConsoleDriver::StartFrom(const ConsoleDriver& before) {
  attr_ = before.attr_;
  concealed_ = before.concealed_;
  cell_colours_ = before.cell_colours_;
  for (DriverRow& r : screen_.rows) r.fill = Cell{' ', attr_, false};
}

void ConsoleDriver::Feed(unsigned char c) {
  switch (state_) {
    case State::kPlain:
      if (c == static_cast<unsigned char>(keys::kEsc))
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
      // Any character of a sequence takes the driver's colours again, until
      // a bare reset.
      cell_colours_ = false;
      if (c >= '0' && c <= '9') {
        int& p = parameters_.back();
        p = std::min(p * 10 + (c - '0'), 9999);
      } else if (c == ';') {
        if (parameters_.size() < kMaxParameters)
          parameters_.push_back(0);
        else
          parameters_.back() = 0;
      } else if ((c == '=' || c == '?') && !rules_.modes) {
        state_ = State::kPlain;  // taken with the sequence, which ends there
      } else if (c == '=' || c == '?') {
        // The prefix of a mode number: ESC[=7h, ESC[?7h.
      } else if (c == '"') {
        switch (rules_.quote) {
          case DriverRules::Quote::kKeyText:
            state_ = State::kQuoted;
            break;
          case DriverRules::Quote::kEndsSequence:
            state_ = State::kPlain;  // taken with the sequence, which ends there
            break;
          case DriverRules::Quote::kTaken:
            break;
        }
      } else {
        // Any other character ends the sequence: a command the driver knows
        // acts, and anything else is taken with the sequence.
        state_ = State::kPlain;
        Command(c);
      }
      return;
  }
}

DriverScreen ConsoleDriver::Finish() {
  screen_.ends_inside_sequence = state_ != State::kPlain;
  screen_.cursor_row = row_;
  screen_.cursor_col = col_;
  return std::move(screen_);
}

Cell& ConsoleDriver::At(int row, int col) {
  DriverRow& r = RowAt(row);
  const auto c = static_cast<std::size_t>(col);
  if (c >= r.cells.size()) r.cells.resize(c + 1, r.fill);
  return r.cells[c];
}

// Blanks the row from `col` to its right edge with `blank`.
void ConsoleDriver::BlankFrom(int row, int col, Cell blank) {
  DriverRow& r = RowAt(row);
  r.cells.resize(static_cast<std::size_t>(col), r.fill);
  r.fill = blank;
}

void ConsoleDriver::LineFeed() {
  if (row_ + 1 < screen_.height) {
    ++row_;
  } else {
    // The bottom row: the screen scrolls up by one, a blank row below. The
    // position ESC[s saved is a row and column of the screen: the text
    // moves up, the saved position stays.
    std::rotate(screen_.rows.begin(), screen_.rows.begin() + 1, screen_.rows.end());
    screen_.rows.back().cells.clear();
    screen_.rows.back().fill = Cell{};
  }
  Reached();
}

void ConsoleDriver::Put(unsigned char c) {
  Cell& cell = At(row_, col_);
  // After a bare reset where the rules say so: the character alone, in the
  // cell's colours.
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

void ConsoleDriver::Plain(unsigned char c) {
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
    case 10:  // down one row, the column kept (or to the first column)
      if (rules_.line_feed_returns) col_ = 0;
      LineFeed();
      return;
    case 13:
      col_ = 0;
      return;
    default:
      Put(c);
  }
}

void ConsoleDriver::Command(unsigned char final_byte) {
  if (rules_.key_redefinition.find(static_cast<char>(final_byte)) != std::string_view::npos) {
    screen_.markers.emplace_back("key redefined");
    return;
  }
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
      if (!rules_.modes) return;
      if (parameters_[0] == 7) {
        wrap_ = final_byte == 'h';
      } else {
        screen_.markers.push_back("video mode " + std::to_string(parameters_[0]));
      }
      return;
    default:
      return;  // unknown: taken with the sequence, nothing done
  }
}

void ConsoleDriver::SelectGraphicRendition() {
  for (int n : parameters_) {
    cell_colours_ = rules_.reset_takes_cell_colours && n == 0;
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
      concealed_ = rules_.conceals;
    } else if (n >= 30 && n <= 37) {
      attr_ = static_cast<uint8_t>((attr_ & 0xF8) | kDosToAnsi[n - 30]);
    } else if (n >= 40 && n <= 47) {
      attr_ = static_cast<uint8_t>((attr_ & 0x8F) | (kDosToAnsi[n - 40] << 4));
    }
    // Any other number (4, underline, is for monochrome screens) changes
    // nothing.
  }
}

DriverScreen ShowOnDriver(std::string_view text, const DriverRules& rules, int width, int height) {
  ConsoleDriver driver(width, height, rules);
  // Text after a bare reset takes the colours of the cells, which a CLS
  // under the same text filled with the colours it left: the text is shown
  // on the screen it leaves itself.
  if (rules.reset_takes_cell_colours) {
    ConsoleDriver before(width, height, rules);
    before.Write(text);
    driver.StartFrom(before);
  }
  driver.Write(text);
  return driver.Finish();
}

}  // namespace vorlindex::console
