/*
 * Turns a file's device, inode and birth time into a text of fixed width, and looks for the file
 * whose text equals a given one. The search tests the old path first and only then lists its
 * folder, working out the identity afresh for each name with a document extension. Nothing is kept
 * between calls, and a failed system call ends in an empty result, not an error.
 */
#include "platform/file_identity.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "base/utf8.h"
#include "platform/process_start.h"

namespace tavrin_app {
namespace fs = std::filesystem;
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochGap = 11644473600;

bool has_document_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A leading dot starts no extension, so ".udf" is refused. In "a.UDF" the dot is at 1 and 5 - 1
  // - 1 = 3 letters follow.
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 != 3) return false;
  char ext[3];
  for (int i = 0; i < 3; ++i) {
    char c = name[dot + 1 + static_cast<std::size_t>(i)];
    ext[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return ext[0] == 'u' && ext[2] == 'f' && (ext[1] == 'd' || ext[1] == 's');
}

}  // namespace

std::optional<std::string> file_identity_of(std::string_view path_text) {
  const auto path = path_from_text(path_text);
  if (!path.ok()) return std::nullopt;
  struct statx info {};
  if (::statx(AT_FDCWD, path->c_str(), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0) {
    return std::nullopt;
  }
  if ((info.stx_mask & STATX_TYPE) == 0 || !S_ISREG(info.stx_mode)) return std::nullopt;
  // stx_mask tells which fields the file system really filled in.
  if ((info.stx_mask & STATX_BTIME) == 0 || (info.stx_mask & STATX_INO) == 0) return std::nullopt;
  // Device 8:1 gives 00800001.
  const std::uint32_t volume = (info.stx_dev_major << 20) | (info.stx_dev_minor & 0xFFFFF);
  if (volume == 0 || info.stx_ino == 0) return std::nullopt;
  std::int64_t ticks = 0;
  // An overflow or a time before 1601 counts as 0.
  if (__builtin_mul_overflow(info.stx_btime.tv_sec + kEpochGap, std::int64_t{10000000}, &ticks) ||
      __builtin_add_overflow(ticks, std::int64_t{info.stx_btime.tv_nsec / 100}, &ticks) || ticks < 0) {
    ticks = 0;
  }
  const auto birth = static_cast<std::uint64_t>(ticks);
  char text[48];
  std::snprintf(text, sizeof text, "%08x:%016llx:%016llx", volume, static_cast<unsigned long long>(info.stx_ino),
                static_cast<unsigned long long>(birth));
  return std::string(text);
}

std::optional<std::string> find_by_file_identity(std::string_view stale_path, std::string_view identity) {
  // An empty optional equals no string, so a missing file never matches.
  if (file_identity_of(stale_path) == identity) return std::string(stale_path);
  const auto path = path_from_text(stale_path);
  if (!path.ok()) return std::nullopt;
  const fs::path folder = path->parent_path();
  // A bare file name has no folder part, and the current folder is not searched instead.
  if (folder.empty()) return std::nullopt;

  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (!has_document_extension(name) || !base::is_valid_utf8(name)) continue;
    const std::string candidate = (folder / name).string();
    if (file_identity_of(candidate) == identity) {
      found = candidate;
      break;
    }
  }
  ::closedir(listing);
  return found;
}

}  // namespace tavrin_app
