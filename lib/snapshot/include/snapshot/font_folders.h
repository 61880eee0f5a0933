// Where the desktop program finds font files, and what their faces call
// themselves (native only).
//
// The folders are the system's font folders, /usr/share/fonts,
// /usr/local/share/fonts and the user's own (fonts under $XDG_DATA_HOME, else
// ~/.local/share/fonts), searched recursively; TAVRIN_FONT_DIRS, a
// colon-separated list, replaces them all, so that tests can pin their fonts.
// Files are visited folder by folder and, within a folder, in sorted path
// order, so that every machine with the same files picks the same faces.
#pragma once

#ifndef __wasm__

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "font/collection.h"

namespace snapshot::fontset {

std::vector<std::string> font_folders();

// Every .ttf, .ttc and .otf file (extension in any case) below the folders.
// Folders that cannot be read are skipped; symbolic links are followed, each
// directory entered once.
std::vector<std::string> font_files(const std::vector<std::string>& folders);

// One face of an installed font file, as font::face_info describes it.
struct InstalledFace {
  std::string path;
  std::uint32_t index = 0;
  font::FaceInfo info;
};

// Every described face of the files, in file order then face order. Only
// what the descriptions need is read from disk (the offset table, the table
// directory, 'name' and 'head'), not whole files.
std::vector<InstalledFace> scan_faces(const std::vector<std::string>& files);

// The whole contents of a regular font file, or the system's reason why not.
base::Result<std::vector<std::uint8_t>> read_font_file(const std::string& path);

// The free family that stands in for a Windows family Debian cannot ship
// ("times new roman" → "Liberation Serif"); the family is given lower-cased.
std::optional<std::string_view> stand_in_family(std::string_view lower_family);

}  // namespace snapshot::fontset

#endif
