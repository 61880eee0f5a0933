// Identity of a document file, to follow it when the user renames it.
//
// "<volume>:<file number>:<birth time>", 42 characters of lower-case hex:
// the device (major << 20 | minor, 8 digits), the inode (16 digits) and the
// birth time in 100 ns steps since 1601 (16 digits). Names and moves within
// the folder keep it; every save makes a new file and so a new identity.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin_app {

// None for anything that is not a regular file (a folder, a pipe: never
// opened, so nothing blocks), a missing file, and a file system that keeps
// no birth time: an inode number alone is reused after a delete and would
// lead to another document.
std::optional<std::string> file_identity_of(std::string_view path);

// Where the file of `identity` is now: the stale path itself when it still
// has that identity, else the first ".udf" or ".usf" file (letter case not
// minding) in the stale path's folder that has it. Names that are not valid
// UTF-8 are passed over. None when nothing matches.
std::optional<std::string> find_by_file_identity(std::string_view stale_path, std::string_view identity);

}  // namespace tavrin_app
