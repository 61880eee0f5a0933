/*
 * Parses one TrueType face from a font file or collection held in shared memory, then answers
 * table, glyph range, bounding box and character queries from the same bytes. Parsing checks the
 * version, sorts the table directory, copies fixed fields out of head, maxp and hhea, and picks
 * and indexes a character map. The order matters: table() needs the sorted directory, and
 * index_cmap() needs the chosen map. Characters past the direct table are found by bisection when
 * the map proved sorted, and otherwise by cmap_glyph().
 */
#include "font/font.h"

#include <algorithm>
#include <charconv>

#include "base/number_text.h"
#include "base/utf8.h"
#include "cmap_format.h"

namespace font {

namespace {

constexpr Tag kTtcf = make_tag("ttcf");
constexpr Tag kTrue = make_tag("true");
constexpr std::uint32_t kVersion1 = 0x00010000;
constexpr std::uint32_t kHeadMagic = 0x5F0F3CF5;

FontError missing(Tag tag) { return FontError::missing_table(tag_text(tag)); }

// The offset at which face `index` starts.
FontResult<std::uint64_t> face_start(base::ByteView bytes, std::uint32_t index) {
  // Four bytes are the least needed to tell a collection from a single face. A file that is no
  // collection starts at 0 whatever index was asked for.
  if (bytes.size() < 4) return base::Err{FontError::truncated()};
  if (*bytes.u32be(0) != kTtcf) return std::uint64_t{0};
  if (bytes.size() < 12) return base::Err{FontError::truncated()};
  const std::uint32_t faces = *bytes.u32be(8);
  if (index >= faces) {
    std::string what = "TTC index ";
    base::append_decimal(what, index);
    what += " >= font sayısı ";
    base::append_decimal(what, faces);
    return base::Err{FontError::invalid(std::move(what))};
  }
  const auto start = bytes.u32be(12 + 4 * std::uint64_t{index});
  if (!start) return base::Err{FontError::truncated()};
  // parse_face() reads the version at this offset without a check, so its four bytes must lie
  // inside the data.
  if (!bytes.contains(*start, 4)) return base::Err{FontError::truncated()};
  return std::uint64_t{*start};
}

}  // namespace

std::string tag_text(Tag tag) {
  std::string text;
  // The highest byte comes first, so 0x68656164 reads "head". Bytes that are not valid UTF-8 yield
  // "?", which keeps error messages valid text.
  for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<char>((tag >> shift) & 0xFF));
  return base::is_valid_utf8(text) ? text : std::string("?");
}

FontResult<Font> Font::parse(std::vector<std::uint8_t> bytes) { return parse_index(std::move(bytes), 0); }

FontResult<Font> Font::parse_index(std::vector<std::uint8_t> bytes, std::uint32_t index) {
  return parse_face(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), index);
}

FontResult<Font> Font::parse_index(Data data, std::uint32_t index) {
  // A null pointer becomes an empty buffer, which face_start() then reports as truncated.
  if (!data) data = std::make_shared<const std::vector<std::uint8_t>>();
  return parse_face(std::move(data), index);
}

