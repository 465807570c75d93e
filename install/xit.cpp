#include "install/xit.h"

#include "exit/termination.h"

namespace vorlindex::install {

// Until installation lands, Q simply ends the program.
void XIT(console::Console&, DosFiles&, const std::string&) { termination::Halt(0); }

}  // namespace vorlindex::install
