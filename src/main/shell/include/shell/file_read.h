// Reading a document the page asked for (read_file_bytes), as raw bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/dispatcher.h"

namespace tavrin_app {

// Larger files are refused: the page holds the whole document, and the
// largest real documents are a few tens of megabytes.
inline constexpr std::uint64_t kMaxReadBytes = 256ull << 20;

inline constexpr std::string_view kTooLarge = "dosya çok büyük (256 MiB üstü)";
inline constexpr std::string_view kNotRegular = "düzenli bir dosya değil";

// The whole regular file at `path`. The file is opened without blocking
// (a FIFO or a device never holds the caller) and read only when it is a
// regular file of at most kMaxReadBytes. Errors: the system's description
// ("No such file or directory (os error 2)"), kNotRegular, kTooLarge, and
// for a path with U+0000 the platform's text.
base::Result<std::vector<std::uint8_t>> read_regular_file(std::string_view path);

// read_file_bytes: the bytes the document at `path` opens as. The file is
// read as read_regular_file reads it; then, by the path's ending (ASCII
// letters in any case), a ".docx" file is converted to UDF, its EMF
// pictures drawn by the tavrin-emf helper beside the program, and its
// import report kept as the process's last one; a ".doc" file is refused;
// any other file answers its bytes unchanged. The command-line conversion
// reads its input with the same routine.
base::Result<std::vector<std::uint8_t>> read_file_bytes(std::string_view path);

void register_file_commands(Dispatcher& dispatcher);

}  // namespace tavrin_app
