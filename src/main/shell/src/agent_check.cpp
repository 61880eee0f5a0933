/*
 * Makes sure a background agent runs beside the program. The agent counts as running while another
 * process holds its lock file. agent_watchdog checks that lock first, and when it is free,
 * check_agent looks again, then starts the tavrin-agent found in the program's own folder. The
 * outcome is a status text on standard error; no failure is passed to the caller.
 */
#include "shell/agent_check.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "agent_core/agent_lock.h"
#include "agent_core/file_lock.h"
#include "platform/process_start.h"

namespace tavrin_app {
namespace {

void stderr_line(const std::string& text) {
  const std::string line = "[iz] ajan gözcüsü: " + text + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

// True/false from /proc/locks, none when it cannot be read. A line reads
// "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF" (device numbers in
// hex); waiters are marked "->".
std::optional<bool> held_in_lock_table(const struct stat& file) {
  // Reading the table leaves the lock itself untouched, unlike an attempt to acquire it.
  std::ifstream table("/proc/locks");
  if (!table) return std::nullopt;
  char wanted[64];
  // Built in the table's own form so that ids compare as text: major 8, minor 1, inode 5678 gives
  // "08:01:5678".
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long long>(file.st_ino));
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, id;
    fields >> number >> kind;
    // A waiter has not got the lock, and its extra "->" would shift the later fields by one.
    if (kind == "->") continue;
    fields >> mode >> access >> pid >> id;
    if (kind == "FLOCK" && access == "WRITE" && id == wanted) return true;
  }
  return false;
}

}  // namespace

// An empty path stands for failure; agent_lock_held answers false for it.
std::filesystem::path agent_lock_path() {
  auto path = agent_core::agent_lock_path();
  if (!path) return {};
  return std::move(path).value();
}

bool agent_lock_held(const std::filesystem::path& lock) {
  struct stat file {};
  if (lock.empty() || ::stat(lock.c_str(), &file) != 0) return false;
  // The table's answer is final when it can be read. The probe below is the fallback: it succeeds
  // without a value when somebody else has the lock, and otherwise takes the lock until this
  // function returns.
  if (const auto held = held_in_lock_table(file)) return *held;
  auto probe = agent_core::FileLock::try_acquire(lock);
  return probe.ok() && !probe->has_value();
}

std::string check_agent(const std::filesystem::path& folder, const std::filesystem::path& lock) {
  if (agent_lock_held(lock)) return "ajan çalışıyor";
  const std::filesystem::path agent = folder / "tavrin-agent";
  struct stat info {};
  if (::stat(agent.c_str(), &info) != 0) return "tavrin-agent bulunamadı (" + agent.string() + ")";
  gchar* argv[] = {const_cast<gchar*>(agent.c_str()), nullptr};
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD the agent is not left as a child of
  // the editor; descriptors other than the standard three are closed.
  if (!g_spawn_async(folder.c_str(), argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    std::string why = error ? error->message : "?";
    g_clear_error(&error);
    return "başlatılamadı: " + why;
  }
  return "ajan yeniden başlatıldı";
}

void agent_watchdog() {
  const std::filesystem::path lock = agent_lock_path();
  if (agent_lock_held(lock)) {
    stderr_line("ajan çalışıyor");
    return;
  }
  const auto program = executable_path();
  if (!program || !program->has_parent_path()) return;
  stderr_line(check_agent(program->parent_path(), lock));
}

}  // namespace tavrin_app
