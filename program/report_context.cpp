#include "program/report_context.h"

#include <langinfo.h>
#include <sys/time.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace vorlindex {

prompt::Clock Now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &tm);
  prompt::Clock c;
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

bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    std::string_view codeset = nl_langinfo(CODESET);
    utf8 = codeset == "UTF-8" || codeset == "utf8";
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

prompt::Style StyleFor(int fd) {
  const char* term = std::getenv("TERM");
  const std::string_view type = term != nullptr ? term : "";
  if (isatty(fd) != 1 || type == "dumb") return prompt::Style::kNamed;
  return type == "linux" ? prompt::Style::kAnsiBold : prompt::Style::kAnsi;
}

prompt::RenderContext RenderContextFor(int fd) {
  prompt::RenderContext context;
  context.clock = Now();
  context.style = StyleFor(fd);
  context.utf8 = LocaleIsUtf8();
  return context;
}

}  // namespace vorlindex
