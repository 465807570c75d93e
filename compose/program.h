// The program's body: start-up, the build screen, the item loop, the colour
// picker and the free-text item, over the program's globals.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "compose/ucase.h"
#include "console/console.h"
#include "exit/termination.h"

namespace vorlindex {

namespace install {
class DosFiles;
}

class Program {
 public:
  Program(console::Console& con, install::DosFiles& files, termination::Runtime& rt)
      : con_(con), files_(files), rt_(rt) {}

  // Start-up and the item loop; ends only by unwinding to the termination
  // sequence.
  [[noreturn]] void Main();

  void StartUp();
  void ItemLoopPass();
  void COL();
  void FreeText();

  // The program's globals.
  std::string PRO;
  int16_t LASTCOLOR = 0;
  int16_t E = 0;
  std::string R;
  int16_t L = 0;
  int16_t DOA = 0;
  std::string DD, DE;
  UcaseSlots ucase;
  std::function<void()> OLDEXIT;  // stored, never called

 private:
  void LabelStep(std::string_view label, std::string_view code);

  console::Console& con_;
  install::DosFiles& files_;
  termination::Runtime& rt_;
};

// Installs the exit handler, runs the program and its termination sequence;
// returns the exit status.
int RunProgram(console::Console& con, install::DosFiles& files, termination::Runtime& rt);

}  // namespace vorlindex
