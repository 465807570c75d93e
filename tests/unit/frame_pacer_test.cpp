#include "console/frame_pacer.h"

#include <gtest/gtest.h>

namespace vorlindex::console {
namespace {

using Clock = FramePacer::Clock;
using std::chrono::milliseconds;

Clock::time_point g_now{};
Clock::time_point FakeNow() {
  return g_now;
}

// A frame is due once the interval has passed since the last one shown,
// and not before; the first is due at once.
TEST(FramePacer, OneFramePerInterval) {
  g_now = Clock::time_point{} + std::chrono::hours(1);
  FramePacer pacer(&FakeNow);
  EXPECT_TRUE(pacer.Due());
  pacer.Shown();
  EXPECT_FALSE(pacer.Due());
  g_now += FramePacer::kInterval - milliseconds(1);
  EXPECT_FALSE(pacer.Due());
  g_now += milliseconds(1);
  EXPECT_TRUE(pacer.Due());
  EXPECT_TRUE(pacer.Due());  // asking shows nothing
  g_now += milliseconds(500);
  pacer.Shown();
  g_now += FramePacer::kInterval / 2;
  EXPECT_FALSE(pacer.Due());
}

}  // namespace
}  // namespace vorlindex::console
