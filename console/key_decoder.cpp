#include "console/key_decoder.h"

#include <array>
#include <span>

#include "base/ascii.h"
#include "console/cp437.h"
#include "console/keys.h"

namespace vorlindex::console {

namespace {

constexpr auto kEsc = static_cast<uint8_t>(keys::kEsc);

struct KeySequence {
  std::string_view bytes;
  uint8_t scan;
};

// What each terminal family sends for the extended keys, without modifiers.
// No sequence of any table is a proper prefix of another one, so the first
// table entry the input starts with is the key.
constexpr std::array kXterm = {
    KeySequence{"\x1b[A", scan::kUp},    KeySequence{"\x1b[B", scan::kDown},
    KeySequence{"\x1b[C", scan::kRight}, KeySequence{"\x1b[D", scan::kLeft},
    KeySequence{"\x1b[H", scan::kHome},  KeySequence{"\x1b[F", scan::kEnd},
    KeySequence{"\x1b[2~", scan::kIns},  KeySequence{"\x1b[3~", scan::kDel},
    KeySequence{"\x1b[5~", scan::kPgUp}, KeySequence{"\x1b[6~", scan::kPgDn},
    KeySequence{"\x1bOP", 59},           KeySequence{"\x1bOQ", 60},
    KeySequence{"\x1bOR", 61},           KeySequence{"\x1bOS", 62},
    KeySequence{"\x1b[15~", 63},         KeySequence{"\x1b[17~", 64},
    KeySequence{"\x1b[18~", 65},         KeySequence{"\x1b[19~", 66},
    KeySequence{"\x1b[20~", 67},         KeySequence{"\x1b[21~", scan::kF10},
    KeySequence{"\x1b[23~", scan::kF11}, KeySequence{"\x1b[24~", scan::kF12},
};

// xterm with application cursor keys (and vt100): SS3 instead of CSI.
constexpr std::array kXtermApplication = {
    KeySequence{"\x1bOA", scan::kUp},    KeySequence{"\x1bOB", scan::kDown},
    KeySequence{"\x1bOC", scan::kRight}, KeySequence{"\x1bOD", scan::kLeft},
    KeySequence{"\x1bOH", scan::kHome},  KeySequence{"\x1bOF", scan::kEnd},
};

// VT220 editing keypad (also screen, tmux, PuTTY): Find/Select as Home/End,
// F1-F4 as CSI 11~ to 14~.
constexpr std::array kVt220 = {
    KeySequence{"\x1b[1~", scan::kHome}, KeySequence{"\x1b[4~", scan::kEnd},
    KeySequence{"\x1b[11~", 59},         KeySequence{"\x1b[12~", 60},
    KeySequence{"\x1b[13~", 61},         KeySequence{"\x1b[14~", 62},
};

// rxvt and urxvt: Home/End as CSI 7~ and 8~; Shift+arrows as CSI a-d,
// Ctrl+arrows as SS3 a-d.
constexpr std::array kRxvt = {
    KeySequence{"\x1b[7~", scan::kHome}, KeySequence{"\x1b[8~", scan::kEnd},
    KeySequence{"\x1b[a", scan::kUp},    KeySequence{"\x1b[b", scan::kDown},
    KeySequence{"\x1b[c", scan::kRight}, KeySequence{"\x1b[d", scan::kLeft},
    KeySequence{"\x1bOa", scan::kUp},    KeySequence{"\x1bOb", scan::kDown},
    KeySequence{"\x1bOc", scan::kRight}, KeySequence{"\x1bOd", scan::kLeft},
};

// The Linux console: F1-F5 as CSI [ A to CSI [ E (the rest as VT220).
constexpr std::array kLinux = {
    KeySequence{"\x1b[[A", 59}, KeySequence{"\x1b[[B", 60}, KeySequence{"\x1b[[C", 61},
    KeySequence{"\x1b[[D", 62}, KeySequence{"\x1b[[E", 63},
};

constexpr std::array<std::span<const KeySequence>, 5> kTables = {kXterm, kXtermApplication, kVt220,
                                                                 kRxvt, kLinux};

// The PC scan codes of the letters, for Alt+letter.
constexpr std::array<uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
};

// Ctrl+Left and Ctrl+Right: xterm's, old xterm's and rxvt's.
constexpr std::array kCtrlArrows = {
    KeySequence{"\x1b[1;5D", scan::kCtrlLeft}, KeySequence{"\x1b[1;5C", scan::kCtrlRight},
    KeySequence{"\x1bO5D", scan::kCtrlLeft},   KeySequence{"\x1bO5C", scan::kCtrlRight},
    KeySequence{"\x1bOd", scan::kCtrlLeft},    KeySequence{"\x1bOc", scan::kCtrlRight},
};

// A sequence longer than this without its final byte is not a key.
constexpr std::size_t kMaxSequence = 16;

std::optional<uint8_t> Lookup(std::string_view bytes) {
  for (auto table : kTables)
    for (const KeySequence& key : table)
      if (key.bytes == bytes) return key.scan;
  return std::nullopt;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// Final bytes of a control sequence; '$' ends rxvt's Shift-modified keys.
bool IsFinal(char c) {
  return (c >= 0x40 && c <= 0x7E) || c == '$';
}

// The key of a modified sequence, its modifier dropped: xterm's CSI 1;5A and
// CSI 5;5~, old xterm's SS3 5A, rxvt's CSI 5^, CSI 5$ and CSI 5@.
std::optional<uint8_t> LookupModified(char intro, std::string_view params, char final) {
  std::string base = "\x1b";
  std::string_view first = params.substr(0, params.find(';'));
  if (intro == '[' && (final == '~' || final == '^' || final == '$' || final == '@')) {
    if (first.empty()) return std::nullopt;
    base.append("[").append(first).append("~");
  } else if (intro == '[' && final >= 'P' && final <= 'S') {
    base.append("O").push_back(final);  // F1-F4 with a modifier
  } else {
    base.push_back(intro);
    base.push_back(final);
  }
  return Lookup(base);
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  held_.append(bytes);
  Decode(false);
}

void KeyDecoder::Timeout() {
  Decode(true);
}

std::optional<uint8_t> KeyDecoder::Pop() {
  if (keys_.empty()) return std::nullopt;
  uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Decode(bool final) {
  while (!held_.empty()) {
    uint8_t byte = static_cast<uint8_t>(held_[0]);
    std::size_t used = 1;
    if (byte == kEsc)
      used = DecodeEscape(final);
    else if (byte >= 0x80)
      used = DecodeCharacter(final);
    else
      PushPlain(byte);
    if (used == 0) return;
    held_.erase(0, used);
  }
}

std::size_t KeyDecoder::DecodeEscape(bool final) {
  std::string_view s = held_;
  bool may_grow = false;  // s could still become a known sequence
  if (ctrl_arrows_)
    for (const KeySequence& key : kCtrlArrows)
      if (s.starts_with(key.bytes)) {
        PushExtended(key.scan);
        return key.bytes.size();
      }
  for (auto table : kTables) {
    for (const KeySequence& key : table) {
      if (s.starts_with(key.bytes)) {
        PushExtended(key.scan);
        return key.bytes.size();
      }
      if (key.bytes.starts_with(s)) may_grow = true;
    }
  }
  if (s.size() >= 2 && (s[1] == '[' || s[1] == 'O')) {
    std::size_t i = 2;
    while (i < s.size() && i < kMaxSequence && (IsDigit(s[i]) || (s[1] == '[' && s[i] == ';'))) ++i;
    if (i == s.size()) {
      may_grow = true;
    } else if (IsFinal(s[i])) {
      if (auto scan_code = LookupModified(s[1], s.substr(2, i - 2), s[i])) {
        PushExtended(*scan_code);
        return i + 1;
      }
    }
  }
  if (may_grow && !final) return 0;
  if (s.size() >= 2 && ascii::IsLetter(s[1]) && (s[1] != 'O' || s.size() == 2)) {
    // Alt+letter; Esc O is taken as one only when nothing followed it.
    PushExtended(kLetterScan[ascii::LetterIndex(s[1])]);
    return 2;
  }
  if (s.size() == 1 && !final) return 0;
  // The Esc key, or no known sequence: its bytes go through as they are.
  PushPlain(kEsc);
  return 1;
}

std::size_t KeyDecoder::DecodeCharacter(bool final) {
  CodesetDecoder::Result r = codeset_->Decode(held_, final);
  if (r.code_point)
    if (auto ch = cp437::FromUnicode(*r.code_point)) keys_.push_back(*ch);
  return r.used;
}

void KeyDecoder::PushPlain(uint8_t byte) {
  switch (byte) {
    case '\r':
    case '\n':
      keys_.push_back(13);
      break;
    case 0x7F:
      keys_.push_back(8);
      break;
    case 0:
      PushExtended(scan::kCtrlAt);
      break;
    default:
      keys_.push_back(byte);
  }
}

}  // namespace vorlindex::console
