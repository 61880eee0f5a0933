// glyf subsetting: the closure of the requested glyphs over composite
// components, a rebuilt glyf with long loca, and the few tables a PDF
// renderer needs.
#include "font/subset.h"

#include <algorithm>
#include <array>

#include "big_endian_out.h"

namespace font {

namespace {

using Buffer = std::vector<std::uint8_t>;
using detail::append16;
using detail::append32;
using detail::set32;

constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kHaveScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHaveXYScale = 0x0040;
constexpr std::uint16_t kHaveTwoByTwo = 0x0080;
constexpr std::uint16_t kHaveInstructions = 0x0100;

void append_view(Buffer& out, base::ByteView bytes) { out.insert(out.end(), bytes.bytes().begin(), bytes.bytes().end()); }

void pad4(Buffer& out) { out.resize((out.size() + 3) & ~std::size_t{3}, 0); }

// Bytes of one component record with these flags.
std::uint64_t component_size(std::uint16_t flags) {
  std::uint64_t size = 4 + ((flags & kArgsAreWords) ? 4 : 2);
  if (flags & kHaveScale) {
    size += 2;
  } else if (flags & kHaveXYScale) {
    size += 4;
  } else if (flags & kHaveTwoByTwo) {
    size += 8;
  }
  return size;
}

// The face's glyph data as loca and glyf describe it.
class GlyphTable {
 public:
  GlyphTable(const Font& face, TableEntry loca, TableEntry glyf)
      : bytes_(face.data()), long_loca_(face.long_loca()), loca_(loca), glyf_(glyf) {}

  // The glyph's bytes as offsets into the whole buffer: [start, end), where
  // the end is cut at the glyf table's length. None when its loca entries lie
  // outside the buffer; an empty range for a glyph without an outline.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> range(GlyphId glyph) const {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    if (long_loca_) {
      const auto s = bytes_.u32be(loca_.offset + 4 * std::uint64_t{glyph});
      const auto e = bytes_.u32be(loca_.offset + 4 * std::uint64_t{glyph} + 4);
      if (!s || !e) return std::nullopt;
      start = *s;
      end = *e;
    } else {
      const auto s = bytes_.u16be(loca_.offset + 2 * std::uint64_t{glyph});
      const auto e = bytes_.u16be(loca_.offset + 2 * std::uint64_t{glyph} + 2);
      if (!s || !e) return std::nullopt;
      start = 2 * std::uint64_t{*s};
      end = 2 * std::uint64_t{*e};
    }
    end = std::min<std::uint64_t>(end, glyf_.length);
    if (start >= end) return std::pair<std::uint64_t, std::uint64_t>{0, 0};
    return std::pair<std::uint64_t, std::uint64_t>{glyf_.offset + start, glyf_.offset + end};
  }

  std::uint32_t glyf_length() const { return glyf_.length; }
  base::ByteView bytes() const { return bytes_; }

 private:
  base::ByteView bytes_;
  bool long_loca_;
  TableEntry loca_;
  TableEntry glyf_;
};

// Marks the requested glyphs, glyph 0 and every component they reach, each
// visited once. False when a glyph that must be read cannot be.
bool close_over_components(const GlyphTable& table, std::uint16_t num_glyphs, std::span<const GlyphId> requested,
                           std::vector<std::uint8_t>& kept) {
  const base::ByteView bytes = table.bytes();
  kept.assign(num_glyphs, 0);
  std::vector<GlyphId> stack;
  stack.reserve(requested.size() + 1);
  for (GlyphId glyph : requested) {
    if (glyph < num_glyphs) stack.push_back(glyph);
  }
  stack.push_back(0);
  // Sound faces give each glyph its own bytes; loca entries that all point at
  // one large stretch of glyf would make the walk (and the output) grow with
  // the square of the file, so the glyph data read is bounded.
  const std::uint64_t budget = 2 * std::uint64_t{table.glyf_length()};
  std::uint64_t read = 0;
  while (!stack.empty()) {
    const GlyphId glyph = stack.back();
    stack.pop_back();
    if (glyph >= num_glyphs || kept[glyph]) continue;
    kept[glyph] = 1;
    const auto range = table.range(glyph);
    if (!range || range->first == range->second) continue;
    read += range->second - range->first;
    if (read > budget) return false;
    const auto contours = bytes.i16be(range->first);
    if (!contours) return false;
    if (*contours >= 0) continue;
    // Component records lie inside the glyph; one that runs past it is damage.
    for (std::uint64_t at = range->first + 10;;) {
      const auto flags = bytes.u16be(at);
      const auto component = bytes.u16be(at + 2);
      if (!flags || !component || at + 4 > range->second) return false;
      stack.push_back(*component);
      at += component_size(*flags);
      if (!(*flags & kMoreComponents)) break;
    }
  }
  return true;
}

// A simple glyph without its instructions.
bool append_simple_unhinted(Buffer& out, base::ByteView glyph) {
  const std::uint16_t contours = *glyph.u16be(0);
  const std::uint64_t length_at = 10 + 2 * std::uint64_t{contours};
  const auto instructions = glyph.u16be(length_at);
  if (!instructions || !glyph.contains(length_at + 2, *instructions)) return false;
  append_view(out, *glyph.sub(0, length_at));
  append16(out, 0);
  append_view(out, *glyph.from(length_at + 2 + *instructions));
  return true;
}

