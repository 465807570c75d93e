// Which DOS the prompt is for. The shells differ in what some "$" codes
// write: MS-DOS 2 pads the month of $d with a blank (" 3-05-2027"), the
// shells of MS-DOS 3.3 to 6.22 with a zero ("03-05-2027").
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vorlindex::compose {

enum class DosTarget {
  kMsDos2,  // MS-DOS 2.x, as its COMMAND.COM was seen to show it
  kMsDos6,  // MS-DOS 3.3 to 6.22 and the DOS of Windows 9x, as documented
};

struct DosTargetName {
  DosTarget target;
  std::string_view option;   // the value of --dos
  std::string_view heading;  // "as MS-DOS 6.22 shows it"
};

inline constexpr std::array<DosTargetName, 2> kDosTargets = {{
    {DosTarget::kMsDos2, "2", "MS-DOS 2"},
    {DosTarget::kMsDos6, "6", "MS-DOS 6.22"},
}};

inline constexpr DosTarget kDefaultDosTarget = DosTarget::kMsDos6;

inline std::optional<DosTarget> DosTargetFromOption(std::string_view option) {
  for (const DosTargetName& t : kDosTargets)
    if (t.option == option) return t.target;
  return std::nullopt;
}

inline std::string_view DosTargetHeading(DosTarget target) {
  for (const DosTargetName& t : kDosTargets)
    if (t.target == target) return t.heading;
  return {};
}

}  // namespace vorlindex::compose
