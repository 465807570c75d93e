#include "console/status_bar.h"

#include <array>

#include "base/version.h"

namespace vorlindex::console::status_bar {

std::string Text(std::string_view keys) {
  std::string bar = " ";
  bar += kNameAndVersion;
  bar += "  \xb3  ";
  bar += keys.substr(0, kKeysWidth);
  bar.resize(kLastCol, ' ');
  return bar;
}

void Show(Console& con, std::string_view keys, int fg, std::string_view gauge, int gauge_fg) {
  gauge = gauge.substr(0, kKeysWidth);
  std::string text = Text(keys);
  const std::size_t gauge_at = kLastCol - gauge.size();
  text.replace(gauge_at, gauge.size(), gauge);
  // The name and version keep the bar's own colour; `fg` is for the keys.
  constexpr std::size_t kKeysAt = kLastCol - kKeysWidth;
  const auto name_attr = static_cast<uint8_t>(kBg << 4 | kFg);
  const auto keys_attr = static_cast<uint8_t>(kBg << 4 | (fg & 0x0F));
  std::array<Cell, kLastCol> cells;
  const auto gauge_attr = static_cast<uint8_t>(kBg << 4 | (gauge_fg & 0x0F));
  for (std::size_t i = 0; i < cells.size(); ++i)
    cells[i] = {static_cast<uint8_t>(text[i]), i < kKeysAt     ? name_attr
                                               : i >= gauge_at ? gauge_attr
                                                               : keys_attr};
  con.SetCells(1, kRow, cells);
}

}  // namespace vorlindex::console::status_bar
