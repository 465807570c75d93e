// What DOS's command shell holds, by version: the batch line it reads and
// the environment it keeps its variables in. Both the installation (which
// reads the variables an AUTOEXEC.BAT sets) and the prompt checks (which warn
// about a prompt too long for them) measure against these.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorlindex::dos {

// DOS 3.3 and later read the first 127 characters of a batch line and drop
// the rest.
inline constexpr std::size_t kBatchLineCut = 127;
// The DOS 2 shell takes a batch line of up to 135 characters whole; a longer
// one overwrites the shell's own memory behind its line buffer (a hang, an
// endless error loop, a false "Out of environment space", the shell exiting).
// At 136 characters that went either way; from 137 on it went wrong every
// time.
inline constexpr std::size_t kBatchLineWholeDos2 = 135;

// The environment COMMAND.COM gives AUTOEXEC.BAT when CONFIG.SYS asks for no
// other size: 256 bytes in DOS 5 and later, 160 in DOS 2 to 4.01 (DOS 2 to
// 3.1 cannot grow it past 160 once AUTOEXEC.BAT runs).
inline constexpr std::size_t kEnvironmentDos5 = 256;
inline constexpr std::size_t kEnvironmentDos2 = 160;

// The bytes a variable takes in the environment: its name, "=", its value
// and a closing 0.
inline constexpr std::size_t VariableBytes(std::string_view name, std::string_view value) {
  return name.size() + 1 + value.size() + 1;
}
// "COMSPEC=C:\COMMAND.COM" and its 0, there before any batch line runs.
inline constexpr std::size_t kComspecBytes = VariableBytes("COMSPEC", "C:\\COMMAND.COM");
// The 0 that ends the list of variables.
inline constexpr std::size_t kEnvironmentEnd = 1;

}  // namespace vorlindex::dos
