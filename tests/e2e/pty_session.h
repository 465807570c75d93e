// End-to-end harness: runs a program in a pseudo-terminal of a given size and
// reads its screen back through libvterm, the way a user's terminal would show
// it.
//
// The suite in this directory starts the built vorlindex binary through it:
//   e2e_fixture.*         fixture (a fresh directory per test), expected
//                         screens, cell-by-cell comparison, terminal checks
//   build_screen_test     start screen in each colour mode, items and colours
//   picker_test           the colour picker, invalid and extended keys
//   free_text_test        the free-text item and its line editor
//   quit_test             quit dialog, AUTOEXEC.BAT on a drive, PRMPT.BAT,
//                         Error:103
//   break_test            Ctrl+C, SIGINT, SIGTERM, SIGHUP and a hangup
//   terminal_test         resize, suspend/resume, bad input, output size
//   command_line_test     options, runs without a terminal
//   harness_self_test     the harness against a plain shell
//
// The process tree mirrors a job started from an interactive shell: the pty's
// session leader is a small "shell" process that starts the program in its own
// foreground process group (so job control signals such as SIGTSTP behave as
// they do under a real shell), waits for it and passes its wait status back.
//
// Every wait is bounded and driven by events (output arriving, the output
// going quiet, the child exiting); none sleeps for a fixed time. A wait that
// runs out returns false, so a misbehaving program fails a test instead of
// hanging it. The destructor kills whatever is still running.
//
// Colours are read back as DOS colour numbers: 16-colour SGR (30-37, 90-97,
// 40-47) through the DOS/ANSI order swap, 24-bit colours through the exact VGA
// palette. A colour that is neither (the terminal's default colour, a 256-colour
// index, an RGB value off the palette) reads as kNoColour.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace e2e {

inline constexpr int kNoColour = -1;

struct ScreenCell {
  std::string glyph;    // UTF-8; a blank or never-written cell is " "
  int fg = kNoColour;   // DOS colour 0-15
  int bg = kNoColour;   // DOS colour 0-15 (the program uses 0-7)
  bool fg_rgb = false;  // the colour was sent as 24-bit
  bool bg_rgb = false;
  bool bold = false;
};

struct Size {
  int cols = 80;
  int rows = 25;
};

