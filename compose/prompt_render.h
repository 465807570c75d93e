// The prompt as a DOS shell with an ANSI console shows it: the "$" codes
// expanded with sample values, colour codes turned into colours and every
// other control sequence, and every control character, shown as a visible
// marker instead of being sent on. Pure: text in, text out.
#pragma once

#include <string>
#include <string_view>

#include "console/cp437.h"

namespace vorlindex::prompt {

// The moment $t and $d show.
struct Clock {
  int year = 2000, month = 1, day = 1;
  int weekday = 6;  // 0 is Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// What $v shows.
inline constexpr std::string_view kSampleVersion = "MS-DOS Version 6.22";

enum class Style {
  kNamed,     // plain text; each change of colour named in brackets: "[light green]"
  kAnsi,      // SGR colours of the terminal's own palette, bright ones as 90-97
  kAnsiBold,  // the same with bright foregrounds as bold plus 30-37 (TERM=linux)
};

struct RenderContext {
  Clock clock;
  char drive = 'C';  // $n, and $p as its root directory
  std::string_view version = kSampleVersion;
  Style style = Style::kNamed;
  // In UTF-8: markers as "⟨clear screen⟩" and characters of code page 437
  // as their glyphs; in ASCII: "<clear screen>" and the glyphs' stand-ins.
  console::cp437::GlyphSet glyphs = console::cp437::GlyphSet::kUtf8;
};

// `value` is the text of a PROMPT setting. The result has no line end of its
// own; "$_" gives "\n". In the ANSI styles every glyph is drawn in DOS's
// colours on DOS's black (light grey where the prompt sets none), whatever
// the terminal's own background, and every line ends in the terminal's
// default colours.
std::string RenderPrompt(std::string_view value, const RenderContext& context);

// Text from a batch file or typed by the user, safe to show: control
// characters as ^X, bytes beyond ASCII as their code page 437 glyphs in the
// glyph set.
std::string VisibleText(std::string_view bytes, console::cp437::GlyphSet glyphs);

// What the prompt does to the console besides showing text.
struct Effects {
  bool clears_screen = false;         // an ESC [ 2 J
  bool ends_inside_sequence = false;  // the next key typed would end it
};
Effects PromptEffects(std::string_view value);

// The name of a DOS colour, 0 to 15 ("light green").
std::string_view ColourName(int colour);

}  // namespace vorlindex::prompt
