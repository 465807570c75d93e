#include "compose/prompt_render.h"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "compose/prompt_codes.h"
#include "console/cp437.h"
#include "console/renderer.h"

namespace vorlindex::prompt {

namespace {

// The shell's output as the console receives it: bytes, and two events of
// its own.
constexpr int kErase = 256;  // $h: back, blank, back
constexpr int kCrLf = 257;   // $_: CR LF
constexpr int kEsc = 27;

constexpr std::array<std::string_view, 16> kColourNames = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white",
};

constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};

// A byte as it can be shown: control characters as ^X.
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

void Append(std::vector<int>& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<unsigned char>(c));
}

std::vector<int> Expand(std::string_view value, const RenderContext& context) {
  std::vector<int> out;
  out.reserve(value.size() * 2);
  const Clock& t = context.clock;
  char buf[64];
  for (const Part& part : SplitPromptCodes(value)) {
    switch (part.code) {
      case Code::kText:
        Append(out, value.substr(part.pos, part.size));
        break;
      case Code::kTime:
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second,
                      t.hundredths);
        Append(out, buf);
        break;
      case Code::kDate:
        std::snprintf(buf, sizeof buf, "%.3s %02d-%02d-%04d",
                      kWeekdays[static_cast<std::size_t>(t.weekday % 7)].data(), t.month, t.day,
                      t.year);
        Append(out, buf);
        break;
      case Code::kPath:
        out.push_back(static_cast<unsigned char>(context.drive));
        Append(out, ":\\");
        break;
      case Code::kVersion:
        Append(out, context.version);
        break;
      case Code::kDrive:
        out.push_back(static_cast<unsigned char>(context.drive));
        break;
      case Code::kNewLine:
        out.push_back(kCrLf);
        break;
      case Code::kGreater:
        out.push_back('>');
        break;
      case Code::kLess:
        out.push_back('<');
        break;
      case Code::kBar:
        out.push_back('|');
        break;
      case Code::kEquals:
        out.push_back('=');
        break;
      case Code::kDollar:
        out.push_back('$');
        break;
      case Code::kEscape:
        out.push_back(kEsc);
        break;
      case Code::kBackspace:
        out.push_back(kErase);
        break;
      case Code::kNothing:
      case Code::kLoneDollar:
        break;
    }
  }
  return out;
}

// The console's attributes as ANSI numbers: -1 is the console's default.
struct Attr {
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false, hidden = false;
  bool operator==(const Attr&) const = default;
};

struct Piece {
  enum class Kind { kGlyph, kMarker, kLineEnd };
  Kind kind;
  std::string text;
  Attr attr;
};

// What a console with ANSI control sequences makes of the shell's output,
// as pieces of text in their attributes.
class AnsiConsole {
 public:
  explicit AnsiConsole(const RenderContext& context) : context_(context) {}

  void Feed(int event) {
    bool byte = event < 256;
    switch (state_) {
      case State::kPlain:
        if (event == kEsc) {
          state_ = State::kAfterEsc;
          sequence_.clear();
        } else {
          Plain(event);
        }
        return;
      case State::kAfterEsc:
        if (event == '[') {
          sequence_.assign(1, '[');
          state_ = State::kParameters;
          return;
        }
        Marker("ESC");
        break;
      case State::kParameters:
        if (byte && IsParameter(event)) {
          sequence_.push_back(static_cast<char>(event));
          if (event == '"') state_ = State::kQuoted;
          return;
        }
        if (byte && ascii::IsLetter(static_cast<char>(event))) {
          sequence_.push_back(static_cast<char>(event));
          state_ = State::kPlain;
          Complete();
          return;
        }
        Unfinished();
        break;
      case State::kQuoted:
        if (byte) {
          sequence_.push_back(static_cast<char>(event));
          if (event == '"') state_ = State::kParameters;
          return;
        }
        Unfinished();
        break;
    }
    // The sequence broke off: the event counts on its own.
    state_ = State::kPlain;
    Feed(event);
  }

  // The end of the prompt, inside a sequence or not.
  void Finish() {
    ends_inside_sequence_ = state_ != State::kPlain;
    if (state_ == State::kAfterEsc) Marker("ESC");
    if (state_ == State::kParameters || state_ == State::kQuoted) Unfinished();
    state_ = State::kPlain;
  }

  const std::vector<Piece>& pieces() const { return pieces_; }
  bool clears_screen() const { return clears_screen_; }
  bool ends_inside_sequence() const { return ends_inside_sequence_; }

 private:
  enum class State { kPlain, kAfterEsc, kParameters, kQuoted };

  static bool IsParameter(int c) {
    return (c >= '0' && c <= '9') || c == ';' || c == '=' || c == '?' || c == '"';
  }

  void AppendVisible(std::string& out, unsigned char c) const {
    AppendVisibleByte(out, c, context_.glyphs);
  }

  bool Utf8() const { return context_.glyphs == console::cp437::GlyphSet::kUtf8; }

  void Marker(std::string_view text) {
    std::string shown = Utf8() ? "\u27e8" : "<";
    shown += text;
    shown += Utf8() ? "\u27e9" : ">";
    pieces_.push_back({Piece::Kind::kMarker, std::move(shown), attr_});
  }

  std::string SequenceText() const {
    std::string text = "ESC";
    for (char c : sequence_) AppendVisible(text, static_cast<unsigned char>(c));
    return text;
  }

  void Unfinished() { Marker(SequenceText() + (Utf8() ? "\u2026" : "...")); }

