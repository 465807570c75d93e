// The prompt as a DOS shell with an ANSI console driver shows it: the "$"
// codes expanded with sample values and the result written to the console
// driver's model of the 80x25 text screen by the target's rules (colours,
// cursor moves, erasing), then read off that screen. What a screen cannot
// show (a clear, a key redefined, a change of video mode) is named by a
// marker.
// Pure: text in, cells or text out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compose/dos_target.h"
#include "console/console_driver.h"
#include "console/cp437.h"
#include "console/screen.h"

namespace vorlindex::compose {

// The moment $t and $d show.
struct Clock {
  int year = 2000, month = 1, day = 1;
  int weekday = 6;  // 0 is Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

enum class Style {
  kNamed,     // plain text; each change of colour named in brackets: "[light green]"
  kAnsi,      // SGR colours of the terminal's own palette, bright ones as 90-97
  kAnsiBold,  // the same with bright foregrounds as bold plus 30-37 (TERM=linux)
};

struct RenderContext {
  Clock clock;
  char drive = 'C';  // $n, and $p as its root directory
  // What $v writes; empty: the target's own text.
  std::string_view version;
  DosTarget target = kDefaultDosTarget;  // what $d writes
  Style style = Style::kNamed;
  // In UTF-8: markers as "⟨clear screen⟩" and characters of code page 437
  // as their glyphs; in ASCII: "<clear screen>" and the glyphs' stand-ins.
  console::cp437::GlyphSet glyphs = console::cp437::GlyphSet::kUtf8;
};

// The $t and $d texts as DOS writes them: " 9:07:03.04" (the hour padded
// with a blank) and "Tue 03-05-2024" (MS-DOS 2: "Tue  3-05-2024"; DOSBox-X:
// "9:07:03.04" and "05-03-2024", the day first).
std::string TimeText(const Clock& clock, DosTarget target = kDefaultDosTarget);
std::string DateText(const Clock& clock, DosTarget target = kDefaultDosTarget);

// One character cell: the code page 437 byte, the DOS attribute (low
// nibble the foreground, bits 4-6 the background, bit 7 blinking) and the
// concealed bit, the console's cell.
using Cell = console::Cell;

// The model screen after the prompt has been written to it by the target's
// console driver, starting at the top-left corner of an empty screen (or of
// the screen the prompt leaves, where the driver writes text after a reset
// in the colours already in the cells).
using ScreenRow = console::DriverRow;
using PromptScreen = console::DriverScreen;

// The console driver the target's shell writes through: ANSI.SYS, or
// DOSBox's or DOSBox-X's own console.
const console::DriverRules& ConsoleRules(DosTarget target);

// Writes the prompt text `value` (the "$" codes not yet expanded) to a
// model screen of the given size.
PromptScreen RenderScreen(std::string_view value, const RenderContext& context, int width = 80,
                          int height = 25);

// One row of the screen as text in the context's style, without the blank
// cells at its end (those up to the cursor are kept); in the ANSI styles in
// DOS's colours on DOS's black (light grey where the prompt sets none),
// whatever the terminal's own background, ending in the terminal's default
// colours.
std::string RowText(const PromptScreen& screen, int row, const RenderContext& context);

// A marker of what a screen cannot show, "<clear screen>" ("\u27e8clear
// screen\u27e9" in UTF-8).
std::string Marker(std::string_view text, console::cp437::GlyphSet glyphs);

// The whole prompt as text: the markers first, on a line of their own,
// then rows 0 to the last one reached, joined by "\n".
std::string RenderPrompt(std::string_view value, const RenderContext& context);

// Text from a batch file or typed by the user, safe to show: control
// characters as ^X, bytes beyond ASCII as their code page 437 glyphs in the
// glyph set.
std::string VisibleText(std::string_view bytes, console::cp437::GlyphSet glyphs);

// What the prompt does to the console besides showing text, on the console
// driver of the target's shell.
struct Effects {
  bool clears_screen = false;         // an ESC [ J
  std::string clear_code;             // the first of them, as prompt codes: "$e[2J"
  bool conceals = false;              // an ESC [ 8 m with text after it
  bool ends_inside_sequence = false;  // the next key typed would end it
};
Effects PromptEffects(std::string_view value, DosTarget target = kDefaultDosTarget);

// The name of a DOS colour, 0 to 15 ("light green"): the console's.
using console::ColourName;

}  // namespace vorlindex::compose