class PtySession {
 public:
  PtySession();
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Starts argv[0] (an absolute path) with exactly the environment given, in
  // directory cwd, on a fresh pty of the given size. Returns false (with a
  // reason in Error()) if the process could not be started.
  bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             Size size, const std::string& cwd);

  // For the next Start(): the program's stdout goes to this file (created or
  // emptied) instead of the terminal; stdin and stderr stay on the terminal,
  // which stays its controlling terminal.
  void RedirectStdout(std::string path) { stdout_file_ = std::move(path); }
  // The emulated terminal's character set: UTF-8 (the default), or
  // ISO-8859-1, each byte one character (128-159 the C1 controls).
  void UseLatin1(bool latin1) { latin1_ = latin1; }

  // Whether the emulated terminal honours a program's request to resize its
  // window (CSI 8 ; rows ; cols t, as xterm and VTE do) or ignores it, as
  // tmux and the Linux console do (the default).
  void HonourResizeRequests(bool honour) { honour_resize_ = honour; }
  // How many such requests the program has sent.
  int ResizeRequests() const { return resize_requests_; }

  // Types bytes as the terminal sends them.
  bool Send(const std::string& bytes);

  // Reads until no output has arrived for quiet_ms, or the program has ended.
  // False if the output did not settle within max_ms.
  bool WaitQuiet(int quiet_ms = 60, int max_ms = 4000);
  // Reads until pred() holds on the screen and still holds once the output
  // has settled, or the program ends, or timeout_ms passes. Returns whether
  // pred() holds.
  bool WaitFor(const std::function<bool()>& pred, int timeout_ms = 4000);
  bool WaitForText(int row, const std::string& text, int timeout_ms = 4000);
  // Reads all output until the program has ended. False on timeout.
  bool WaitExit(int timeout_ms = 4000);

  // Job control and signals, sent to the program itself.
  bool Signal(int sig);
  // Waits until the program is stopped (true) or timeout_ms passes.
  bool WaitStopped(int timeout_ms = 3000);
  // Changes the pty's size; the kernel sends SIGWINCH to the program.
  bool Resize(int cols, int rows);
  // Writes onto the emulated terminal as another program sharing it would
  // (a shell while the program is suspended); the program does not see it.
  void Scribble(const std::string& bytes);
  // Closes the terminal side: the kernel hangs the line up.
  void Hangup();

  // The program's state after WaitExit().
  bool Exited() const { return have_status_; }
  // Exit status 0-255, or -1 when the program did not exit normally.
  int ExitCode() const;
  // Terminating signal, or 0.
  int TermSignal() const;
  std::string DescribeStatus() const;

  // The emulator's screen, columns and rows from 1.
  ScreenCell Cell(int col, int row) const;
  std::string RowText(int row) const;  // all columns, blanks included
  std::string ScreenText() const;      // every row, trailing blanks cut
  int CursorCol() const;
  int CursorRow() const;
  bool CursorVisible() const { return cursor_visible_; }
  bool AltScreen() const { return alt_screen_; }
  // The pen left by the last output: true when no colour or attribute is set.
  bool PenIsDefault() const;
  Size CurrentSize() const { return size_; }

  // Everything the program wrote; Mark() and Since() count from a point.
  const std::string& Output() const { return output_; }
  size_t Mark() const { return output_.size(); }
  std::string Since(size_t mark) const { return output_.substr(mark); }

  // The pty's line settings (the terminal side's view); false on failure.
  bool TerminalModes(struct termios* modes) const;
  pid_t ProgramPid() const { return program_pid_; }
  const std::string& Error() const { return error_; }

 private:
  // One round of reading: waits up to timeout_ms for output or the status
  // pipe. Returns false once there is nothing more to wait for.
  bool Pump(int timeout_ms);
  void Feed(const char* bytes, size_t len);
  void TakeResizeRequests();
  void ReadStatusPipe();
  void Kill();
  static void OnVtermOutput(const char* s, size_t len, void* user);
  static int OnTermProp(int prop, const void* val, void* user);

  int master_ = -1;
  int status_fd_ = -1;
  pid_t shell_pid_ = -1;
  pid_t program_pid_ = -1;
  bool master_eof_ = false;
  bool status_eof_ = false;
  bool have_status_ = false;
  int wait_status_ = 0;
  std::string status_buf_;
  Size size_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  std::string output_;
  std::string error_;
  std::string stdout_file_;
  bool latin1_ = false;
  bool honour_resize_ = false;
  int resize_requests_ = 0;
  size_t resize_scan_ = 0;  // where output_ is yet to be looked at for requests
};

// A run without a terminal: stdin fed from a string (then closed), stdout and
// stderr captured. Waits at most timeout_ms, then kills the program.
struct PipedRun {
  bool finished = false;  // false: killed after the timeout
  int exit_code = -1;     // -1 unless it exited normally
  int signal = 0;         // the terminating signal, if any
  std::string out, err;
};
// Where the program's stdout goes instead of a plain pipe.
struct StdoutSetup {
  // Opened for writing as stdout (e.g. /dev/full); PipedRun::out stays empty.
  std::string file;
  // A slow reader: the pipe is full when the program starts, non-blocking,
  // and not read for this long. What filled it is not part of PipedRun::out.
  int reader_pause_ms = 0;
};
PipedRun RunPiped(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env, const std::string& cwd,
                  const std::string& input, int timeout_ms = 4000,
                  const StdoutSetup& stdout_setup = {});

// DOS colour number of an emulator colour; kNoColour if none matches.
int DosColourFromAnsiIndex(int index);
int DosColourFromRgb(int r, int g, int b);

}  // namespace e2e
