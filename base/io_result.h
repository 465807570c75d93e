// The pending I/O result: 0 while all is well, else the DOS error number of
// the file operation that failed. The file layer stores into it; the I/O
// check after an operation turns a pending result into a run-time error.
#pragma once

#include <cstdint>

#include "base/termination.h"

namespace vorlindex {

class IoResult {
 public:
  bool pending() const { return value_ != 0; }
  int16_t value() const { return value_; }
  // A failure replaces whatever was pending.
  void Fail(int16_t error) { value_ = error; }
  // Takes the pending result and clears it.
  int16_t Take() {
    int16_t r = value_;
    value_ = 0;
    return r;
  }
  void Clear() { value_ = 0; }
  // The I/O check.
  void Check() const {
    if (value_ != 0) termination::RunTimeError(value_);
  }

 private:
  int16_t value_ = 0;
};

}  // namespace vorlindex
