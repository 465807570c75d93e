// The console driver a DOS shell writes its prompt through: characters go to
// the cursor's cell, and control sequences (ESC [ parameters, a letter)
// colour, move and erase. One model of a text screen with a rule set for
// each driver: ANSI.SYS as it documents its sequences, DOSBox 0.74's
// console and DOSBox-X's, each as its shell was seen to show them or as its
// source reads them. What a screen cannot show (a clear, a key redefined, a
// change of video mode) is kept as a marker. Pure: bytes in, cells out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace vorlindex::console {

// Where the drivers differ.
struct DriverRules {
  std::string_view name;  // "ANSI.SYS", "DOSBox", "DOSBox-X"
  // ESC[=7h, ESC[?7l, ESC[=3h: "=" and "?" start a mode number and h/l set
  // the mode (7 the line wrap, any other a video mode). Without them "="
  // and "?" end the sequence and h/l do nothing.
  bool modes = true;
  // What a quote in a sequence is: the start of a key's new text, up to the
  // closing quote (ANSI.SYS); the end of the sequence (DOSBox 0.74); taken,
  // and the sequence goes on (DOSBox-X).
  enum class Quote { kKeyText, kEndsSequence, kTaken };
  Quote quote = Quote::kKeyText;
  // Which final letters redefine a key (ESC[65;66p: A types B): ANSI.SYS's
  // "p"; DOSBox-X's "p" and "l", which its console takes as one command
  // (its key's codes from the numbers, a quoted text never read); none in
  // DOSBox 0.74, which takes the sequence and does nothing.
  std::string_view key_redefinition = "p";
  bool conceals = true;            // ESC[8m draws the text after it in its background
  bool line_feed_returns = false;  // a line feed alone also goes to the first column
  // Text after a bare ESC[0m is written in the colours already in its cells,
  // until the next sequence (DOSBox 0.74).
  bool reset_takes_cell_colours = false;
};

inline constexpr DriverRules kAnsiSys{.name = "ANSI.SYS"};
inline constexpr DriverRules kDosboxConsole{.name = "DOSBox",
                                            .modes = false,
                                            .quote = DriverRules::Quote::kEndsSequence,
                                            .key_redefinition = "",
                                            .conceals = false,
                                            .line_feed_returns = true,
                                            .reset_takes_cell_colours = true};
inline constexpr DriverRules kDosboxXConsole{.name = "DOSBox-X",
                                             .modes = false,
                                             .quote = DriverRules::Quote::kTaken,
                                             .key_redefinition = "pl",
                                             .conceals = false,
                                             .line_feed_returns = true};

// One row of the driver's screen: the cells written so far from its left
// end; every cell after them is `fill` (what the row was last blanked with).
struct DriverRow {
  std::vector<Cell> cells;
  Cell fill;
};

// The screen after text has been written to it. A row holds only as many
// cells as the text reached in it, so a wide screen costs what is written
// on it.
struct DriverScreen {
  int width = 80;
  int height = 25;
  std::vector<DriverRow> rows;  // height rows, top to bottom
  int cursor_row = 0;           // where the text typed next goes
  int cursor_col = 0;
  int last_row = 0;  // the lowest row the text reached
  // What the screen cannot show, in order: "clear screen" (everything
  // before it is gone), "key redefined", "video mode 3".
  std::vector<std::string> markers;
  bool clears_screen = false;         // an ESC [ J
  std::string clear_code;             // the first of them, as prompt codes: "$e[2J"
  bool conceals = false;              // an ESC [ 8 m with text after it
  bool ends_inside_sequence = false;  // the next key typed would end it

  const Cell& at(int row, int col) const {
    const DriverRow& r = rows[static_cast<std::size_t>(row)];
    const auto c = static_cast<std::size_t>(col);
    return c < r.cells.size() ? r.cells[c] : r.fill;
  }
  // The columns of `row` held one by one: from there to the right edge
  // every cell is the row's fill.
  int written(int row) const {
    return static_cast<int>(rows[static_cast<std::size_t>(row)].cells.size());
  }
};

class ConsoleDriver {
 public:
  // An empty screen of the given size (at least 1x1) in light grey on
  // black, the cursor at its top-left corner.
  ConsoleDriver(int width, int height, const DriverRules& rules);

  // The console as another driver left it: its colours, and the screen
  // blank in them, as CLS under the same text leaves it.
  void StartFrom(const ConsoleDriver& before);

  void Feed(unsigned char c);
  void Write(std::string_view text) {
    for (char c : text) Feed(static_cast<unsigned char>(c));
  }

  DriverScreen Finish();

 private:
  enum class State { kPlain, kAfterEsc, kParameters, kQuoted };

  DriverRow& RowAt(int row) { return screen_.rows[static_cast<std::size_t>(row)]; }
  Cell& At(int row, int col);
  void BlankFrom(int row, int col, Cell blank);
  void Reached() { screen_.last_row = std::max(screen_.last_row, row_); }
  void LineFeed();
  void Put(unsigned char c);
  void Plain(unsigned char c);
  int Count() const { return std::max(1, parameters_[0]); }
  void Command(unsigned char final_byte);
  void SelectGraphicRendition();

  const DriverRules rules_;
  DriverScreen screen_;
  State state_ = State::kPlain;
  std::vector<int> parameters_;
  int row_ = 0, col_ = 0;
  int saved_row_ = 0, saved_col_ = 0;
  uint8_t attr_ = 0x07;
  bool concealed_ = false;
  bool wrap_ = true;
  bool cell_colours_ = false;  // after a bare ESC[0m, where the rules say so
};

// `text` as the driver shows it on an empty screen; where text after a bare
// reset takes the colours of the cells, on the screen the same text leaves
// (a CLS under the same prompt fills it with the colours the text ends in).
DriverScreen ShowOnDriver(std::string_view text, const DriverRules& rules, int width = 80,
                          int height = 25);

}  // namespace vorlindex::console
