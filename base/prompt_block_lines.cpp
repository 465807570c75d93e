#include "base/prompt_block_lines.h"

#include <utility>

#include "base/upper_case.h"
#include "base/version.h"

namespace vorlindex::block {

namespace {

// Each banner: its echo command, the name and version, its ending.
struct BannerText {
  std::string_view echo;
  std::string_view ending;
};
constexpr BannerText kAutoexecBanner = {"echo ", ", Installing new prompt.."};
constexpr BannerText kPrmptBanner = {"Echo ", ", Installing new prompt!"};
constexpr std::size_t kBannerMarkLength = 12;

}  // namespace

std::string Banner(Variant variant) {
  const BannerText& text = variant == Variant::kAutoexec ? kAutoexecBanner : kPrmptBanner;
  std::string banner(text.echo);
  banner += kNameAndVersion;
  banner += text.ending;
  return banner;
}

std::array<std::string, 4> Lines(Variant variant, std::string_view prompt_codes) {
  std::string prompt(kPromptCommand);
  prompt += prompt_codes;
  prompt += kEndCode;
  return {std::string(kEchoOff), Banner(variant), std::move(prompt), std::string(kEchoOn)};
}

std::string_view BannerMark() {
  static const std::string mark = Upper(Banner(Variant::kAutoexec).substr(0, kBannerMarkLength));
  return mark;
}

}  // namespace vorlindex::block
