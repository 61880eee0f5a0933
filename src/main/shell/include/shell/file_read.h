// Reading a document the page asked for (read_file_bytes), as raw bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/dispatcher.h"
#include "platform/regular_file.h"

namespace tavrin_app {

inline constexpr std::string_view kNotRegular = "düzenli bir dosya değil";

// The whole regular file at `path`, as platform/regular_file.h reads it,
// with kNotRegular for a file that is not a regular one.
inline base::Result<std::vector<std::uint8_t>> read_regular_file(std::string_view path) {
  return read_regular_file(path, kNotRegular);
}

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
