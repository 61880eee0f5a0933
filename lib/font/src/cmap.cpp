/*
 * Ranks the encoding records of a 'cmap' table to choose one subtable, then looks characters up in
 * such a subtable by a linear scan. The offset and format that the selection returns are what the
 * lookup takes. Reads are checked as they happen, so damage matters only where a scan reaches it.
 */
#include "font/cmap.h"

#include "cmap_format.h"

namespace font {

namespace {

// Higher wins. A format 12 subtable under platform 0 (4) beats a format 4 one under Windows BMP
// (3), which in turn beats format 4 under platform 0 (2).
int score(std::uint16_t platform, std::uint16_t encoding, std::uint16_t format) {
  const bool f12 = format == 12;
  if (platform == 3 && encoding == 10) return f12 ? 5 : 0;
  if (platform == 0) return f12 ? 4 : 2;
  if (platform == 3 && encoding == 1) return f12 ? 0 : 3;
  if (platform == 3 && encoding == 0) return 1;
  return 0;
}

}  // namespace

std::optional<CmapSubtable> select_best_cmap(base::ByteView bytes, std::uint64_t cmap_offset) {
  const auto count = bytes.u16be(cmap_offset + 2);
  if (!count || *count == 0) return std::nullopt;
  std::optional<CmapSubtable> best;
  // Starting below 0 lets a record that scores 0 be chosen when nothing better exists.
  int best_score = -1;
  for (std::uint32_t i = 0; i < *count; ++i) {
    // Records are 8 bytes each after a 4-byte header, so record 2 starts at cmap_offset + 20.
    const std::uint64_t record = cmap_offset + 4 + 8 * std::uint64_t{i};
    const auto platform = bytes.u16be(record);
    const auto encoding = bytes.u16be(record + 2);
    const auto relative = bytes.u32be(record + 4);
    if (!platform || !encoding || !relative) continue;
    const std::uint64_t offset = cmap_offset + *relative;
    const auto format = bytes.u16be(offset);
    if (!format || (*format != 4 && *format != 12)) continue;
    const int s = score(*platform, *encoding, *format);
    // Strictly greater, so the earliest of equally ranked records stays.
    if (s > best_score) {
      best_score = s;
      // A readable format word means the offset lies inside the buffer.
      best = CmapSubtable{static_cast<std::size_t>(offset), *format};
    }
  }
  return best;
}

std::optional<GlyphId> cmap_glyph(base::ByteView bytes, std::uint64_t subtable_offset,
                                  std::uint16_t format, char32_t code_point) {
  if (format == 12) {
    // Covers the group count at offset 12, which makes the unchecked dereference below valid.
    if (!bytes.contains(subtable_offset, 16)) return std::nullopt;
    const std::uint32_t groups = *bytes.u32be(subtable_offset + 12);
    for (std::uint32_t i = 0; i < groups; ++i) {
      const auto group = cmap12::read_group(bytes, subtable_offset, i);
      if (!group) return std::nullopt;
      // Relies on groups ascending by start: with groups 0x20-0x7E and 0xA0-0xFF, looking up 0x90
      // stops at the second.
      if (code_point < group->start) return std::nullopt;
      if (code_point <= group->end) return cmap12::glyph_in(*group, code_point);
    }
    return std::nullopt;
  }
  if (format == 4) {
    if (code_point > 0xFFFF) return std::nullopt;
    const auto seg_x2 = bytes.u16be(subtable_offset + 6);
    if (!seg_x2) return std::nullopt;
    // The field holds twice the segment count; clearing the low bit turns an odd 7 into 6, three
    // whole segments.
    const cmap4::Layout layout{subtable_offset, static_cast<std::uint16_t>(*seg_x2 & ~1u)};
    for (std::uint32_t i = 0; i < layout.segments(); ++i) {
      const auto end = bytes.u16be(layout.end_code(i));
      if (!end) return std::nullopt;
      // The first segment ending at or after the character settles the answer; later ones are not
      // tried.
      if (*end >= code_point) return cmap4::glyph_in(bytes, layout, i, code_point);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace font
