// When output that changes faster than anyone can read it (the progress
// dots) is next shown: a frame at most every kInterval.
#pragma once

#include <chrono>

namespace vorlindex::console {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{40};

  // `now` tells the time; a test passes a clock of its own.
  explicit FramePacer(Clock::time_point (*now)() = &Clock::now) : now_(now) {}

  // Whether kInterval has passed since the last frame shown.
  bool Due() const { return now_() - last_ >= kInterval; }
  // A frame was shown just now.
  void Shown() { last_ = now_(); }

 private:
  Clock::time_point (*now_)();
  Clock::time_point last_{};
};

}  // namespace vorlindex::console