FontResult<Font> Font::parse_face(Data data, std::uint32_t index) {
  Font face;
  // Stored first because data(), and with it every read below, works on the face's own buffer.
  face.data_ = std::move(data);
  const base::ByteView bytes = face.data();

  const std::uint64_t start = TRY(face_start(bytes, index));
  // Records which face was really read: asking for index 3 of a single-face file stores 0.
  face.face_index_ = *bytes.u32be(0) == kTtcf ? index : 0;
  const std::uint32_t version = *bytes.u32be(start);
  if (version != kVersion1 && version != kTrue) return base::Err{FontError::not_truetype()};
  const auto num_tables = bytes.u16be(start + 4);
  if (!num_tables) return base::Err{FontError::truncated()};

  face.tables_.reserve(*num_tables);
  for (std::uint32_t i = 0; i < *num_tables; ++i) {
    const std::uint64_t record = start + 12 + 16 * std::uint64_t{i};
    if (!bytes.contains(record, 16)) return base::Err{FontError::truncated()};
    face.tables_.push_back({*bytes.u32be(record), *bytes.u32be(record + 8), *bytes.u32be(record + 12)});
  }
  // Later records win: a stable sort keeps equal tags in file order, and the
  // last of each run is the one kept.
  std::stable_sort(face.tables_.begin(), face.tables_.end(),
                   [](const TableEntry& a, const TableEntry& b) { return a.tag < b.tag; });
  // Compacts in place: `kept` never passes `it`, so no entry is overwritten before it is read.
  // Records A1, B, A2 sort to A1, A2, B and leave A2, B.
  auto kept = face.tables_.begin();
  for (auto it = face.tables_.begin(); it != face.tables_.end(); ++it) {
    const auto next = it + 1;
    if (next != face.tables_.end() && next->tag == it->tag) continue;
    *kept++ = *it;
  }
  face.tables_.erase(kept, face.tables_.end());

  const auto head = face.table(make_tag("head"));
  if (!head) return base::Err{missing(make_tag("head"))};
  // The first 16 bytes reach just past the magic number, so a wrong magic is reported as invalid
  // even when the record is also too short.
  if (!bytes.contains(head->offset, 16)) return base::Err{FontError::truncated()};
  if (*bytes.u32be(head->offset + 12) != kHeadMagic) return base::Err{FontError::invalid("head magic")};
  // Fixed fields are read only inside the table's own record: a record shorter
  // than its fields would otherwise lend bytes of the next table, and a subset
  // that copies the record would read differently.
  if (head->length < 52 || !bytes.contains(head->offset, 52)) return base::Err{FontError::truncated()};
  face.units_per_em_ = *bytes.u16be(head->offset + 18);
  face.mac_style_ = *bytes.u16be(head->offset + 44);
  // Any value other than 1 selects the short, 16-bit loca format.
  face.long_loca_ = *bytes.u16be(head->offset + 50) == 1;

  const auto maxp = face.table(make_tag("maxp"));
  if (!maxp) return base::Err{missing(make_tag("maxp"))};
  const auto num_glyphs = bytes.u16be(std::uint64_t{maxp->offset} + 4);
  if (maxp->length < 6 || !num_glyphs) return base::Err{FontError::truncated()};
  face.num_glyphs_ = *num_glyphs;

  const auto hhea = face.table(make_tag("hhea"));
  if (!hhea) return base::Err{missing(make_tag("hhea"))};
  if (hhea->length < 36 || !bytes.contains(hhea->offset, 36)) return base::Err{FontError::truncated()};
  face.ascender_ = *bytes.i16be(hhea->offset + 4);
  face.descender_ = *bytes.i16be(hhea->offset + 6);
  face.line_gap_ = *bytes.i16be(hhea->offset + 8);
  face.num_h_metrics_ = *bytes.u16be(hhea->offset + 34);

  // These tables may be absent without failing the parse. glyph_range() and advance_error() report
  // a missing one when it is needed.
  face.hmtx_ = face.table(make_tag("hmtx"));
  face.loca_ = face.table(make_tag("loca"));
  face.glyf_ = face.table(make_tag("glyf"));
  face.cmap_ = face.select_cmap();
  face.index_cmap();
  return face;
}

// Binary search over the directory, which parse_face() left sorted with one entry per tag.
std::optional<TableEntry> Font::table(Tag tag) const {
  const auto it = std::lower_bound(tables_.begin(), tables_.end(), tag,
                                   [](const TableEntry& entry, Tag t) { return entry.tag < t; });
  if (it == tables_.end() || it->tag != tag) return std::nullopt;
  return *it;
}

std::optional<CmapSubtable> Font::select_cmap() const {
  const auto cmap = table(make_tag("cmap"));
  if (!cmap) return std::nullopt;
  return select_best_cmap(data(), cmap->offset);
}

// Names hmtx as missing if the face has none; with the table present, the failure is reported as
// truncated data.
FontError Font::advance_error() const {
  if (!hmtx_) return missing(make_tag("hmtx"));
  return FontError::truncated();
}

