// The OpenType MATH table: the MathConstants and MathVariants subtables.
#include <algorithm>
#include <iterator>

#include "font/font.h"

namespace font {

namespace {

// The last field read lies at 212 and takes two bytes, so one check of 214 bytes covers every read
// through kFields.
constexpr std::uint64_t kMathConstantsSize = 214;

// Where each value of the constant record lies in MathConstants. Lengths are
// MathValueRecords, whose first field is the value in design units; the three
// percentages are plain int16 values.
struct Field {
  float MathConstants::*member;
  std::uint16_t offset;
  bool percentage;
};

// A MathValueRecord takes four bytes, a value and a device offset, so neighbouring lengths lie
// four apart, as 24 and 28 do. Larger steps pass over constants that are not loaded.
constexpr Field kFields[] = {
    {&MathConstants::script_percent_scale_down, 0, true},
    {&MathConstants::script_script_percent_scale_down, 2, true},
    {&MathConstants::axis_height, 12, false},
    {&MathConstants::subscript_shift_down, 24, false},
    {&MathConstants::subscript_top_max, 28, false},
    {&MathConstants::subscript_baseline_drop_min, 32, false},
    {&MathConstants::superscript_shift_up, 36, false},
    {&MathConstants::superscript_bottom_min, 44, false},
    {&MathConstants::superscript_baseline_drop_max, 48, false},
    {&MathConstants::sub_superscript_gap_min, 52, false},
    {&MathConstants::superscript_bottom_max_with_subscript, 56, false},
    {&MathConstants::upper_limit_gap_min, 64, false},
    {&MathConstants::upper_limit_baseline_rise_min, 68, false},
    {&MathConstants::lower_limit_gap_min, 72, false},
    {&MathConstants::lower_limit_baseline_drop_min, 76, false},
    {&MathConstants::stack_top_shift_up, 80, false},
    {&MathConstants::stack_bottom_shift_down, 88, false},
    {&MathConstants::stack_gap_min, 96, false},
    {&MathConstants::fraction_numerator_shift_up, 120, false},
    {&MathConstants::fraction_denominator_shift_down, 128, false},
    {&MathConstants::fraction_numerator_gap_min, 136, false},
    {&MathConstants::fraction_rule_thickness, 144, false},
    {&MathConstants::fraction_denominator_gap_min, 148, false},
    {&MathConstants::overbar_vertical_gap, 164, false},
    {&MathConstants::overbar_rule_thickness, 168, false},
    {&MathConstants::overbar_extra_ascender, 172, false},
    {&MathConstants::radical_vertical_gap, 188, false},
    {&MathConstants::radical_rule_thickness, 196, false},
    {&MathConstants::radical_extra_ascender, 200, false},
    {&MathConstants::radical_kern_before_degree, 204, false},
    {&MathConstants::radical_kern_after_degree, 208, false},
    {&MathConstants::radical_degree_bottom_raise_percent, 212, true},
};
// Stops the build when a float is added to MathConstants without a row here, which would leave it
// unfilled. It compares counts, so it does not notice a member listed twice.
static_assert(std::size(kFields) == sizeof(MathConstants) / sizeof(float));

}  // namespace

// Lengths come back as fractions of the em and percentages as plain fractions. A face without a
// MATH table or with zero units per em gives none, which also keeps the division below defined.
std::optional<MathConstants> Font::math_constants() const {
  const auto math = table(make_tag("MATH"));
  if (!math || units_per_em_ == 0) return std::nullopt;
  const base::ByteView bytes = data();
  const auto relative = bytes.u16be(std::uint64_t{math->offset} + 4);
  if (!relative) return std::nullopt;
  const std::uint64_t start = std::uint64_t{math->offset} + *relative;
  // The record must fit inside the table's own length as well as inside the data, so bytes of a
  // neighbouring table are not taken for constants.
  if (!base::range_fits(*relative, kMathConstantsSize, math->length)) return std::nullopt;
  if (!bytes.contains(start, kMathConstantsSize)) return std::nullopt;

  MathConstants constants;
  for (const Field& field : kFields) {
    const float raw = static_cast<float>(*bytes.i16be(start + field.offset));
    // At 1000 units per em a length of 250 becomes 0.25, and a percentage of 80 becomes 0.8.
    constants.*field.member = field.percentage ? raw / 100.0f : raw / static_cast<float>(units_per_em_);
  }
  return constants;
}

// ---- vertical variants --------------------------------------------------------

namespace {

constexpr std::uint64_t kVariantRecordSize = 4;  // glyph, advance
constexpr std::uint64_t kPartRecordSize = 10;    // glyph, start, end, full advance, flags

// The glyph's index in a sorted array of `count` records of `size` bytes at
// `at`, comparing the 16-bit key at each record's start (format 1 glyphs) or
// the range [start, end] of its first two keys (format 2).
template <bool Ranges>
std::optional<std::uint32_t> bisect(base::ByteView data, std::uint64_t at, std::uint32_t count, std::uint64_t size,
                                    GlyphId glyph) {
  // The candidates are the records in [low, high). The caller must have checked that all `count`
  // records lie inside the data, because the keys are read without a test. For ranges 5..9 and
  // 20..29 and glyph 23, the middle record 1 matches at once.
  std::uint32_t low = 0;
  std::uint32_t high = count;
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    const std::uint64_t record = at + mid * size;
    const std::uint16_t first = *data.u16be(record);
    const std::uint16_t last = Ranges ? *data.u16be(record + 2) : first;
    if (glyph < first) {
      high = mid;
    } else if (glyph > last) {
      low = mid + 1;
    } else {
      return mid;
    }
  }
  return std::nullopt;
}

}  // namespace

