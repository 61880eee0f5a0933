#include "agent_core/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "agent_core/os_error.h"

namespace agent_core {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> home_folder() {
  if (auto home = absolute_env("HOME")) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

// mkdir -p with 0700 for every folder it creates; errors are left to the
// caller's next step.
void make_folders(const fs::path& path) {
  std::string partial;
  for (const auto& part : path) {
    if (part == "/") {
      partial = "/";
      continue;
    }
    if (!partial.empty() && partial.back() != '/') partial += '/';
    partial += part.native();
    ::mkdir(partial.c_str(), 0700);
  }
}

std::string unusable(const fs::path& path, const std::string& reason) {
  return "çalışma klasörü kullanılamıyor (" + path.string() + "): " + reason;
}

}  // namespace

fs::path data_dir() {
  fs::path base;
  if (auto xdg = absolute_env("XDG_DATA_HOME")) {
    base = *xdg;
  } else if (auto home = home_folder()) {
    base = *home / ".local" / "share";
  } else if (auto runtime = runtime_dir(); runtime.ok()) {
    base = *runtime / "data";
  } else {
    // No home and no usable runtime folder: a path under which nothing can
    // be created, so that writers fail instead of writing to the current
    // folder or to a folder someone else prepared.
    base = "/dev/null";
  }
  fs::path folder = base / kFolderName;
  make_folders(folder);
  return folder;
}

base::Result<fs::path> runtime_dir() {
  fs::path folder;
  struct stat info {};
  auto xdg = absolute_env("XDG_RUNTIME_DIR");
  if (xdg && ::stat(xdg->c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()) {
    folder = *xdg / kFolderName;
  } else {
    folder = fs::path("/tmp") / ("tavrin-" + std::to_string(geteuid()));
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return base::Err{unusable(folder, os_error_text(errno))};
  }
  // Checked without following links: another user could have made the
  // name first in a shared /tmp.
  if (::lstat(folder.c_str(), &info) != 0) return base::Err{unusable(folder, os_error_text(errno))};
  if (S_ISLNK(info.st_mode)) return base::Err{unusable(folder, "sembolik bağ")};
  if (!S_ISDIR(info.st_mode)) return base::Err{unusable(folder, "klasör değil")};
  if (info.st_uid != geteuid()) return base::Err{unusable(folder, "başka bir kullanıcıya ait")};
  if ((info.st_mode & 077) != 0) return base::Err{unusable(folder, "başkalarına açık")};
  return folder;
}

std::string encode_file_name(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '_' || byte == '-' || (byte == '.' && i > 0);
    if (plain) {
      out += static_cast<char>(byte);
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace agent_core
