#include "console/console.h"

#include "console/break_flag.h"
#include "exit/termination.h"

namespace vorlindex::console {

volatile std::sig_atomic_t g_break_requested = 0;

void Console::CheckBreak() {
  if (!g_break_requested || break_ignored_) return;
  g_break_requested = 0;
  keys_.Discard();
  screen_.Write("^C");
  screen_.Put(13);
  screen_.Put(10);
  termination::Halt(255);
}

void Console::Write(std::string_view text) {
  screen_.Write(text);
  CheckBreak();
}

void Console::WriteInt(long value) {
  screen_.WriteInt(value);
  CheckBreak();
}

void Console::WriteLn(std::string_view text) {
  screen_.WriteLn(text);
  CheckBreak();
}

char Console::READKEY() {
  for (;;) {
    display_.Present(screen_);
    std::optional<uint8_t> key = keys_.WaitKey();
    CheckBreak();
    if (key) return static_cast<char>(*key);
  }
}

}  // namespace vorlindex::console
