// Turns the bytes a terminal sends for key presses into DOS key bytes: a
// character key as its code (a character beyond ASCII decoded in the
// keyboard's character set, then as its code page 437 byte), an extended key
// as 0 followed by its IBM PC scan code. Pure: it never reads or waits itself. The caller feeds
// what it reads and calls Timeout() when no byte followed a held one within kEscapeTimeoutMs, which
// is how a lone Esc is told from the start of a sequence.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/codeset_decoder.h"

namespace vorlindex::console {

// PC scan codes of the extended keys the decoder produces.
namespace scan {
inline constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                         kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
// Ctrl+Left and Ctrl+Right as a PC keyboard sends them.
inline constexpr uint8_t kCtrlLeft = 115, kCtrlRight = 116;
inline constexpr uint8_t kF1 = 59, kF10 = 68, kF11 = 133, kF12 = 134;
// Ctrl+@ (the NUL byte) is an extended key on the PC as well.
inline constexpr uint8_t kCtrlAt = 3;
}  // namespace scan

class KeyDecoder {
 public:
  static constexpr int kEscapeTimeoutMs = 50;

  // Characters beyond ASCII are in the character set `codeset` decodes
  // (UTF-8 unless told); it must outlive the decoder.
  explicit KeyDecoder(CodesetDecoder& codeset = Utf8Decoder::Instance()) : codeset_(&codeset) {}

  // Decodes what can be decoded; an incomplete sequence or character is held
  // until more bytes or the timeout settle it.
  void Feed(std::string_view bytes);
  // No byte came within the timeout: a held Esc is the Esc key (or Esc O is
  // Alt+O), a held unfinished sequence is delivered as its plain bytes, an
  // unfinished character is settled by the character set (UTF-8 drops it).
  void Timeout();
  // Bytes are held waiting for the rest of a sequence: the caller should
  // wait no longer than the timeout before calling Timeout().
  bool Holding() const { return !held_.empty(); }

  // Ctrl+Left and Ctrl+Right as keys of their own (scan::kCtrlLeft and
  // kCtrlRight) instead of the arrows with the modifier dropped.
  void KeepCtrlArrows(bool keep) { ctrl_arrows_ = keep; }

  // The next key byte, if any.
  std::optional<uint8_t> Pop();
  // Drops every decoded key (typed ahead); a held partial sequence stays.
  void DiscardKeys() { keys_.clear(); }
  // How many decoded keys wait to be taken.
  std::size_t QueuedKeys() const { return keys_.size(); }

 private:
  // Decodes from the front of held_; stops when the rest is incomplete and
  // `final` is false.
  void Decode(bool final);
  // Handles held_ starting with Esc; returns the bytes consumed, 0 to wait.
  std::size_t DecodeEscape(bool final);
  // Handles held_ starting with a byte of 128 or more; returns the bytes
  // consumed, 0 to wait.
  std::size_t DecodeCharacter(bool final);
  void PushPlain(uint8_t byte);
  void PushExtended(uint8_t scan_code) {
    keys_.push_back(0);
    keys_.push_back(scan_code);
  }

  CodesetDecoder* codeset_;
  bool ctrl_arrows_ = false;
  std::string held_;
  std::deque<uint8_t> keys_;
};

}  // namespace vorlindex::console
