#include "shell/startup_trace.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/log.h"

namespace tavrin_app {
namespace {

double milliseconds(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// When the process was started, in boot-clock milliseconds (the kernel
// counts in clock ticks, 10 ms here).
double exec_time() {
  static const double start = [] {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The fields after the command name, which may hold blanks, are
    // counted from its closing parenthesis; starttime is field 22.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    fields >> ticks;
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }();
  return start;
}

}  // namespace

void startup_trace(std::string_view step) {
  char line[160];
  std::snprintf(line, sizeof line, "kabuk: %.*s %.1f ms (monotonik %.1f)", static_cast<int>(step.size()), step.data(),
                milliseconds(CLOCK_BOOTTIME) - exec_time(), milliseconds(CLOCK_MONOTONIC));
  js_log(line);
}

}  // namespace tavrin_app
