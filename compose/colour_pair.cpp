#include "compose/colour_pair.h"

#include "base/ascii.h"

namespace vorlindex::compose {

namespace {

// The ANSI colour number (30 + n, 40 + n) of a screen colour's hue.
constexpr std::array<int, 8> kAnsiOfScreen = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string ColourCode(ColourPair pair) {
  const bool bright = pair.fg >= 8;
  const std::string fg = std::to_string(30 + kAnsiOfScreen[static_cast<std::size_t>(pair.fg & 7)]);
  const std::string bg =
      pair.bg > 0 ? std::to_string(40 + kAnsiOfScreen[static_cast<std::size_t>(pair.bg & 7)]) : "";
  std::string params;
  if (bright && pair.bg == kKeepBackground) {
    params = "1;" + fg;
  } else {
    // From the reset: light grey on black at normal intensity.
    params = bright ? "0;1" : "0";
    if (fg != "37") params += ";" + fg;
    if (!bg.empty()) params += ";" + bg;
    if (bright) {
      const std::string full = "1;" + fg + ";" + (bg.empty() ? "40" : bg);
      if (full.size() < params.size()) params = full;
    }
  }
  return "$e[" + params + "m";
}

bool ColourAtStart(std::string_view codes, ColourPair* pair, std::size_t* length) {
  if (codes.size() < 4 || codes[0] != '$' || ascii::ToLower(codes[1]) != 'e' || codes[2] != '[')
    return false;
  for (int bg = kKeepBackground; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const ColourPair p{fg, bg};
      const std::string code = ColourCode(p);
      if (codes.size() < code.size() || codes.substr(2, code.size() - 2) != code.substr(2))
        continue;
      *pair = p;
      *length = code.size();
      return true;
    }
  }
  return false;
}

int PairAttribute(ColourPair pair, int background_before) {
  int bg = pair.bg;
  if (bg == kKeepBackground) bg = pair.fg >= 8 ? background_before : 0;
  return (bg & 7) << 4 | (pair.fg & 15);
}

}  // namespace vorlindex::compose
