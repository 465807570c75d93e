#include "program/report_context.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace vorlindex {

compose::Clock Now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &tm);
  compose::Clock c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.weekday = tm.tm_wday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.hundredths = static_cast<int>(tv.tv_usec / 10000);
  return c;
}

compose::Style StyleFor(int fd) {
  const char* term = std::getenv("TERM");
  const std::string_view type = term != nullptr ? term : "";
  if (isatty(fd) != 1 || type == "dumb") return compose::Style::kNamed;
  return type == "linux" ? compose::Style::kAnsiBold : compose::Style::kAnsi;
}

compose::RenderContext RenderContextFor(int fd, console::cp437::GlyphSet glyphs,
                                        compose::DosTarget target) {
  compose::RenderContext context;
  context.target = target;
  context.clock = Now();
  context.style = StyleFor(fd);
  context.glyphs = glyphs;
  return context;
}

}  // namespace vorlindex
