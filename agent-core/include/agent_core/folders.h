// The per-user folders the editor and the agent share.
//
// Data folder: "com.tavrin.editor" under $XDG_DATA_HOME (when that is an
// absolute path) or ~/.local/share; logs, recovery copies, settings and the
// update offer live there. Runtime folder: "com.tavrin.editor" under
// $XDG_RUNTIME_DIR, or /tmp/tavrin-<uid> without one; lock files and named
// events live there, and it must belong to the user alone.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace agent_core {

inline constexpr std::string_view kFolderName = "com.tavrin.editor";

// The data folder, created (0700, with its missing parents) on every call.
// A creation failure is ignored: the path is answered all the same and the
// file operation that follows reports its own failure. Without a home folder
// the data folder lies in the runtime folder ("data"), never in the current
// folder.
std::filesystem::path data_dir();

// The runtime folder, created 0700 when missing. Refused when it is a
// symbolic link, is not a folder, belongs to another user or is open to
// group or others: "çalışma klasörü kullanılamıyor (<path>): <reason>".
base::Result<std::filesystem::path> runtime_dir();

// A text made safe as one file name component: every byte outside
// [A-Za-z0-9_.-] is written "%XX" (upper-case hex), and so is a leading
// dot, so that no name becomes "." or ".." or leaves its folder. Different
// texts always give different names.
std::string encode_file_name(std::string_view text);

}  // namespace agent_core
