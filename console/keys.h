// The keys the program reads, as the bytes the console gives for them, and
// the escape character that starts a console driver's sequence: one home
// for every reader of keys and of sequences.
#pragma once

namespace vorlindex::console::keys {

inline constexpr char kCtrlA = 1;
inline constexpr char kCtrlD = 4;
inline constexpr char kCtrlF = 6;
inline constexpr char kBackspace = 8;
inline constexpr char kEnter = 13;
inline constexpr char kCtrlS = 19;
inline constexpr char kEsc = 27;

}  // namespace vorlindex::console::keys
