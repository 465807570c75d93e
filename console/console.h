// The text console the program writes against: the screen model, the
// keyboard with typed-ahead keys, the line editor and Ctrl+Break.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "console/screen.h"

namespace vorlindex::console {

// What a wait for a key yields.
struct KeyEvent {
  enum class Kind {
    kKey,         // `byte` is the key: a DOS key byte, an extended key as 0
                  // and then its PC scan code
    kBreak,       // Ctrl+Break (the interrupt key, or a signal that ends the
                  // program the same way)
    kEndOfInput,  // no key will ever come again
  };
  Kind kind = Kind::kKey;
  uint8_t byte = 0;
};

// Where keys come from.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key, a break or the end of input.
  virtual KeyEvent WaitKey() = 0;
  // Whether a break came since the last look, without waiting; the look
  // clears it. Writes to the screen ask this.
  virtual bool TakeBreak() = 0;
  // Drops every key typed ahead.
  virtual void Discard() = 0;
};

// Where the screen is shown.
class Display {
 public:
  virtual ~Display() = default;
  // Shows the model as it stands now.
  virtual void Present(const Screen& screen) = 0;
  // Shows the model unless it was shown only a moment ago: for output that
  // changes faster than anyone can read it. What Present() shows the next
  // time includes everything skipped meanwhile.
  virtual void Refresh(const Screen& screen) { Present(screen); }
};

class Console {
 public:
  Console(Screen& screen, KeySource& keys, Display& display)
      : screen_(screen), keys_(keys), display_(display) {}

  void Window(int x1, int y1, int x2, int y2) { screen_.Window(x1, y1, x2, y2); }
  void ClearScreen() { screen_.ClearScreen(); }
  // Callers pass an integer; the console takes its low 8 bits.
  void GotoXY(int x, int y) {
    screen_.GotoXY(static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>(y & 0xFF));
  }
  int WhereX() const { return screen_.WhereX(); }
  int WhereY() const { return screen_.WhereY(); }
  void TextColour(int c) { screen_.TextColour(c); }
  void TextBackground(int c) { screen_.TextBackground(c); }
  // Cells set directly, in screen coordinates: the cursor, the colours and
  // the window stay as they are (for lines kept up to date beside the
  // program's own output, such as the status bar).
  void SetCells(int col, int row, std::span<const Cell> cells) {
    screen_.SetCells(col, row, cells);
  }

  // Writes; each ends with the break check.
  void Write(std::string_view text);
  void Write(char c) { Write(std::string_view(&c, 1)); }
  void WriteInt(long value);
  void WriteLn(std::string_view text = {});
  // A write of text from outside: control bytes show as their glyphs.
  void WriteGlyphs(std::string_view text);

  // One key, without echo; ends with the break check.
  char ReadKey();
  // One line from the line editor, without its line end.
  std::string ReadLn() { return editor_.Read(*this); }
  // The same, the line starting as `initial` (echoed), to be edited.
  std::string ReadLn(std::string_view initial) { return editor_.Read(*this, initial); }

  // The break check on its own, for long work that writes nothing to the
  // screen: a break that came since the last look ends the program.
  void PollBreak() { CheckBreak(); }

  // Shows the screen at a steady rate, however often it is called: for
  // progress shown while the program works without waiting for keys.
  void Refresh() { display_.Refresh(screen_); }
  // Progress: written, then shown as Refresh() shows the screen (a run of
  // dots at the display's pace, the screen the same as after writing them
  // one by one); the break check once, at the end.
  void WriteProgress(std::string_view text);

  // From now on breaks are no longer acted on (the exit handler is running).
  void IgnoreBreak() { break_ignored_ = true; }
  // Whether a key read met the end of input (which ends the program as a
  // break does).
  bool input_ended() const { return input_ended_; }

 private:
  friend class LineEditor;
  // The line editor's echo: a write without its own break check.
  void Echo(std::string_view text) { screen_.Write(text); }
  void CheckBreak() {
    if (keys_.TakeBreak()) ActOnBreak();
  }
  // Unless breaks are ignored: typed-ahead keys dropped, ^C shown, the
  // program ended with the break's code.
  void ActOnBreak();

  Screen& screen_;
  KeySource& keys_;
  Display& display_;
  LineEditor editor_;
  bool break_ignored_ = false;
  bool input_ended_ = false;
};

}  // namespace vorlindex::console
