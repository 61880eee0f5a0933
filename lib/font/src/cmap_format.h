// The record layouts of the two character-map formats, shared by the stored-
// order scan of cmap_glyph and the bisecting index of a parsed face, so that
// both map a character found in the same segment or group identically.
#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "font/cmap.h"

namespace font {

namespace cmap4 {

// Segment arrays of a format 4 subtable; `seg_bytes` is segCountX2 with its
// lowest bit cleared, the byte length of each array.
struct Layout {
  std::uint64_t base = 0;
  std::uint16_t seg_bytes = 0;

  std::uint32_t segments() const { return seg_bytes / 2u; }
  std::uint64_t end_code(std::uint32_t i) const { return base + 14 + 2 * std::uint64_t{i}; }
  std::uint64_t start_code(std::uint32_t i) const { return base + 16 + seg_bytes + 2 * std::uint64_t{i}; }
  std::uint64_t id_delta(std::uint32_t i) const { return base + 16 + 2 * std::uint64_t{seg_bytes} + 2 * std::uint64_t{i}; }
  std::uint64_t id_range_offset(std::uint32_t i) const {
    return base + 16 + 3 * std::uint64_t{seg_bytes} + 2 * std::uint64_t{i};
  }
};

// The glyph of `code_point` (at most 0xFFFF) in segment `i`, the first
// segment whose end code is not below it.
inline std::optional<GlyphId> glyph_in(base::ByteView bytes, const Layout& layout, std::uint32_t i,
                                       char32_t code_point) {
  const auto start = bytes.u16be(layout.start_code(i));
  const auto delta = bytes.u16be(layout.id_delta(i));
  const std::uint64_t range_at = layout.id_range_offset(i);
  const auto range = bytes.u16be(range_at);
  if (!start || !delta || !range) return std::nullopt;
  if (*start > code_point) return std::nullopt;
  if (*range == 0) return static_cast<GlyphId>(code_point + *delta);
  const auto stored = bytes.u16be(range_at + *range + 2 * std::uint64_t{code_point - *start});
  if (!stored) return std::nullopt;
  if (*stored == 0) return GlyphId{0};
  return static_cast<GlyphId>(*stored + *delta);
}

}  // namespace cmap4

namespace cmap12 {

struct Group {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t glyph = 0;
};

inline std::optional<Group> read_group(base::ByteView bytes, std::uint64_t base, std::uint32_t i) {
  const std::uint64_t at = base + 16 + 12 * std::uint64_t{i};
  const auto start = bytes.u32be(at);
  const auto end = bytes.u32be(at + 4);
  const auto glyph = bytes.u32be(at + 8);
  if (!start || !end || !glyph) return std::nullopt;
  return Group{*start, *end, *glyph};
}

// The glyph of a code point inside the group, cut to 16 bits.
inline GlyphId glyph_in(const Group& group, char32_t code_point) {
  return static_cast<GlyphId>(group.glyph + (code_point - group.start));
}

}  // namespace cmap12

}  // namespace font
