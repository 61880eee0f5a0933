// The faces of the installed fonts that the page may load into the engine
// module, as one list per process: the page asks for records that point
// into it (the four font commands) and fetches a face's bytes by its place
// in the list (the scheme's font/<n>).
//
// Only TrueType-outline faces that map every Turkish letter are admitted;
// a few families of Asian system fonts never are. Of several faces with the
// same family and style the first in folder order wins, except that a face
// of a weight or width of its own ("ExtraLight", "Condensed") gives way to
// a plain one of the same style bits, as in the font set. The Windows
// families that documents name are added under those names, each style from
// the installed family itself or else from its stand-in (Liberation for
// Times New Roman, DejaVu Math TeX Gyre for Cambria Math, …), so that the
// page asks for the names documents use.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/dispatcher.h"
#include "bridge/records.h"

namespace tavrin_app {

struct CatalogueFace {
  std::string family;
  std::string path;  // the font file (lossy text for a name that is not UTF-8)
  std::uint64_t face_index = 0;
  bool bold = false;
  bool italic = false;
  bool is_math = false;  // the family is exactly "Cambria Math"
};

using FontCatalogue = std::vector<CatalogueFace>;

// The families the page loads before its first paint.
inline constexpr std::string_view kCoreFontFamilies[] = {"Arial", "Cambria Math", "Times New Roman"};

// The families the page loads in the background once the window shows.
inline constexpr std::string_view kPreferredFontFamilies[] = {
    "Calibri", "Cambria",           "Candara",  "Comic Sans MS", "Consolas",     "Corbel",  "Courier New", "Georgia",
    "Impact",  "Lucida Console", "Palatino Linotype", "Segoe UI", "Tahoma", "Trebuchet MS", "Verdana"};

// Scans the font files below `folders` (see snapshot/font_folders.h).
// Every unreadable folder, file or face is passed over.
FontCatalogue scan_system_fonts(const std::vector<std::string>& folders);

// The process's catalogue, scanned once from the font folders on first use;
// callers that arrive during the scan wait for it.
const FontCatalogue& font_catalogue();

// Scans the catalogue on a detached thread.
void warm_font_catalogue();

// Face `index` of the catalogue as a standalone font file: the whole file
// for face 0 (a collection too), the face cut out of a collection
// otherwise. None beyond the catalogue or when the file cannot be read or cut.
std::optional<std::vector<std::uint8_t>> catalogue_face_bytes(const FontCatalogue& catalogue, std::uint64_t index);

// The records the page asks for, in catalogue order.
std::vector<FontFace> font_faces_of_families(const FontCatalogue& catalogue,
                                             std::span<const std::string_view> families);
// Each family of a non-math face once, sorted by byte order.
std::vector<std::string> font_family_list(const FontCatalogue& catalogue);

// wasm_font_meta, wasm_font_meta_warm, wasm_fonts_for_family, wasm_font_list
// over the catalogue that `catalogue` answers.
void register_font_commands(Dispatcher& dispatcher, std::function<const FontCatalogue&()> catalogue);

}  // namespace tavrin_app
