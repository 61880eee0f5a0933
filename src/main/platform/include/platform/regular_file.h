// Reading a whole file that must be a regular one: documents and small
// settings files named by the page or the user.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrin_app {

// Larger files are refused: a document is held whole in memory, and the
// largest real documents are a few tens of megabytes.
inline constexpr std::uint64_t kMaxReadBytes = 256ull << 20;
inline constexpr std::string_view kTooLarge = "dosya çok büyük (256 MiB üstü)";

// The whole regular file at `path`. The file is opened without blocking
// (a FIFO or a device never holds the caller) and read only when it is a
// regular file of at most kMaxReadBytes. Errors: the system's description
// ("No such file or directory (os error 2)", a folder "Is a directory (os
// error 21)"), `not_regular` for any other kind of file, kTooLarge, and for
// a path with U+0000 the platform's text.
base::Result<std::vector<std::uint8_t>> read_regular_file(std::string_view path, std::string_view not_regular);

}  // namespace tavrin_app
