// The DOSBox configuration's reader and writer over any bytes: the first
// byte picks the flavour and whether a shell is started; the rest is the
// file. The rewrite, where it is not refused, is the same when done again
// over its own result (the earlier block and shell lines go, nothing else);
// a file without the section keeps every byte; and the mount lines are read
// without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "install/dosbox_conf.h"

using vorlindex::install::dosbox::Flavour;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Flavour flavour = data[0] % 3 == 0   ? Flavour::kDosbox074
                          : data[0] % 3 == 1 ? Flavour::kStaging
                                             : Flavour::kX;
  const std::string shell = (data[0] & 0x10) != 0 ? "D:\\COMMAND.COM" : "";
  const std::string codes = "$e[0m$e[1;32m$p\x82$g";
  (void)vorlindex::install::dosbox::DrivesOf(text);
  const vorlindex::install::dosbox::Rewritten once =
      vorlindex::install::dosbox::Rewrite(text, {flavour, codes, shell});
  if (!once.problem.empty()) return 0;
  // A file without the section keeps every byte, the section after them.
  if (once.section_added && once.text.compare(0, text.size(), text) != 0) std::abort();
  // Nothing is lost but the lines dropped: the new file is longer than the
  // old by the block at least, less those lines.
  if (once.text.size() + static_cast<std::size_t>(once.dropped) * 4096 < text.size()) std::abort();
  const vorlindex::install::dosbox::Rewritten twice =
      vorlindex::install::dosbox::Rewrite(once.text, {flavour, codes, shell});
  if (twice.text != once.text) std::abort();
  return 0;
}
