// The terminal's modes while the program runs, set in one place and given
// back in one place.
//
// On: the keyboard raw (one key at a time, no echo, Ctrl+S/Ctrl+Q/Ctrl+Z/
// Ctrl+\ as keys, only the interrupt key as a signal), then the screen with
// autowrap off and the cursor visible. Off, in the reverse order: the screen
// modes (attributes reset, autowrap on, cursor visible), then the keyboard
// settings the program found.
#pragma once

#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

namespace vorlindex::console {

// Attributes reset, autowrap back on, cursor visible.
inline constexpr std::string_view kScreenModesOff = "\x1b[0m\x1b[?7h\x1b[?25h";
// Autowrap off (the bottom-right cell never scrolls), cursor visible.
inline constexpr std::string_view kScreenModesOn = "\x1b[?7l\x1b[?25h";

class TtyModes {
 public:
  // `keyboard`: stdin is a terminal whose settings are to be changed.
  // `screen`: screen_fd is a terminal that takes control sequences; `send`
  // writes bytes to it at once.
  TtyModes(bool keyboard, bool screen, int screen_fd, std::function<void(std::string_view)> send)
      : keyboard_(keyboard), screen_(screen), screen_fd_(screen_fd), send_(std::move(send)) {}

  // Reads the keyboard settings to give back later; false when it cannot.
  bool Save();
  // Turns the modes on; again after a stop, whatever the shell did to the
  // terminal meanwhile. False when the keyboard cannot be set.
  bool Enter();
  // Gives the modes back; nothing when they are not on.
  void Leave();

 private:
  bool keyboard_;
  bool screen_;
  int screen_fd_;
  std::function<void(std::string_view)> send_;
  termios saved_{};
  bool keyboard_on_ = false;
  bool screen_on_ = false;
};

}  // namespace vorlindex::console
