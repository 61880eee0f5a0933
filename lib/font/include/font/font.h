// One parsed TrueType face (glyf/loca outlines; CFF faces are refused).
//
// A face owns a shared, immutable copy of its font file and is read-only after
// parsing, so it may be shared between threads and copied cheaply. Parsing
// reads the table directory and the small fixed tables (head, maxp, hhea) and
// indexes the chosen character map; every other table is read, and checked,
// only when an operation needs it. All offsets count from the start of the
// whole file (for a collection member too) and every read is bounded by the
// whole buffer. Metrics are in font units: scale by size / units_per_em().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "font/cmap.h"
#include "font/error.h"
#include "font/math.h"
#include "font/outline.h"

namespace font {

using Tag = std::uint32_t;

constexpr Tag make_tag(const char (&text)[5]) {
  return static_cast<Tag>(static_cast<std::uint8_t>(text[0])) << 24 |
         static_cast<Tag>(static_cast<std::uint8_t>(text[1])) << 16 |
         static_cast<Tag>(static_cast<std::uint8_t>(text[2])) << 8 |
         static_cast<Tag>(static_cast<std::uint8_t>(text[3]));
}

// The four tag bytes as text, or "?" when they are not valid UTF-8.
std::string tag_text(Tag tag);

// A table directory record: where the table lies in the font data. Neither
// value has been compared with the data's length.
struct TableEntry {
  Tag tag = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// A glyph's bounding box from its glyf header, font units.
struct GlyphBox {
  std::int16_t x_min = 0;
  std::int16_t y_min = 0;
  std::int16_t x_max = 0;
  std::int16_t y_max = 0;

  friend bool operator==(const GlyphBox&, const GlyphBox&) = default;
};

// A glyph's bytes: [start, end) in the font data, non-empty, inside both the
// glyf table and the data.
struct GlyphRange {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const GlyphRange&, const GlyphRange&) = default;
};

#ifndef __wasm__
// Why Font::from_file failed: the file could not be read (`io` holds the file
// system's reason), or its bytes are not a usable face (`font`).
struct LoadError {
  std::string path;
  std::string io;
  std::optional<FontError> font;

  std::string message() const;
};
#endif

class Font {
 public:
  using Data = std::shared_ptr<const std::vector<std::uint8_t>>;

  // Face 0 of a font file or collection.
  static FontResult<Font> parse(std::vector<std::uint8_t> bytes);
  // Face `index` of a collection; a single-face file ignores the index.
  static FontResult<Font> parse_index(std::vector<std::uint8_t> bytes, std::uint32_t index);
  // The same over a buffer that several faces of one collection share.
  static FontResult<Font> parse_index(Data data, std::uint32_t index);

#ifndef __wasm__
  // Reads the whole file and parses face 0.
  static base::Result<Font, LoadError> from_file(const std::string& path);
#endif

  base::ByteView data() const { return base::ByteView(data_->data(), data_->size()); }
  const Data& shared_data() const { return data_; }
  // The member of a collection that the face was parsed from, its data
  // being the whole collection; 0 for a single-face file.
  std::uint32_t face_index() const { return face_index_; }

  // The table directory, ordered by tag; a tag listed twice in the file keeps
  // its later record.
  std::span<const TableEntry> tables() const { return tables_; }
  std::optional<TableEntry> table(Tag tag) const;

  std::uint16_t units_per_em() const { return units_per_em_; }
  std::uint16_t num_glyphs() const { return num_glyphs_; }
  std::uint16_t mac_style() const { return mac_style_; }
  std::int16_t ascender() const { return ascender_; }
  std::int16_t descender() const { return descender_; }
  std::int16_t line_gap() const { return line_gap_; }
  std::uint16_t num_h_metrics() const { return num_h_metrics_; }
  bool long_loca() const { return long_loca_; }

  // The character-map subtable chosen when the face was parsed; none when the
  // face has no usable one (every character is then unmapped).
  std::optional<CmapSubtable> cmap() const { return cmap_; }
  // Chooses that subtable afresh from the 'cmap' table.
  std::optional<CmapSubtable> select_cmap() const;