// A glyph's outline runs from its own loca entry to the next one, so both are read. An empty
// optional means a glyph without an outline, while an error means that a table is missing or the
// entries lie outside the data.
FontResult<std::optional<GlyphRange>> Font::glyph_range(GlyphId glyph) const {
  if (!loca_) return base::Err{missing(make_tag("loca"))};
  if (!glyf_) return base::Err{missing(make_tag("glyf"))};
  const base::ByteView bytes = data();
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  if (long_loca_) {
    const std::uint64_t at = loca_->offset + 4 * std::uint64_t{glyph};
    const auto s = bytes.u32be(at);
    const auto e = bytes.u32be(at + 4);
    if (!s || !e) return base::Err{FontError::truncated()};
    start = *s;
    end = *e;
  } else {
    const std::uint64_t at = loca_->offset + 2 * std::uint64_t{glyph};
    const auto s = bytes.u16be(at);
    const auto e = bytes.u16be(at + 2);
    if (!s || !e) return base::Err{FontError::truncated()};
    // Short entries hold half the byte offset: a stored 50 stands for 100.
    start = 2 * std::uint64_t{*s};
    end = 2 * std::uint64_t{*e};
  }
  // Both ends are kept inside the glyf table and the data; whatever is left
  // of an inverted or out-of-range loca entry is an empty glyph.
  const std::uint64_t table_end = std::min<std::uint64_t>(std::uint64_t{glyf_->offset} + glyf_->length, bytes.size());
  const std::uint64_t first = glyf_->offset + start;
  // With glyf at 1000 and 200 bytes long, entries 150 and 400 give 1150 and min(1400, 1200), so
  // the range is cut to 1150..1200.
  const std::uint64_t last = std::min(glyf_->offset + end, table_end);
  if (first >= last) return std::optional<GlyphRange>{};
  return std::optional<GlyphRange>{GlyphRange{static_cast<std::size_t>(first), static_cast<std::size_t>(last)}};
}

FontResult<std::optional<GlyphBox>> Font::glyph_bbox(GlyphId glyph) const {
  const auto range = TRY(glyph_range(glyph));
  if (!range) return std::optional<GlyphBox>{};
  const base::ByteView bytes = data();
  // A glyph header has ten bytes: the contour count, which is skipped, and then the four box
  // values read below.
  if (!bytes.contains(range->start, 10)) return base::Err{FontError::truncated()};
  return std::optional<GlyphBox>{GlyphBox{*bytes.i16be(range->start + 2), *bytes.i16be(range->start + 4),
                                          *bytes.i16be(range->start + 6), *bytes.i16be(range->start + 8)}};
}

// ---- character map index ---------------------------------------------------

void Font::index_cmap() {
  // Each early return in this function leaves `sorted` unset, so lookups go to the stored-order
  // scan instead. Bisection is used only for a map that passed every check here.
  if (!cmap_) return;
  const base::ByteView bytes = data();
  CharIndex& index = char_index_;
  if (cmap_->format == 4) {
    const auto seg_x2 = bytes.u16be(cmap_->offset + 6);
    if (!seg_x2) return;
    // Clearing the lowest bit keeps whole two-byte entries: 7 becomes 6, which is three segments.
    const cmap4::Layout layout{cmap_->offset, static_cast<std::uint16_t>(*seg_x2 & ~1u)};
    if (!bytes.contains(layout.end_code(0), layout.seg_bytes)) return;
    for (std::uint32_t i = 1; i < layout.segments(); ++i) {
      // Equal end codes are allowed, since bisection still lands on the first of them, as the scan
      // does.
      if (*bytes.u16be(layout.end_code(i)) < *bytes.u16be(layout.end_code(i - 1))) return;
    }
    index.seg_bytes = layout.seg_bytes;
    index.count = layout.segments();
  } else {
    if (!bytes.contains(cmap_->offset, 16)) return;
    const std::uint32_t groups = *bytes.u32be(cmap_->offset + 12);
    // The whole array is checked once, which is why later read_group() results are dereferenced
    // without a test.
    if (!bytes.contains(cmap_->offset + 16, 12 * std::uint64_t{groups})) return;
    std::optional<cmap12::Group> previous;
    for (std::uint32_t i = 0; i < groups; ++i) {
      const cmap12::Group group = *cmap12::read_group(bytes, cmap_->offset, i);
      if (group.start > group.end) return;
      // Groups must be strictly apart: 10..20 followed by 20..30 shares a character and is
      // refused, because the answer would depend on the search order.
      if (previous && previous->end >= group.start) return;
      previous = group;
    }
    index.count = groups;
  }
  // Set before fill_direct(), which relies on the order just established and on the count stored
  // above.
  index.sorted = true;
  fill_direct();
}

