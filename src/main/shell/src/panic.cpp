/*
 * Turns a fatal failure into one line on standard error and, if a log path is set, a stamped line
 * in the log, then ends the process. The installer builds the path and registers the terminate
 * handler; that handler and the explicit exit call both end in one writer, which works from stack
 * buffers and the saved path. Until the installer has run, that path is empty and only the
 * terminal gets the line.
 */
#include "shell/panic.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>

#include "agent_core/folders.h"

namespace tavrin_app {
namespace {

// Filled once at start; read by the handler without allocating.
char g_log_path[4096];

// Fixed storage on the stack, so building a line needs no heap. Text that does not fit is cut: add
// stops at 2047 bytes, which leaves the last byte for end_line.
class LineBuffer {
 public:
  void add(std::string_view text) {
    for (const char c : text) {
      if (length_ + 1 >= sizeof data_) return;
      // One failure is one line, in the log as on the terminal.
      data_[length_++] = (c == '\n' || c == '\r') ? ' ' : c;
    }
  }
  void add_number(long long value, int min_digits = 1) {
    char digits[24];
    int n = 0;
    // Negated as unsigned, because the smallest long long has no positive counterpart. Digits are
    // gathered lowest first and then emitted in reverse, so 7 with min_digits 2 gives "07".
    unsigned long long v = value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0 || n < min_digits);
    if (value < 0) add("-");
    while (n > 0) add(std::string_view(&digits[--n], 1));
  }
  void end_line() {
    if (length_ < sizeof data_) data_[length_++] = '\n';
  }
  void write_to(int fd) const {
    std::size_t done = 0;
    while (done < length_) {
      const ssize_t n = ::write(fd, data_ + done, length_ - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  char data_[2048];
  std::size_t length_ = 0;
};

// "[YYYY-MM-DD HH:MM:SS] " in UTC, as the log writer stamps its lines.
void add_time_stamp(LineBuffer& line) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long seconds = now.tv_sec;
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  // Division truncates towards zero, so a time before 1970 leaves a negative remainder: second -1
  // becomes day -1 with rest 86399.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  days += 719468;
  // Years run from 1 March here, which puts the leap day last. For 1970-01-01 days is 719468, era
  // 4, doe 135080, yoe 369, doy 306 and mp 10, giving day 1, month 1, year 369 + 1600 + 1.
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  line.add("[");
  line.add_number(year, 4);
  line.add("-");
  line.add_number(month, 2);
  line.add("-");
  line.add_number(day, 2);
  line.add(" ");
  line.add_number(rest / 3600, 2);
  line.add(":");
  line.add_number(rest / 60 % 60, 2);
  line.add(":");
  line.add_number(rest % 60, 2);
  line.add("] ");
}

[[noreturn]] void write_and_exit(std::string_view first, std::string_view second) {
  LineBuffer terminal;
  terminal.add("[iz] PANİK: ");
  terminal.add(first);
  terminal.add(second);
  terminal.end_line();
  terminal.write_to(STDERR_FILENO);

  if (g_log_path[0] != '\0') {
    const int fd = ::open(g_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      LineBuffer file;
      add_time_stamp(file);
      file.add("pid=");
      file.add_number(::getpid());
      file.add(" PANİK: ");
      file.add(first);
      file.add(second);
      file.end_line();
      file.write_to(fd);
      ::close(fd);
    }
  }
  ::_exit(kPanicExitCode);
}

[[noreturn]] void on_terminate() {
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      // Rethrowing is how the handler learns the type, and with it whether there is a what() text
      // to print.
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      write_and_exit("yakalanmamış istisna: ", e.what());
    } catch (...) {
      write_and_exit("yakalanmamış istisna", "");
    }
  }
  write_and_exit("std::terminate çağrıldı", "");
}

}  // namespace

void install_panic_hook() {
  const std::string path = (agent_core::data_dir() / "tavrin.log").string();
  // The size test leaves room for the terminating zero. A longer path is not stored, so the log
  // stays off.
  if (path.size() < sizeof g_log_path) std::memcpy(g_log_path, path.c_str(), path.size() + 1);
  std::set_terminate(on_terminate);
}

void panic_exit(std::string_view description) { write_and_exit(description, ""); }

}  // namespace tavrin_app
