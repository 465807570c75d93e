// The text console the program writes against: the screen model, the
// keyboard with typed-ahead keys, the line editor and Ctrl+Break.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "console/screen.h"

namespace vorlindex::console {

// Where keys come from: DOS key bytes, an extended key as 0 and then its PC
// scan code.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key byte. Returns nothing when the wait was cut short:
  // by a signal (the break flag may then be set) or by the end of input
  // (which sets the break flag).
  virtual std::optional<uint8_t> WaitKey() = 0;
  // Drops every key typed ahead.
  virtual void Discard() = 0;
};

// Where the screen is shown.
class Display {
 public:
  virtual ~Display() = default;
  // Shows the model as it stands now.
  virtual void Present(const Screen& screen) = 0;
};

class Console {
 public:
  Console(Screen& screen, KeySource& keys, Display& display)
      : screen_(screen), keys_(keys), display_(display) {}

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  void WINDOW(int x1, int y1, int x2, int y2) { screen_.WINDOW(x1, y1, x2, y2); }
  void CLRSCR() { screen_.CLRSCR(); }
  // Callers pass an integer; the console takes its low 8 bits.
  void GOTOXY(int x, int y) {
    screen_.GOTOXY(static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>(y & 0xFF));
  }
  int WHEREX() const { return screen_.WHEREX(); }
  int WHEREY() const { return screen_.WHEREY(); }
  void TEXTCOLOR(int c) { screen_.TEXTCOLOR(c); }
  void TEXTBACKGROUND(int c) { screen_.TEXTBACKGROUND(c); }

  // Writes; each ends with the break check.
  void Write(std::string_view text);
  void Write(char c) { Write(std::string_view(&c, 1)); }
  void WriteInt(long value);
  void WriteLn(std::string_view text = {});

  // One key, without echo; ends with the break check.
  char READKEY();
  // One line from the line editor, without its line end.
  std::string ReadLn() { return editor_.Read(*this); }

  // Shows the screen now (done anyway before every wait for a key).
  void Flush() { display_.Present(screen_); }

  // From now on breaks are no longer acted on (the exit handler is running).
  void IgnoreBreak() { break_ignored_ = true; }

 private:
  friend class LineEditor;
  // The line editor's echo: a write without its own break check.
  void Echo(std::string_view text) { screen_.Write(text); }
  void CheckBreak();

  Screen& screen_;
  KeySource& keys_;
  Display& display_;
  LineEditor editor_;
  bool break_ignored_ = false;
};

}  // namespace vorlindex::console
