// Writes a whole file so that the target always holds either its old
// content or all of the new content, on disk, whatever happens meanwhile
// (a crash, a power loss, a second writer).
//
// The content goes to a temporary file of its own beside the target,
// ".<name>.<pid>.<n>.tavrin_tmp" (created exclusively, never through a
// symbolic link, 0600 while written), is flushed to disk, takes the
// target's mode (a new file: `new_file_mode`), replaces the target in one
// rename and the folder is flushed too. A symbolic link at the target is
// followed once: the file it names is replaced. The target is never deleted
// first. A temporary file left by a writer that died is removed by the next
// write to the same target.
//
// Errors: "geçici dosya oluşturulamadı (<temporary path>): <os error>",
// "yazma başarısız: <os error>", "diske yazma (fsync) başarısız: <os error>",
// "dosya değiştirilemedi: <os error>" (a folder, a file this user may not
// write, a file another program holds a write lock on). On failure the
// target is unchanged and no temporary file remains; the one exception is a
// failed flush of the folder after the replace, when the target may already
// hold the new content.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"

namespace agent_core {

// A path with a NUL character is refused: the system would silently cut it
// off, so that "a.udf\0.txt" would name "a.udf".
inline constexpr std::string_view kNulInPath = "yol NUL karakteri içeriyor";

base::Status<> write_atomic(std::string_view target, std::span<const std::uint8_t> content,
                            mode_t new_file_mode);
base::Status<> write_atomic(std::string_view target, std::string_view content, mode_t new_file_mode);

namespace testing {

// The points after which a test may stop a writer.
enum class WriteStep { Created, Chunk, Synced, ModeSet, Renamed, FolderSynced };

using WriteHook = void (*)(WriteStep step, const std::filesystem::path& temporary);

// Called after each step of every write of this process; null removes it.
void set_write_hook(WriteHook hook);

}  // namespace testing
}  // namespace agent_core
