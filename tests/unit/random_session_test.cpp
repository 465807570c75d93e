// Random key scripts never crash the program, never grow PRO past 255
// characters and always end through the exit handler with status 0 or 1.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "session.h"

namespace vorlindex {
namespace {

TEST(RandomSessions, AlwaysEndCleanly) {
  const std::string likely = "12345678aAbBcChHqQ|<>$\r\b\x1b\x04\x06\x13\x01";
  std::mt19937 rng(20261222);
  for (int run = 0; run < 300; ++run) {
    std::string script;
    int length = std::uniform_int_distribution<int>(0, 400)(rng);
    for (int i = 0; i < length; ++i) {
      if (rng() % 4 == 0)
        script.push_back(static_cast<char>(rng() % 256));
      else
        script.push_back(likely[rng() % likely.size()]);
    }
    testing::Session s;
    int status = s.Run(script);
    SCOPED_TRACE(::testing::PrintToString(script));
    ASSERT_TRUE(status == 0 || status == 1) << status;
    ASSERT_LE(s.program.builder().prompt_codes().size(), 255u);
    ASSERT_EQ(s.program.builder().prompt_codes().substr(0, 5), "$e[0m");
    ASSERT_GE(s.program.builder().mirror_column(), 17);
    ASSERT_LE(s.screen.CursorRow(), 25);
  }
}

}  // namespace
}  // namespace vorlindex
