// Saving and writing the page's files (save_udf_bytes, write_file_bytes),
// and the two questions the page asks about a path (file_exists,
// file_write_probe).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "bridge/dispatcher.h"
#include "bridge/records.h"

namespace tavrin_app {

inline constexpr std::string_view kEmptySavePath = "kaydetme yolu boş";
inline constexpr std::string_view kWordTarget = "WORD_HEDEF";
// The refusal of a key with U+0000, in the words of the bridge's refusal of
// such a path among JSON arguments.
inline constexpr std::string_view kNulInKey =
    "invalid args `path` for command `save_udf_bytes`: invalid value: a string containing U+0000, expected a path";
// Only regular files are written over: a FIFO or a device at the target is
// refused, not replaced.
inline constexpr std::string_view kNotRegularTarget = "dosya değiştirilemedi: düzenli bir dosya değil";

// save_udf_bytes over a keyed raw body (key: the target path, payload: the
// UDF bytes): the save pass over the document's pictures, then the atomic
// write. Answers the pass's report, or the error text.
base::Result<ImageCompressReport> save_udf_bytes(std::span<const std::uint8_t> body);

// write_file_bytes: `bytes` written atomically to `path`; a Word target
// (".docx" or ".doc", ASCII letters in any case) is refused with
// kWordTarget and nothing is written.
base::Status<> write_file_bytes(std::string_view path, std::span<const std::uint8_t> bytes);

// file_exists: `path` names something that is not a folder (links
// followed). Never opens it.
bool file_exists(std::string_view path);

// file_write_probe: why a save to `path` may have failed, the first that
// applies: "nodir" (the path has a folder part that is not an existing
// folder), "missing" (the path's attributes cannot be read), "readonly" (no
// write bit on the file, or a read-only file system), "locked" (another
// open file holds a conflicting write lock, or the file is a running
// program), "no_permission" (this user may not write the file, or not
// create files in its folder), else "". Only a regular file is opened, and
// without blocking.
std::string file_write_probe(std::string_view path);

// The four commands above.
void register_file_write_commands(Dispatcher& dispatcher);

}  // namespace tavrin_app
