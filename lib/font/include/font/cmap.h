// Character maps: choosing a face's best subtable and looking code points up
// in it. These work on raw font bytes, so that callers without a parsed face
// (coverage tests over whole files) read characters exactly as a face does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace font {

using GlyphId = std::uint16_t;

// A usable character-map subtable: its absolute offset in the font data and
// its format (4 or 12).
struct CmapSubtable {
  std::size_t offset = 0;
  std::uint16_t format = 0;

  friend bool operator==(const CmapSubtable&, const CmapSubtable&) = default;
};

// Picks the best format 4 or 12 subtable of the 'cmap' table at `cmap_offset`:
// Unicode full repertoire (3,10) first, then Unicode platform 0, then Windows
// BMP (3,1), then symbol (3,0); among equals the earliest record. Records that
// cannot be read or have another format are passed over. None when nothing
// usable is there.
std::optional<CmapSubtable> select_best_cmap(base::ByteView bytes, std::uint64_t cmap_offset);

// The glyph the subtable gives `code_point`, scanning its segments or groups
// in stored order. None when the character is not mapped or the subtable is
// damaged where the lookup reads; glyph 0 is reported as it is.
std::optional<GlyphId> cmap_glyph(base::ByteView bytes, std::uint64_t subtable_offset,
                                  std::uint16_t format, char32_t code_point);

}  // namespace font
