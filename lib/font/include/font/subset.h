// Subsetting a face for embedding: only the glyphs a document uses keep their
// outlines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "font/font.h"

namespace font {

// A standalone TrueType file holding the requested glyphs, the components of
// composite ones (to any depth) and glyph 0; every other glyph stays in the
// file as an empty glyph, so glyph ids are unchanged. The file has 'head'
// (checksum adjustment 0, long loca), 'hhea', 'hmtx', 'maxp' and 'OS/2' as
// the face has them, a rebuilt 'glyf' and long 'loca', and, without
// `strip_hints`, 'cvt ', 'fpgm' and 'prep'; with it, glyph instructions are
// removed too. Ids at or above the face's glyph count are ignored.
//
// None when the face cannot be subset: no 'loca', 'glyf' or usable 'head', a
// table or glyph outside the data, or (stripping hints) a glyph whose
// instructions or component records cannot be followed. Nothing partial is
// ever returned.
std::optional<std::vector<std::uint8_t>> subset_glyf(const Font& face, std::span<const GlyphId> glyphs,
                                                     bool strip_hints);

}  // namespace font
