#include "console/tty_modes.h"

#include <unistd.h>

#include <cerrno>

#include "console/signals.h"

namespace vorlindex::console {

namespace {

// The keyboard settings while running.
termios RawMode(termios t) {
  // Input: no flow control, so Ctrl+S and Ctrl+Q arrive as keys; no CR/LF
  // translation; no break condition as an interrupt; 8-bit bytes.
  t.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | INPCK | ISTRIP);
  // Output is only ever our own escape sequences: sent as they are.
  t.c_oflag &= ~OPOST;
  t.c_cflag |= CS8;
  // No line editing and no echo: one key at a time, shown only as the
  // program draws it. No Ctrl+V literal-next either.
  t.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  // Signals stay on for the interrupt key only (Ctrl+C, the break key);
  // suspend and quit are keys like any other: Ctrl+Z 26 and Ctrl+\ 28.
  t.c_lflag |= ISIG;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  // read() never waits: it returns what is there, or nothing. Waits are done
  // by poll(), and what poll() saw may be gone by the read (the interrupt
  // key flushes the input), which must not leave the program blocked in
  // read() with the break unseen. Unlike O_NONBLOCK this is a terminal
  // setting, given back with the others however the program ends, and it
  // leaves the file status flags the shell shares untouched.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return t;
}

// Waiting for output to drain can be cut short by a signal: tried again.
bool SetModes(const termios& t) {
  while (tcsetattr(STDIN_FILENO, TCSADRAIN, &t) != 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace

bool TtyModes::Save() {
  return !keyboard_ || tcgetattr(STDIN_FILENO, &saved_) == 0;
}

// A fatal signal restores whatever is armed; arming before a mode goes on
// and disarming after it is off leaves no moment where a mode is on and
// would not be given back (restoring one that is already off is harmless).
bool TtyModes::Enter() {
  if (keyboard_) {
    signals::ArmTermiosRestore(saved_);
    if (!SetModes(RawMode(saved_))) {
      signals::DisarmTermiosRestore();
      return false;
    }
    keyboard_on_ = true;
  }
  if (screen_) {
    signals::ArmScreenRestore(screen_fd_);
    send_(kScreenModesOn);
    screen_on_ = true;
  }
  return true;
}

void TtyModes::Leave() {
  if (screen_on_) {
    send_(kScreenModesOff);
    screen_on_ = false;
    signals::DisarmScreenRestore();
  }
  if (keyboard_on_) {
    SetModes(saved_);
    keyboard_on_ = false;
    signals::DisarmTermiosRestore();
  }
}

}  // namespace vorlindex::console