  void Complete() {
    const char final_byte = sequence_.back();
    const std::string_view parameters = std::string_view(sequence_).substr(1, sequence_.size() - 2);
    if (final_byte == 'm' && SelectGraphicRendition(parameters)) return;
    if (final_byte == 'J' && parameters == "2") {
      clears_screen_ = true;
      return Marker("clear screen");
    }
    if (final_byte == 'K' && (parameters.empty() || parameters == "0"))
      return Marker("erase to end of line");
    Marker(SequenceText());
  }

  // Applies the attributes of an SGR sequence; false, with nothing changed,
  // if it holds a number the console does not know.
  bool SelectGraphicRendition(std::string_view parameters) {
    Attr next = attr_;
    std::size_t start = 0;
    for (;;) {
      std::size_t end = parameters.find(';', start);
      std::string_view number = parameters.substr(start, end - start);
      int n = 0;
      for (char c : number) {
        if (c < '0' || c > '9' || n > 1000) return false;
        n = n * 10 + (c - '0');
      }
      if (n == 0)
        next = Attr{};
      else if (n == 1)
        next.bold = true;
      else if (n == 5)
        next.blink = true;
      else if (n == 7)
        next.reverse = true;
      else if (n == 8)
        next.hidden = true;
      else if (n >= 30 && n <= 37)
        next.fg = n - 30;
      else if (n >= 40 && n <= 47)
        next.bg = n - 40;
      else
        return false;
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    attr_ = next;
    return true;
  }

  void Plain(int event) {
    if (event == kCrLf) {
      pieces_.push_back({Piece::Kind::kLineEnd, "\n", attr_});
      return;
    }
    if (event == kErase) {
      // Back over the last character of the line; markers take no room.
      for (std::size_t i = pieces_.size(); i-- > 0;) {
        if (pieces_[i].kind == Piece::Kind::kLineEnd) return;
        if (pieces_[i].kind == Piece::Kind::kGlyph) {
          pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
          return;
        }
      }
      return;
    }
    auto c = static_cast<unsigned char>(event);
    std::string text;
    AppendVisible(text, c);
    if (c < 32 || c == 127)
      Marker(text);
    else
      pieces_.push_back({Piece::Kind::kGlyph, std::move(text), attr_});
  }

  const RenderContext& context_;
  State state_ = State::kPlain;
  std::string sequence_;  // what followed the escape character
  Attr attr_;
  std::vector<Piece> pieces_;
  bool clears_screen_ = false;
  bool ends_inside_sequence_ = false;
};

std::string AttrName(const Attr& a) {
  int fg = (a.fg < 0 ? 7 : console::kDosToAnsi[static_cast<std::size_t>(a.fg)]) | (a.bold ? 8 : 0);
  int bg = a.bg < 0 ? 0 : console::kDosToAnsi[static_cast<std::size_t>(a.bg)];
  if (a.reverse) {
    int was_fg = fg;
    fg = bg;
    bg = was_fg & 7;
  }
  std::string name(ColourName(fg));
  if (bg != 0) {
    name += " on ";
    name += ColourName(bg);
  }
  if (a.blink) name += ", blinking";
  if (a.hidden) name += ", hidden";
  return name;
}

// The colours as DOS shows them, never the terminal's own: light grey on
// black where the prompt has set none.
std::string Sgr(const Attr& a, Style style) {
  std::string out = "\x1b[0";
  auto add = [&out](int n) {
    out += ';';
    out += std::to_string(n);
  };
  const int fg = a.fg < 0 ? 7 : a.fg;
  if (style == Style::kAnsiBold) {
    if (a.bold) add(1);
    add(30 + fg);
  } else {
    add((a.bold ? 90 : 30) + fg);
  }
  add(40 + (a.bg < 0 ? 0 : a.bg));
  if (a.blink) add(5);
  if (a.reverse) add(7);
  if (a.hidden) add(8);
  out += 'm';
  return out;
}

}  // namespace

std::string_view ColourName(int colour) {
  return kColourNames[static_cast<std::size_t>(colour & 15)];
}

std::string VisibleText(std::string_view bytes, console::cp437::GlyphSet glyphs) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendVisibleByte(out, static_cast<unsigned char>(c), glyphs);
  return out;
}

Effects PromptEffects(std::string_view value) {
  RenderContext context;
  AnsiConsole console(context);
  for (int event : Expand(value, context)) console.Feed(event);
  console.Finish();
  return {console.clears_screen(), console.ends_inside_sequence()};
}

std::string RenderPrompt(std::string_view value, const RenderContext& context) {
  AnsiConsole console(context);
  for (int event : Expand(value, context)) console.Feed(event);
  console.Finish();

  std::string out;
  if (context.style == Style::kNamed) {
    std::optional<Attr> named;
    for (const Piece& piece : console.pieces()) {
      if (piece.kind != Piece::Kind::kLineEnd && named != piece.attr) {
        out += '[';
        out += AttrName(piece.attr);
        out += ']';
        named = piece.attr;
      }
      out += piece.text;
    }
    return out;
  }
  // Drawn in DOS's colours on DOS's black, so that a terminal with a light
  // background shows it as DOS does; each line ends in the terminal's own
  // colours, so that none is carried past the prompt.
  bool coloured = false;  // the terminal has `shown`, not its own colours
  Attr shown;
  for (const Piece& piece : console.pieces()) {
    if (piece.kind == Piece::Kind::kLineEnd) {
      if (coloured) out += "\x1b[0m";
      coloured = false;
    } else if (!coloured || piece.attr != shown) {
      out += Sgr(piece.attr, context.style);
      shown = piece.attr;
      coloured = true;
    }
    out += piece.text;
  }
  if (coloured) out += "\x1b[0m";
  return out;
}

}  // namespace vorlindex::prompt
