// What the file layer knows about its latest failure beyond the DOS error
// number: the file it concerned and, where the layer can tell more than the
// number does, what happened and what to do about it, in words for the user.
#pragma once

#include <cstdint>
#include <string>

namespace vorlindex::dosfs {

struct FileFailure {
  int16_t error = 0;   // the number stored as the pending result; 0: none yet
  std::string file;    // the DOS name the file was given: "C:\AUTOEXEC.BAT", "PRMPT.BAT"
  std::string reason;  // what happened, e.g. "another run is updating C:\AUTOEXEC.BAT";
                       // empty when the number says it
  std::string advice;  // what to do about it; empty for the number's usual advice
};

}  // namespace vorlindex::dosfs
