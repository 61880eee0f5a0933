// Helpers of the tests that run on their own session bus: the stub
// notification service and a count of running programs.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <string_view>
#include <vector>

#include "kit.h"

namespace bus_kit {

// notification_stub.py, running until the object goes. `env`: its
// environment, or this process's when empty.
class Stub {
 public:
  explicit Stub(const std::filesystem::path& record, std::vector<std::string> env = {}) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string script = std::string(TAVRIN_SOURCE_DIR) + "/agent/tests/notification_stub.py";
    std::vector<std::string> argv = {"/usr/bin/python3", script, record.string()};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.empty() ? environ : envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The pipe stays open while the stub runs: it may write its line in
    // pieces.
    out_ = out[0];
    std::string line;
    char c;
    while (line.size() < 16 && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
    ready_ = line == "ready";
  }
  ~Stub() {
    stop();
    ::close(out_);
  }
  Stub(const Stub&) = delete;
  Stub& operator=(const Stub&) = delete;

  bool ready() const { return ready_; }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ready_ = false;
};

// How many processes run a program named `name`.
// The processes called `name` whose environment holds `entry` (say
// "XDG_RUNTIME_DIR=/tmp/x"): those started, directly or not, by the code
// under test, and not by other tests running beside it.
inline int count_processes(const std::string& name, const std::string& entry) {
  int count = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return -1;
  while (dirent* entry_dir = ::readdir(proc)) {
    if (entry_dir->d_name[0] < '0' || entry_dir->d_name[0] > '9') continue;
    const std::filesystem::path dir = std::filesystem::path("/proc") / entry_dir->d_name;
    std::string comm = read_file(dir / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm != name) continue;
    const std::string environ = '\0' + read_file(dir / "environ");
    if (environ.find('\0' + entry + '\0') != std::string::npos) ++count;
  }
  ::closedir(proc);
  return count;
}

}  // namespace bus_kit
