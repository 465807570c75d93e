// The row is read off the report's rendering for an ANSI terminal: its SGR
// sequences give the colours, its UTF-8 the glyphs. So the row shows
// whatever the report shows, however the rendering comes about.
#include "compose/prompt_row.h"

#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "compose/prompt_render.h"
#include "compose/screen_layout.h"
#include "console/cp437.h"
#include "console/renderer.h"

namespace vorlindex::prompt {

namespace {

// The attributes the rendering's SGR sequences select, as ANSI numbers: -1
// is the console's default.
struct Sgr {
  int fg = -1, bg = -1;
  bool bright = false, reverse = false, hidden = false;

  void Apply(std::string_view parameters) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = parameters.find(';', start);
      int n = 0;
      for (char c : parameters.substr(start, end - start)) n = n * 10 + (c - '0');
      if (n == 0) *this = Sgr{};
      if (n == 1) bright = true;
      if (n == 7) reverse = true;
      if (n == 8) hidden = true;
      if (n >= 30 && n <= 37) fg = n - 30;
      if (n >= 90 && n <= 97) fg = n - 90, bright = true;
      if (n >= 40 && n <= 47) bg = n - 40;
      if (end == std::string_view::npos) return;
      start = end + 1;
    }
  }

  uint8_t Attribute() const {
    int f = (fg < 0 ? 7 : console::kDosToAnsi[static_cast<std::size_t>(fg)]) | (bright ? 8 : 0);
    int b = bg < 0 ? layout::kScreenBackground : console::kDosToAnsi[static_cast<std::size_t>(bg)];
    if (reverse) {
      const int was = f;
      f = b;
      b = was & 7;
    }
    if (hidden) f = b;
    return static_cast<uint8_t>(b << 4 | f);
  }
};

// A glyph of the rendering as a code page 437 byte; the markers' brackets
// and ellipsis as ASCII.
void AppendGlyph(std::vector<console::Cell>& out, char32_t c, uint8_t attr) {
  auto put = [&](char ch) { out.push_back({static_cast<uint8_t>(ch), attr}); };
  if (c == U'\u27e8') return put('<');
  if (c == U'\u27e9') return put('>');
  if (c == U'\u2026') {
    for (int i = 0; i < 3; ++i) put('.');
    return;
  }
  put(static_cast<char>(console::cp437::FromUnicode(c).value_or('?')));
}

}  // namespace

std::vector<console::Cell> PromptRow(std::string_view value, int width) {
  RenderContext context;
  context.style = Style::kAnsi;
  context.glyphs = console::cp437::GlyphSet::kUtf8;
  const std::string shown = RenderPrompt(value, context);

  std::vector<console::Cell> cells;
  Sgr sgr;
  for (std::size_t i = 0; i < shown.size();) {
    const std::string_view rest = std::string_view(shown).substr(i);
    if (rest.starts_with("\x1b[")) {
      const std::size_t end = rest.find('m');
      if (end == std::string_view::npos) break;
      sgr.Apply(rest.substr(2, end - 2));
      i += end + 1;
    } else if (rest[0] == '\n') {
      for (char c : std::string_view("<line break>"))
        cells.push_back({uint8_t(c), sgr.Attribute()});
      ++i;
    } else if (static_cast<unsigned char>(rest[0]) < 0x80) {
      cells.push_back({static_cast<uint8_t>(rest[0]), sgr.Attribute()});
      ++i;
    } else {
      const Utf8Char c = DecodeUtf8(rest, true);
      AppendGlyph(cells, c.code_point.value_or(U'?'), sgr.Attribute());
      i += c.used;
    }
  }

  const console::Cell blank{
      ' ', static_cast<uint8_t>(layout::kScreenBackground << 4 | layout::kStartColour)};
  if (width <= 0) return {};
  const auto w = static_cast<std::size_t>(width);
  if (cells.size() > w) {
    cells.erase(cells.begin(), cells.end() - static_cast<std::ptrdiff_t>(w - 1));
    cells.insert(cells.begin(), console::Cell{static_cast<uint8_t>(layout::kCutMark),
                                              static_cast<uint8_t>(layout::kCutMarkColour)});
  }
  cells.resize(w, blank);
  return cells;
}

}  // namespace vorlindex::prompt
