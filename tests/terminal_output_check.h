// What a terminal is sent must be the program's own doing: text as UTF-8
// glyphs, and control only through the few sequences the renderer and the
// terminal modes use. Nothing that came from outside (a typed byte, a line of
// a file, an argument) may reach the terminal as a control of its own.
//
// Allowed: printable ASCII; well-formed UTF-8 characters from U+00A0 up;
// CR, LF, BS and BEL; and the control sequences ESC [ params m / H / G / J / K
// / X / t (params digits and ';'; t the request to resize a window too small)
// and ESC [ ? 7 h/l, ESC [ ? 25 h/l. Anything else -
// another C0 byte, DEL, a C1 control raw or in UTF-8, a byte that is no
// UTF-8, an escape that starts any other sequence - is a stray.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace vorlindex::testing {

namespace output_check {

inline std::string Where(std::string_view out, std::size_t at, const std::string& what) {
  std::size_t from = at > 16 ? at - 16 : 0;
  std::string context;
  for (std::size_t i = from; i < out.size() && i < at + 16; ++i) {
    auto byte = static_cast<uint8_t>(out[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      context += out[i];
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      context += hex;
    }
  }
  return what + " at byte " + std::to_string(at) + ": ..." + context + "...";
}

// The length of the control sequence at out[at] (an ESC), or 0.
inline std::size_t SequenceLength(std::string_view out, std::size_t at) {
  std::string_view s = out.substr(at);
  if (s.size() < 3 || s[1] != '[') return 0;
  if (s[2] == '?') {
    for (std::string_view mode : {"7", "25"})
      for (char final : {'h', 'l'})
        if (s.substr(3).starts_with(std::string(mode) + final)) return 3 + mode.size() + 1;
    return 0;
  }
  std::size_t i = 2;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i < s.size() && std::string_view("mHGJKXt").find(s[i]) != std::string_view::npos)
    return i + 1;
  return 0;
}

// The length of the well-formed UTF-8 character at out[at], or 0.
inline std::size_t Utf8Length(std::string_view out, std::size_t at) {
  return vorlindex::Utf8Length(out.substr(at));
}

}  // namespace output_check

// Empty when `out` holds only what is allowed above; else where the first
// stray byte is, with the bytes around it.
inline std::string StrayTerminalBytes(std::string_view out) {
  using namespace output_check;
  for (std::size_t at = 0; at < out.size();) {
    auto byte = static_cast<uint8_t>(out[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      ++at;
    } else if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a') {
      ++at;
    } else if (byte == 0x1B) {
      std::size_t length = SequenceLength(out, at);
      if (length == 0) return Where(out, at, "an escape that is none of the program's sequences");
      at += length;
    } else if (byte < 0x80) {
      return Where(out, at, "a control byte");
    } else {
      std::size_t length = Utf8Length(out, at);
      if (length == 0) return Where(out, at, "a byte that is no UTF-8");
      if (byte == 0xC2 && static_cast<uint8_t>(out[at + 1]) < 0xA0)
        return Where(out, at, "a C1 control in UTF-8");
      at += length;
    }
  }
  return {};
}

}  // namespace vorlindex::testing