// A glyph's position in coverage order, used to index the array that runs parallel to the table.
// None if the glyph is not covered, the format is unknown or the records do not fit in the data.
std::optional<std::uint16_t> coverage_index(base::ByteView data, std::uint64_t coverage, GlyphId glyph) {
  const auto format = data.u16be(coverage);
  const auto count = data.u16be(coverage + 2);
  if (!format || !count) return std::nullopt;
  const std::uint64_t records = coverage + 4;
  if (*format == 1) {
    if (!data.contains(records, 2 * std::uint64_t{*count})) return std::nullopt;
    // In format 1 the position in the glyph list is itself the coverage index.
    const auto index = bisect<false>(data, records, *count, 2, glyph);
    if (!index) return std::nullopt;
    return static_cast<std::uint16_t>(*index);  // below the 16-bit count
  }
  if (*format == 2) {
    if (!data.contains(records, 6 * std::uint64_t{*count})) return std::nullopt;
    const auto range = bisect<true>(data, records, *count, 6, glyph);
    if (!range) return std::nullopt;
    const std::uint64_t record = records + 6 * std::uint64_t{*range};
    // A range stores the index of its first glyph: with range 20..29 starting at index 5, glyph 23
    // gets 5 + 3 = 8.
    const std::uint32_t index = std::uint32_t{*data.u16be(record + 4)} + (glyph - *data.u16be(record));
    if (index > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(index);
  }
  return std::nullopt;
}

// Follows the offsets from MathVariants through the vertical coverage to the glyph's construction
// record, then reads its ready-made larger glyphs and its assembly parts. Measures are divided by
// the em. An absent or unreadable step on the way gives none.
std::optional<MathVertVariants> Font::math_vert_variants(GlyphId glyph) const {
  const auto math = table(make_tag("MATH"));
  if (!math || units_per_em_ == 0) return std::nullopt;
  // Every offset of the table counts from a place inside it, so reads are
  // bounded by the table (as far as it lies inside the data).
  const base::ByteView bytes = data();
  // Tested first because the subtraction below is unsigned and would wrap for a table that starts
  // past the data.
  if (math->offset > bytes.size()) return std::nullopt;
  const base::ByteView table_data =
      *bytes.sub(math->offset, std::min<std::uint64_t>(math->length, bytes.size() - math->offset));
  const float em = static_cast<float>(units_per_em_);

  const auto variants_offset = table_data.u16be(8);
  if (!variants_offset || *variants_offset == 0) return std::nullopt;
  base::ByteCursor header(table_data, *variants_offset);
  const std::uint16_t min_overlap = header.u16be();
  const std::uint16_t coverage = header.u16be();
  header.skip(2);  // horizontal coverage
  const std::uint16_t vertical_count = header.u16be();
  header.skip(2);  // horizontal glyph count
  if (!header.ok() || coverage == 0) return std::nullopt;

  const auto index = coverage_index(table_data, std::uint64_t{*variants_offset} + coverage, glyph);
  // Coverage may list more glyphs than there are vertical constructions, so the index is checked
  // against the count as well.
  if (!index || *index >= vertical_count) return std::nullopt;
  // The header's five 16-bit fields are behind the cursor, so its position is the start of the
  // vertical construction offsets; index 3 lies six bytes further on.
  const auto construction_offset = table_data.u16be(header.position() + 2 * std::uint64_t{*index});
  if (!construction_offset || *construction_offset == 0) return std::nullopt;
  const std::uint64_t construction = std::uint64_t{*variants_offset} + *construction_offset;

  base::ByteCursor cursor(table_data, construction);
  const std::uint16_t assembly_offset = cursor.u16be();
  const std::uint16_t variant_count = cursor.u16be();
  // All declared records must fit, even those beyond kMaxMathVariants that the loop will not read.
  if (!cursor.ok() || !table_data.contains(cursor.position(), kVariantRecordSize * variant_count)) {
    return std::nullopt;
  }
  MathVertVariants out;
  out.min_connector_overlap = static_cast<float>(min_overlap) / em;
  out.variants.reserve(std::min<std::uint32_t>(variant_count, kMaxMathVariants));
  // A longer list is cut to its first kMaxMathVariants entries, each of which is usable by itself.
  for (std::uint32_t i = 0; i < variant_count && i < kMaxMathVariants; ++i) {
    const GlyphId variant = cursor.u16be();
    const std::uint16_t advance = cursor.u16be();
    out.variants.push_back({static_cast<float>(advance) / em, variant});
  }

  if (assembly_offset != 0) {
    // The assembly offset counts from the construction record, not from the start of MathVariants.
    base::ByteCursor parts(table_data, construction + assembly_offset);
    parts.skip(4);  // italics correction
    const std::uint16_t part_count = parts.u16be();
    // An assembly that does not fit discards the whole result, including the variants already
    // collected.
    if (!parts.ok() || !table_data.contains(parts.position(), kPartRecordSize * part_count)) return std::nullopt;
    // Unlike the variants, an oversized assembly is dropped whole, since a glyph built from part
    // of its pieces would be incomplete. The variants are still returned.
    if (part_count <= kMaxAssemblyParts) {
      out.parts.reserve(part_count);
      for (std::uint32_t i = 0; i < part_count; ++i) {
        MathGlyphPart part;
        part.glyph = parts.u16be();
        part.start_connector = static_cast<float>(parts.u16be()) / em;
        part.end_connector = static_cast<float>(parts.u16be()) / em;
        part.full_advance = static_cast<float>(parts.u16be()) / em;
        // Keeps the low byte of the 16-bit field; OpenType's extender flag is bit 0, so it
        // survives the cut.
        part.flags = static_cast<std::uint8_t>(parts.u16be());
        out.parts.push_back(part);
      }
    }
  }
  return out;
}

}  // namespace font
