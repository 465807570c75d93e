// Row 24 shows $t as the report does, at the moment of drawing: a test that
// compares the row puts the sample time " 0:00:00.00" in place of each time
// of the form " 9:07:03.04" or "19:07:03.04", so that where it stands and
// how wide it is are still compared.
#pragma once

#include <cctype>
#include <string>

namespace vorlindex::testing {

inline std::string WithSampleTime(std::string row) {
  auto digit = [&row](std::size_t i) { return std::isdigit(static_cast<unsigned char>(row[i])); };
  for (std::size_t i = 0; i + 11 <= row.size(); ++i) {
    const bool hour = (row[i] == ' ' || digit(i)) && digit(i + 1);
    if (hour && row[i + 2] == ':' && digit(i + 3) && digit(i + 4) && row[i + 5] == ':' &&
        digit(i + 6) && digit(i + 7) && row[i + 8] == '.' && digit(i + 9) && digit(i + 10)) {
      row.replace(i, 11, " 0:00:00.00");
      i += 10;
    }
  }
  return row;
}

}  // namespace vorlindex::testing
