// The console on a real Linux terminal: shows the screen model and reads the
// keyboard, turning what the terminal sends into DOS key bytes.
//
// On a terminal: raw keyboard, autowrap off, the model drawn at the top-left
// (no alternate screen, so the final screen stays visible after the end; the
// cursor then goes to the line below it, the terminal scrolling by one line
// when it has only 25 rows).
// The interrupt key (Ctrl+C), SIGTERM and SIGHUP request a break. A resize
// redraws everything; while the terminal is smaller than 80x25 a notice asks
// for a larger window and keys typed meanwhile are held back, in order, until
// the size is back. Ctrl+Z does not suspend (it is a key); a SIGTSTP sent
// from outside puts the cursor below the screen (as at the end), restores
// the terminal and stops, and SIGCONT takes it back and redraws.
// A crash, an abort (an exception nothing caught) or SIGQUIT still ends the
// program as it would, but with the terminal's modes given back first.
//
// Headless: when stdin is not a terminal, keys are read from it as bytes and
// decoded alike, its end counting as a break at a key read; a Ctrl+C byte in
// it is a break whenever the program looks for one (at every key read and
// screen write, and during long work), as the interrupt key is on a
// terminal; when stdout is not a terminal,
// Close() prints the final screen to it as text. While keys come from a
// terminal (stdin) the screen is drawn on that terminal meanwhile, opened as
// /dev/tty, as interactive filters do; with stdin redirected as well nothing
// is drawn while running. A terminal with TERM=dumb, which understands no
// control sequences, is written to as a file is: no drawing, the text at the
// end.
//
// Output is never dropped while someone reads it: a non-blocking stdout whose
// reader is behind is waited for, however long it takes. Only a hangup, a
// closed pipe, a failed write or a break during such a wait ends the output,
// and Close() reports that the screen was lost.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/codeset_decoder.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/frame_pacer.h"
#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "console/tty_modes.h"

namespace vorlindex::console {

// How the terminal's characters are shown and read: the locale's character
// set, as the program found it.
struct TerminalSetup {
  cp437::GlyphSet glyphs = cp437::GlyphSet::kUtf8;
  // The keyboard's character set, named as nl_langinfo(CODESET) names it.
  std::string codeset = "UTF-8";
  // Ctrl+Left and Ctrl+Right read as keys of their own.
  bool ctrl_arrows = false;
  // How many bytes written to the terminal fd has not sent yet (TIOCOUTQ;
  // a slow line's queue). Set by a test to play such a line.
  std::function<int(int fd)> output_queued;
};

class Terminal : public KeySource, public Display {
 public:
  // Opens the console on stdin/stdout. On failure returns nullptr and sets *error
  // to a one-line message for stderr (e.g. terminal smaller than 80x25).
  static std::unique_ptr<Terminal> Open(std::string* error, const TerminalSetup& setup = {});
  ~Terminal() override;  // restores the terminal if Close() was not called
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  KeyEvent WaitKey() override;
  bool TakeBreak() override;
  void Discard() override;
  void Present(const Screen& screen) override;
  // Presents at most once every FramePacer::kInterval.
  void Refresh(const Screen& screen) override;
  // The end of the run: final present, terminal restored, cursor shown at the
  // model's cursor, screen left visible; headless stdout prints the final screen.
  // False, with *error set to a one-line message for stderr, when output was
  // lost on the way: the screen or the text could not be written in full.
  // A `last_line` goes below the screen on the terminal and after the text.
  bool Close(const Screen& final_screen, std::string* error, std::string_view last_line = {});

 private:
  // One place output goes: the terminal the screen is drawn on, or stdout
  // taking the final screen as text.
  struct Sink {
    int fd = -1;  // -1: not used
    bool gone = false;
    std::string lost;  // why, once gone
  };

  // screen_fd: where the screen is drawn (-1: nowhere); text_fd: where the
  // final screen goes as text (-1: nowhere).
  Terminal(ColourMode mode, const TerminalSetup& setup, bool in_tty, int screen_fd, int text_fd);

  // Signals that arrived since the last look: resize, suspend, resume.
  void HandleEvents();
  void Suspend();
  void Resume();
  // Everything drawn anew from the model, or the size notice.
  void Redraw();
  // Draws the screen last presented, if it was held back while the line was
  // busy.
  void DrawHeld();
  // How the next full redraw draws the black blanks, for a terminal of
  // cols x rows.
  void SetBlackErase(int cols, int rows);
  // Reads what stdin has; notes its end. `revents`: what poll() said of
  // stdin.
  void ReadInput(short revents);
  // Sends the pending output in one write.
  void Flush();
  // Writes everything, waiting for a slow reader as long as it takes; gives
  // up only when the output is gone or a break asks to stop waiting.
  void WriteAll(Sink& sink, std::string_view bytes);
  // Waits until the sink takes more; a break meanwhile gives the output up.
  // Notes in *hung_up that the other end is gone.
  void WaitForRoom(Sink& sink, bool* hung_up);
  // No more output to the sink from here on; `why` says what was lost, for
  // stderr.
  void LoseOutput(Sink& sink, std::string why);
  // Gives everything back, in this order: the terminal's modes, then the
  // signal dispositions.
  void Restore();

  bool in_tty_;
  // The terminal's erase paints the background colour set (see Renderer).
  bool black_erase_ = false;
  bool out_tty_;  // the screen is drawn
  Sink screen_;
  Sink text_;
  bool own_screen_fd_ = false;  // opened here, closed at the end
  TtyModes modes_;
  bool signals_installed_ = false;
  std::unique_ptr<CodesetDecoder> codeset_;
  KeyDecoder decoder_;
  // When a sequence held by the decoder counts as complete.
  std::chrono::steady_clock::time_point held_deadline_{};
  Renderer renderer_;
  FramePacer pacer_;
  std::string out_;
  std::optional<Screen> shown_;
  // shown_ is not drawn yet: the terminal's output queue was not empty.
  bool held_ = false;
  std::function<int(int fd)> output_queued_;
  bool input_ended_ = false;
  // Keys from a pipe held the interrupt key: a break not yet taken.
  bool input_break_ = false;
  bool too_small_ = false;
  bool closed_ = false;
};

}  // namespace vorlindex::console