// The direct table in one pass: walking characters and segments (or groups)
// together finds, for each character, the first entry that does not end
// before it, as bisection would.
void Font::fill_direct() {
  const base::ByteView bytes = data();
  CharIndex& index = char_index_;
  // `i` moves only forward while characters rise, so the pass takes at most one step for each
  // character and entry together.
  std::uint32_t i = 0;
  if (cmap_->format == 4) {
    const cmap4::Layout layout{cmap_->offset, index.seg_bytes};
    for (char32_t ch = 0; ch < CharIndex::kDirect; ++ch) {
      while (i < index.count && *bytes.u16be(layout.end_code(i)) < ch) ++i;
      // No entry ends at or after this character, so no later character can be mapped either.
      if (i == index.count) break;
      index.direct[ch] = cmap4::glyph_in(bytes, layout, i, ch).value_or(0);
    }
  } else {
    for (char32_t ch = 0; ch < CharIndex::kDirect; ++ch) {
      while (i < index.count && cmap12::read_group(bytes, cmap_->offset, i)->end < ch) ++i;
      if (i == index.count) break;
      const cmap12::Group group = *cmap12::read_group(bytes, cmap_->offset, i);
      if (ch >= group.start) index.direct[ch] = cmap12::glyph_in(group, ch);
    }
  }
  index.has_direct = true;
}

std::optional<GlyphId> Font::lookup_sorted(char32_t ch) const {
  const base::ByteView bytes = data();
  const CharIndex& index = char_index_;
  if (cmap_->format == 4) {
    // Format 4 codes are 16 bits wide, and cmap4::glyph_in() expects a code point within that
    // range.
    if (ch > 0xFFFF) return std::nullopt;
    const cmap4::Layout layout{cmap_->offset, index.seg_bytes};
    // The first segment whose end code is not below ch.
    std::uint32_t lo = 0;
    std::uint32_t hi = index.count;
    // Entries before `lo` end below ch, and those from `hi` on do not. For ends 10, 20, 30 and ch
    // 15, the middle 20 sets hi to 1, then 10 sets lo to 1, and the search stops at segment 1.
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (*bytes.u16be(layout.end_code(mid)) < ch) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo == index.count) return std::nullopt;
    return cmap4::glyph_in(bytes, layout, lo, ch);
  }
  std::uint32_t lo = 0;
  std::uint32_t hi = index.count;
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (cmap12::read_group(bytes, cmap_->offset, mid)->end < ch) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == index.count) return std::nullopt;
  const cmap12::Group group = *cmap12::read_group(bytes, cmap_->offset, lo);
  // The group found ends at or after ch but may begin later, which means ch falls in a gap between
  // groups.
  if (ch < group.start) return std::nullopt;
  return cmap12::glyph_in(group, ch);
}

// Glyph 0 stands for every failure: no character map, an unmapped character or an unreadable
// entry.
GlyphId Font::glyph_beyond_direct(char32_t ch) const {
  if (!cmap_) return 0;
  if (char_index_.sorted) return lookup_sorted(ch).value_or(0);
  return cmap_glyph(data(), cmap_->offset, cmap_->format, ch).value_or(0);
}

}  // namespace font
