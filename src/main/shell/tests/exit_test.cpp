// How the program ends when it cannot start: the exit codes and their lines.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <stdexcept>
#include <thread>

#include "shell/panic.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Adds the log's text to what test_support::Ended reports. It stays an aggregate, so run_app can
// fill the base and this field with one braced list.
struct Ended : test_support::Ended {
  std::string log;
};

// Runs the app to its end in a data folder of its own, with the caller's changes followed by the
// entries fixed here. The log is copied into a string while that folder is still in scope.
Ended run_app(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  TempDir data;
  auto env = changes;
  env.emplace_back("XDG_DATA_HOME", data.path.string());
  env.emplace_back("DISPLAY", std::nullopt);
  env.emplace_back("WAYLAND_DISPLAY", std::nullopt);
  env.emplace_back("TAVRIN_NOAGENT", "1");
  env.emplace_back("TAVRIN_NOSINGLE", "1");
  test_support::Child child({TAVRIN_APP}, test_support::environment_with(env));
  Ended ended{test_support::wait_for_end(child), {}};
  // Read after wait_for_end, so the app has finished writing.
  ended.log = test_support::read_file(data / "com.tavrin.editor/tavrin.log");
  return ended;
}

TEST(Exit, NoTimesNewRomanIsAPanic) {
  TempDir no_fonts;
  const Ended ended = run_app({{"TAVRIN_FONT_DIRS", no_fonts.path.string()}});
  EXPECT_EQ(ended.code, 101);
  // The terminal line starts with "[iz] " and the log line with a prefix of its own, so the log
  // search below begins at the space before the word.
  EXPECT_NE(ended.errors.find("[iz] PANİK: Times New Roman (times.ttf) yüklenemedi\n"), std::string::npos)
      << ended.errors;
  EXPECT_NE(ended.log.find(" PANİK: Times New Roman (times.ttf) yüklenemedi\n"), std::string::npos) << ended.log;
}

TEST(Exit, NoDisplayCannotBuildTheWindow) {
  const Ended ended = run_app({});
  EXPECT_EQ(ended.code, 70);
  EXPECT_NE(ended.errors.find("[iz] BAŞLATILAMADI: "), std::string::npos) << ended.errors;
  EXPECT_NE(ended.log.find("BAŞLATILAMADI: "), std::string::npos);
}

// A write past the file-size limit and one into a pipe nobody reads answer
// errors; neither ends the program by a signal.
TEST(Exit, FileSizeLimitAndClosedPipeAreErrorsNotSignals) {
  TempDir data;
  int errors[2];
  // The read end is closed before the fork, so no process holds it and a write to standard error
  // raises SIGPIPE, or fails with EPIPE where that signal is ignored.
  ASSERT_EQ(::pipe(errors), 0);
  ::close(errors[0]);  // standard error leads nowhere
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(errors[1], STDERR_FILENO);
    // Soft and hard limit are both 16 bytes and survive the exec. A 40-byte line would get its
    // first 16 bytes written; a write from there on raises SIGXFSZ, or fails with EFBIG if
    // ignored.
    const rlimit limit{16, 16};  // every log line is longer
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::setenv("XDG_DATA_HOME", data.path.c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("TAVRIN_NOAGENT", "1", 1);
    ::execl(TAVRIN_APP, TAVRIN_APP, nullptr);
    ::_exit(127);
  }
  ::close(errors[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  // The same code as a plain start without a display; 127 would mean that execl failed.
  EXPECT_EQ(WEXITSTATUS(status), 70);
}

// An exception nobody catches, on any thread, ends the process with one
// line, on the terminal and in the log.
TEST(Exit, UncaughtExceptionIsAPanic) {
  TempDir data;
  int errors[2];
  ASSERT_EQ(::pipe(errors), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(errors[1], STDERR_FILENO);
    ::setenv("XDG_DATA_HOME", data.path.c_str(), 1);
    // Installed after the fork, so the test process keeps its own handler.
    tavrin_app::install_panic_hook();
    // An exception leaving a thread's function calls std::terminate, so join does not return. The
    // line break in the message is there to show that it comes out as a space, keeping the report
    // on one line.
    std::thread([] { throw std::runtime_error("çizelge\nbozuk"); }).join();
    ::_exit(0);
  }
  ::close(errors[1]);
  std::string text;
  char chunk[512];
  // Reads until end of file, which arrives because the parent has closed its own copy of the write
  // end.
  for (ssize_t n; (n = ::read(errors[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(errors[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(text, "[iz] PANİK: yakalanmamış istisna: çizelge bozuk\n");
  const std::string log = test_support::read_file(data / "com.tavrin.editor/tavrin.log");
  EXPECT_NE(log.find("] pid=" + std::to_string(pid) + " PANİK: yakalanmamış istisna: çizelge bozuk\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.front(), '[');
}

}  // namespace