  // The character's glyph; none when it is not mapped, is mapped to glyph 0,
  // or the map is damaged there. No allocation; constant time for Latin
  // letters, logarithmic in the size of the map for the others (linear only
  // in a map stored out of order). Inline, so that callers in a loop keep the
  // answer in a register.
  std::optional<GlyphId> glyph_for_char(char32_t ch) const {
    const GlyphId glyph =
        char_index_.has_direct && ch < CharIndex::kDirect ? char_index_.direct[ch] : glyph_beyond_direct(ch);
    if (glyph == 0) return std::nullopt;
    return glyph;
  }

  // Horizontal advance; glyphs past the long metrics take the last one.
  FontResult<std::uint16_t> advance(GlyphId glyph) const {
    if (hmtx_) {
      const std::uint32_t index = glyph < num_h_metrics_ ? glyph : (num_h_metrics_ == 0 ? 0 : num_h_metrics_ - 1u);
      const std::uint64_t at = std::uint64_t{hmtx_->offset} + 4 * std::uint64_t{index};
      if (const auto width = data().u16be(at)) return *width;
    }
    return base::Err{advance_error()};
  }

  // The glyph's bytes; none for an empty glyph (no outline), including a loca
  // range that is inverted or lies outside the glyf table.
  FontResult<std::optional<GlyphRange>> glyph_range(GlyphId glyph) const;
  FontResult<std::optional<GlyphBox>> glyph_bbox(GlyphId glyph) const;

  // The glyph's contours, composite glyphs flattened with their components
  // placed. Components nest at most 8 deep, and one outline expands a bounded
  // number of components and points, so a crafted face cannot make it costly.
  FontResult<Outline> outline(GlyphId glyph) const;
  // The same, for a glyph met at nesting depth `depth` (0 for the glyph asked for).
  FontResult<Outline> outline_depth(GlyphId glyph, std::uint8_t depth) const;

  // The MATH table's constants; none without a MATH table, when its
  // MathConstants do not lie wholly inside the table and the data, or when
  // units per em is 0.
  std::optional<MathConstants> math_constants() const;
  // The vertical constructions of the MATH table for `glyph`; none without a
  // MATH table or MathVariants, for a glyph outside the vertical coverage, or
  // when its construction cannot be read whole.
  std::optional<MathVertVariants> math_vert_variants(GlyphId glyph) const;

 private:
  // Lookups in the chosen character map, prepared at parse time.
  struct CharIndex {
    // Whether segments (format 4) or groups (format 12) lie inside the data
    // in ascending order, so that bisection finds what a scan in stored order
    // finds.
    bool sorted = false;
    std::uint32_t count = 0;
    std::uint16_t seg_bytes = 0;  // format 4: bytes of each segment array
    // Glyphs of U+0000..U+024F (Latin through Latin Extended-B, so every
    // Turkish letter), filled when `sorted`; 0 means unmapped.
    static constexpr char32_t kDirect = 0x250;
    bool has_direct = false;
    std::array<GlyphId, kDirect> direct{};
  };

  Font() = default;
  static FontResult<Font> parse_face(Data data, std::uint32_t index);
  void index_cmap();
  void fill_direct();
  std::optional<GlyphId> lookup_sorted(char32_t ch) const;
  FontError advance_error() const;
  // The glyph of a character the direct table does not hold; 0 when unmapped.
  GlyphId glyph_beyond_direct(char32_t ch) const;

  Data data_;
  std::vector<TableEntry> tables_;
  std::optional<CmapSubtable> cmap_;
  CharIndex char_index_;
  // Directory records of the tables read per glyph.
  std::optional<TableEntry> hmtx_;
  std::optional<TableEntry> loca_;
  std::optional<TableEntry> glyf_;

  std::uint32_t face_index_ = 0;
  std::uint16_t units_per_em_ = 0;
  std::uint16_t num_glyphs_ = 0;
  std::uint16_t mac_style_ = 0;
  std::int16_t ascender_ = 0;
  std::int16_t descender_ = 0;
  std::int16_t line_gap_ = 0;
  std::uint16_t num_h_metrics_ = 0;
  bool long_loca_ = false;
};

}  // namespace font
