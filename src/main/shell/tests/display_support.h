// A display of the tests' own (Xvfb with openbox) and editor processes on
// it, for the tests of the window and its page.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace display_support {

namespace fs = std::filesystem;
using test_support::now_ms;

template <class Predicate>
bool eventually(Predicate predicate, int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  while (now_ms() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return predicate();
}

// Xvfb at 1280 × 1024 with openbox, shared by every test of the program.
class Display {
 public:
  static Display& get() {
    static Display display;
    return display;
  }
  const std::string& name() const { return name_; }
  std::vector<std::string> environment() const { return test_support::environment_with({{"DISPLAY", name_}}); }

  // A command's standard output on this display.
  std::string run(const std::vector<std::string>& argv) const {
    return test_support::run_to_end(argv, environment());
  }

 private:
  Display() {
    server_ = std::make_unique<test_support::Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
        test_support::environment_with({}));
    const auto number = server_->line(20000);
    if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + *number;
    window_manager_ = std::make_unique<test_support::Child>(std::vector<std::string>{"openbox", "--sm-disable"},
                                                            environment());
    eventually([&] { return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos; },
               20000);
  }
  ~Display() {
    window_manager_->terminate();
    server_->terminate();
  }

  std::unique_ptr<test_support::Child> server_;
  std::unique_ptr<test_support::Child> window_manager_;
  std::string name_;
};

// An editor process of the test build running a scenario of the test page
// ("<scenario> <folder>"), its output in files of the folder.
class Editor {
 public:
  Editor(const fs::path& folder, const std::string& scenario,
         std::vector<std::pair<std::string, std::optional<std::string>>> changes = {},
         const std::vector<std::string>& arguments = {}, const std::string& tag = "app")
      : folder_(folder), tag_(tag) {
    changes.emplace_back("DISPLAY", Display::get().name());
    changes.emplace_back("TAVRIN_EDIT", scenario + " " + folder.string());
    changes.emplace_back("TAVRIN_TRACE_FILE", trace_path().string());
    changes.emplace_back("TAVRIN_NOAGENT", "1");
    const auto env = test_support::environment_with(changes);
    std::vector<std::string> argv = {TAVRIN_TESTPAGE_APP};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = (folder / (tag + ".out")).string();
    const std::string err = (folder / (tag + ".err")).string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
      throw std::runtime_error("spawn");
    }
    posix_spawn_file_actions_destroy(&actions);
    started_ms_ = now_ms();
  }
  ~Editor() {
    if (!ended()) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
    }
  }
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  pid_t pid() const { return pid_; }
  long long started_ms() const { return started_ms_; }
  fs::path trace_path() const { return folder_ / (tag_ + ".trace"); }

  // This process's trace lines, without their "[pid] " mark.
  std::vector<std::string> trace() const {
    std::vector<std::string> lines;
    const std::string mark = "[" + std::to_string(pid_) + "] ";
    for (const std::string& line : test_support::split_lines(test_support::read_file(trace_path()))) {
      if (line.starts_with(mark)) lines.push_back(line.substr(mark.size()));
    }
    return lines;
  }
  // The first trace line that begins with `prefix`, waiting for it.
  std::optional<std::string> await_trace(const std::string& prefix, int timeout_ms = 30000) const {
    std::optional<std::string> found;
    eventually(
        [&] {
          for (const std::string& line : trace()) {
            if (line.starts_with(prefix)) {
              found = line;
              return true;
            }
          }
          return false;
        },
        timeout_ms);
    return found;
  }
  std::string errors() const { return test_support::read_file(folder_ / (tag_ + ".err")); }
  bool await_errors(const std::string& text, int timeout_ms) const {
    return eventually([&] { return errors().find(text) != std::string::npos; }, timeout_ms);
  }

  // Tells the page to go on past the step of that name.
  void go(const std::string& step) const { test_support::write_file(folder_ / step, ""); }

  bool ended() {
    if (ended_) return true;
    const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
    if (done == pid_) {
      ended_ = true;
      ended_ms_ = now_ms();
    }
    return ended_;
  }
  // Waits for the end; the exit code, or none when it did not end in time
  // or ended by a signal.
  std::optional<int> await_exit(int timeout_ms) {
    const long long deadline = now_ms() + timeout_ms;
    while (!ended() && now_ms() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ended() || !WIFEXITED(status_)) return std::nullopt;
    return WEXITSTATUS(status_);
  }
  long long ended_ms() const { return ended_ms_; }

  // The X window of the editor (its title), or "" while there is none.
  std::string window() const {
    const std::string ids = Display::get().run(
        {"xdotool", "search", "--all", "--pid", std::to_string(pid_), "--name", "UDF Görüntüleyici"});
    return ids.substr(0, ids.find('\n'));
  }

 private:
  fs::path folder_;
  std::string tag_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  long long started_ms_ = 0;
  long long ended_ms_ = 0;
};

}  // namespace display_support
