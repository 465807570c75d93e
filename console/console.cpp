#include "console/console.h"

#include "base/dos_error.h"
#include "base/termination.h"

namespace vorlindex::console {

void Console::ActOnBreak() {
  if (break_ignored_) return;
  keys_.Discard();
  screen_.Write("^C");
  screen_.Put(13);
  screen_.Put(10);
  termination::Halt(dos_error::kBreak);
}

void Console::Write(std::string_view text) {
  screen_.Write(text);
  CheckBreak();
}

void Console::WriteProgress(std::string_view text) {
  screen_.Write(text);
  display_.Refresh(screen_);
  CheckBreak();
}

void Console::WriteGlyphs(std::string_view text) {
  screen_.WriteGlyphs(text);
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

char Console::ReadKey() {
  for (;;) {
    display_.Present(screen_);
    KeyEvent event = keys_.WaitKey();
    if (event.kind == KeyEvent::Kind::kEndOfInput) input_ended_ = true;
    // A break that came with or after the key wins over it.
    if (event.kind != KeyEvent::Kind::kKey || keys_.TakeBreak()) {
      ActOnBreak();
      continue;  // breaks are ignored: wait on
    }
    return static_cast<char>(event.byte);
  }
}

}  // namespace vorlindex::console
