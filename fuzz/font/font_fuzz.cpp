// Any bytes parse to a face or an error; on a face, character lookups agree
// with the stored-order scan, glyph ranges lie inside the data, and outlines
// are well formed or an error.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "font/font.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_chars(const font::Font& face) {
  const auto cmap = face.cmap();
  auto probe = [&](char32_t ch) {
    const auto glyph = face.glyph_for_char(ch);
    check(!glyph || *glyph != 0);
    if (cmap) {
      const font::GlyphId scanned = font::cmap_glyph(face.data(), cmap->offset, cmap->format, ch).value_or(0);
      check(glyph.value_or(0) == scanned);
    } else {
      check(!glyph);
    }
  };
  for (char32_t ch = 0; ch < 0x300; ++ch) probe(ch);
  for (char32_t ch : {0x20ACu, 0xF041u, 0xFFFEu, 0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu}) probe(ch);
}

void check_glyph(const font::Font& face, font::GlyphId glyph) {
  (void)face.advance(glyph);
  (void)face.glyph_bbox(glyph);
  if (auto range = face.glyph_range(glyph); range && *range) {
    check((*range)->start < (*range)->end && (*range)->end <= face.data().size());
  }
  auto outline = face.outline(glyph);
  if (!outline) {
    (void)outline.error().message();
    return;
  }
  std::uint32_t previous = 0;
  for (std::uint32_t end : outline->contour_ends()) {
    check(end > previous);
    previous = end;
  }
  check(previous == outline->points().size());
  for (auto contour : *outline) check(!contour.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The last byte picks the face of a collection.
  const std::uint32_t index = size > 0 ? data[size - 1] % 4 : 0;
  auto face = font::Font::parse_index(std::vector<std::uint8_t>(data, data + size), index);
  if (!face) {
    (void)face.error().message();
    return 0;
  }
  check_chars(*face);
  const std::uint32_t glyphs = face->num_glyphs() < 256 ? face->num_glyphs() : 256;
  for (std::uint32_t g = 0; g < glyphs; ++g) check_glyph(*face, static_cast<font::GlyphId>(g));
  check_glyph(*face, 0xFFFF);
  (void)face->math_constants();
  return 0;
}
