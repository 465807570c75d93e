// The keys the program reads, as the bytes the console gives for them, and
// the escape character that starts a console driver's sequence: one home
// for every reader of keys and of sequences. Below them, the names of the
// DOS keys as every text shows them (the status bar, the screens' lines, the
// help): string literals, so that a text that names a key stays one
// constant, and reads byte for byte as it did.
#pragma once

#define VORLINDEX_KEY_ESC "Esc"
#define VORLINDEX_KEY_ENTER "Enter"
#define VORLINDEX_KEY_BACKSPACE "Backspace"
#define VORLINDEX_KEY_BACKSPACE_SHORT "Bksp"  // where the status bar is short of room
#define VORLINDEX_KEY_DELETE "Delete"
#define VORLINDEX_KEY_DELETE_SHORT "Del"
#define VORLINDEX_KEY_LEFT "Left"
#define VORLINDEX_KEY_RIGHT "Right"
#define VORLINDEX_KEY_CTRL "Ctrl+"  // before a key held with Ctrl: "Ctrl+Left"
#define VORLINDEX_KEY_BREAK VORLINDEX_KEY_CTRL "Break"
#define VORLINDEX_KEY_CTRL_C VORLINDEX_KEY_CTRL "C"

namespace vorlindex::console::keys {

inline constexpr char kCtrlA = 1;
inline constexpr char kCtrlD = 4;
inline constexpr char kCtrlF = 6;
inline constexpr char kBackspace = 8;
inline constexpr char kEnter = 13;
inline constexpr char kCtrlS = 19;
inline constexpr char kEsc = 27;

}  // namespace vorlindex::console::keys
