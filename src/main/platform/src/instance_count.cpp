/*
 * Counts the running processes whose exe link in /proc leads to the same path as this process's
 * own executable. The own path is found first; then the numeric entries of /proc are walked and
 * each link is compared with it as text. The answer is at least 1, which is also given when the
 * own path cannot be read, does not name a tavrin-app program, or /proc cannot be listed.
 */
#include <dirent.h>
#include <unistd.h>

#include <string>

#include "platform/process_start.h"
#include "platform/processes.h"

namespace tavrin_app {
namespace {

constexpr std::string_view kDeleted = " (deleted)";

std::string link_target(const std::string& path) {
  char buffer[4096];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  // readlink gives no sign that it cut a path, so a result that fills the buffer counts as
  // unreadable.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  std::string target(buffer, static_cast<std::size_t>(n));
  if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
  return target;
}

}  // namespace

std::uint32_t tavrin_instance_count() {
  const auto own = executable_path();
  if (!own.ok() || !own->filename().string().starts_with("tavrin-app")) return 1;
  const std::string own_path = own->string();

  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return 1;
  std::uint32_t count = 0;
  while (const dirent* entry = ::readdir(processes)) {
    const std::string_view name(entry->d_name);
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    // Processes of other users cannot be read and are not counted.
    if (link_target("/proc/" + std::string(name) + "/exe") == own_path) ++count;
  }
  ::closedir(processes);
  return count == 0 ? 1 : count;
}

}  // namespace tavrin_app