// A composite glyph without WE_HAVE_INSTRUCTIONS and the instructions after
// its last component.
bool append_composite_unhinted(Buffer& out, base::ByteView glyph) {
  append_view(out, *glyph.sub(0, 10));
  for (std::uint64_t at = 10; glyph.contains(at, 4);) {
    const std::uint16_t flags = *glyph.u16be(at);
    const std::uint64_t size = component_size(flags);
    const auto record = glyph.sub(at, size);
    if (!record) return false;
    append16(out, flags & ~kHaveInstructions);
    append_view(out, *record->from(2));
    if (!(flags & kMoreComponents)) return true;
    at += size;
  }
  return false;
}

struct Rebuilt {
  Buffer glyf;
  Buffer loca;
};

std::optional<Rebuilt> rebuild_glyphs(const GlyphTable& table, std::uint16_t num_glyphs,
                                      const std::vector<std::uint8_t>& kept, bool strip_hints) {
  Rebuilt out;
  out.loca.reserve(4 * (std::size_t{num_glyphs} + 1));
  for (std::uint32_t glyph = 0; glyph < num_glyphs; ++glyph) {
    append32(out.loca, static_cast<std::uint32_t>(out.glyf.size()));
    if (!kept[glyph]) continue;
    const auto range = table.range(static_cast<GlyphId>(glyph));
    if (!range || range->first == range->second) continue;
    const auto bytes = table.bytes().sub(range->first, range->second - range->first);
    if (!bytes) return std::nullopt;
    if (!strip_hints) {
      append_view(out.glyf, *bytes);
    } else {
      if (bytes->size() < 10) return std::nullopt;
      const bool composite = *bytes->i16be(0) < 0;
      if (!(composite ? append_composite_unhinted(out.glyf, *bytes) : append_simple_unhinted(out.glyf, *bytes))) {
        return std::nullopt;
      }
    }
    pad4(out.glyf);
  }
  if (out.glyf.size() > 0xFFFFFFFFu) return std::nullopt;
  append32(out.loca, static_cast<std::uint32_t>(out.glyf.size()));
  return out;
}

constexpr std::array<Tag, 4> kCopiedTables = {make_tag("OS/2"), make_tag("hhea"), make_tag("hmtx"), make_tag("maxp")};
constexpr std::array<Tag, 3> kHintTables = {make_tag("cvt "), make_tag("fpgm"), make_tag("prep")};

bool is_copied(Tag tag, bool strip_hints) {
  if (std::find(kCopiedTables.begin(), kCopiedTables.end(), tag) != kCopiedTables.end()) return true;
  return !strip_hints && std::find(kHintTables.begin(), kHintTables.end(), tag) != kHintTables.end();
}

}  // namespace

std::optional<Buffer> subset_glyf(const Font& face, std::span<const GlyphId> glyphs, bool strip_hints) {
  const auto loca = face.table(make_tag("loca"));
  const auto glyf = face.table(make_tag("glyf"));
  if (face.tables().empty() || !loca || !glyf) return std::nullopt;
  const GlyphTable table(face, *loca, *glyf);
  const base::ByteView bytes = face.data();

  std::vector<std::uint8_t> kept;
  if (!close_over_components(table, face.num_glyphs(), glyphs, kept)) return std::nullopt;
  auto rebuilt = rebuild_glyphs(table, face.num_glyphs(), kept, strip_hints);
  if (!rebuilt) return std::nullopt;

  const auto head = face.table(make_tag("head"));
  if (!head || head->length < 52) return std::nullopt;
  const auto head_bytes = bytes.sub(head->offset, head->length);
  if (!head_bytes) return std::nullopt;
  Buffer new_head(head_bytes->bytes().begin(), head_bytes->bytes().end());
  set32(new_head, 8, 0);  // checkSumAdjustment
  new_head[50] = 0;       // indexToLocFormat 1: long offsets
  new_head[51] = 1;

  // The kept tables in the order they lie in the source file.
  std::vector<TableEntry> order(face.tables().begin(), face.tables().end());
  std::stable_sort(order.begin(), order.end(),
                   [](const TableEntry& a, const TableEntry& b) { return a.offset < b.offset; });
  std::vector<std::pair<Tag, base::ByteView>> out_tables;
  for (const TableEntry& entry : order) {
    if (entry.tag == make_tag("glyf")) {
      out_tables.emplace_back(entry.tag, base::ByteView(rebuilt->glyf.data(), rebuilt->glyf.size()));
    } else if (entry.tag == make_tag("loca")) {
      out_tables.emplace_back(entry.tag, base::ByteView(rebuilt->loca.data(), rebuilt->loca.size()));
    } else if (entry.tag == make_tag("head")) {
      out_tables.emplace_back(entry.tag, base::ByteView(new_head.data(), new_head.size()));
    } else if (is_copied(entry.tag, strip_hints)) {
      const auto source = bytes.sub(entry.offset, entry.length);
      if (!source) return std::nullopt;
      out_tables.emplace_back(entry.tag, *source);
    }
  }

  const std::size_t header = 12 + 16 * out_tables.size();
  std::size_t total = header;
  for (const auto& [tag, data] : out_tables) total += (data.size() + 3) & ~std::size_t{3};
  if (total > 0xFFFFFFFFu) return std::nullopt;
  Buffer out;
  out.reserve(total);
  append32(out, 0x00010000);
  append16(out, static_cast<std::uint32_t>(out_tables.size()));
  append16(out, 0);  // searchRange, entrySelector and rangeShift are left 0
  append16(out, 0);
  append16(out, 0);
  out.resize(header, 0);
  std::size_t record = 12;
  for (const auto& [tag, data] : out_tables) {
    set32(out, record, tag);
    set32(out, record + 8, static_cast<std::uint32_t>(out.size()));
    set32(out, record + 12, static_cast<std::uint32_t>(data.size()));
    record += 16;
    append_view(out, data);
    pad4(out);
  }
  return out;
}

}  // namespace font
