// Character maps: which subtable a face reads, how formats 4 and 12 map a
// character, and the face's fast lookups agreeing with the stored-order scan.
#include <gtest/gtest.h>

#include <optional>

#include "font/cmap.h"
#include "font/font.h"
#include "sfnt_builder.h"
#include "support.h"

namespace {

using font::Font;
using font::GlyphId;
using fonttest::Bytes;
using fonttest::CmapRecord;

// A subtable of `format` that maps 'A' to `glyph`.
Bytes maps_a_to(std::uint16_t format, std::uint16_t glyph) {
  if (format == 4) {
    return fonttest::cmap4({{0x41, 0x41, static_cast<std::uint16_t>(glyph - 0x41)}, {0xFFFF, 0xFFFF, 1}});
  }
  if (format == 12) return fonttest::cmap12({{0x41, 0x41, glyph}});
  Bytes t;  // format 6: a trimmed table of one entry
  for (std::uint32_t v : {6u, 12u, 0u, 0x41u, 1u, std::uint32_t{glyph}}) fonttest::put16(t, v);
  return t;
}

// Which record's subtable a selection lands on: the glyph it maps 'A' to.
std::optional<GlyphId> chosen(const Bytes& cmap) {
  const auto best = font::select_best_cmap(base::ByteView(cmap.data(), cmap.size()), 0);
  if (!best) return std::nullopt;
  return font::cmap_glyph(base::ByteView(cmap.data(), cmap.size()), best->offset, best->format, U'A');
}

TEST(CmapSelect, RanksSubtables) {
  struct Rec {
    std::uint16_t platform, encoding, format;
  };
  struct Case {
    const char* name;
    std::vector<Rec> records;
    std::optional<GlyphId> winner;  // the 1-based record chosen
  };
  const Case cases[] = {
      {"full repertoire over BMP", {{3, 1, 4}, {3, 10, 12}}, 2},
      {"windows BMP over unicode BMP", {{0, 3, 4}, {3, 1, 4}}, 2},
      {"first of two equal", {{3, 1, 4}, {3, 1, 4}}, 1},
      {"unicode format 12 over windows BMP", {{0, 4, 12}, {3, 1, 4}}, 1},
      {"windows full repertoire over unicode format 12", {{0, 4, 12}, {3, 10, 12}}, 2},
      {"symbol under unicode BMP", {{3, 0, 12}, {0, 3, 4}}, 2},
      {"symbol over a score of nothing", {{3, 1, 12}, {3, 0, 4}}, 2},
      {"only unscored subtables: the first", {{3, 10, 4}, {1, 0, 4}}, 1},
      {"other formats are passed over", {{1, 0, 6}, {3, 0, 4}}, 2},
      {"nothing usable", {{1, 0, 6}}, std::nullopt},
      {"no records", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CmapRecord> records;
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      const Rec& r = c.records[i];
      records.push_back({r.platform, r.encoding, maps_a_to(r.format, static_cast<std::uint16_t>(i + 1))});
    }
    EXPECT_EQ(chosen(fonttest::cmap_table(records)), c.winner);
  }
}

TEST(CmapSelect, PassesOverUnreadableRecords) {
  Bytes cmap = fonttest::cmap_table({{3, 10, maps_a_to(12, 1)}, {3, 1, maps_a_to(4, 2)}});
  fonttest::set32(cmap, 4 + 4, 0xFFFFFFF0);  // the better record points past the data
  EXPECT_EQ(chosen(cmap), GlyphId{2});
  fonttest::set16(cmap, 2, 1000);  // records claimed beyond the data
  EXPECT_EQ(chosen(cmap), GlyphId{2});
  EXPECT_FALSE(font::select_best_cmap(base::ByteView(cmap.data(), 3), 0));
}

// Segments: [0x20, 0x22] by delta; [0x41, 0x43] through the glyph array (its
// middle entry 0); [0xFFF0] whose delta wraps; the closing [0xFFFF].
Bytes format4_sample() {
  return fonttest::cmap4({{0x20, 0x22, 10},
                          {0x41, 0x43, 100, /*from idRangeOffset[1] to the glyph array*/ 6},
                          {0xFFF0, 0xFFF0, 0x20},
                          {0xFFFF, 0xFFFF, 1}},
                         {5, 0, 7});
}

Bytes format12_sample() {
  return fonttest::cmap12({{0x41, 0x43, 10}, {0x1F600, 0x1F601, 0xFFFF}, {0x20000, 0x20000, 70000}});
}

TEST(CmapLookup, Formats4And12) {
  struct Case {
    char32_t ch;
    std::optional<GlyphId> glyph;
  };
  const Bytes f4 = format4_sample();
  const std::vector<Case> f4_cases = {
      {0x1F, std::nullopt},  // below the first segment's start
      {0x20, 0x2A},         {0x22, 0x2C},
      {0x23, std::nullopt},  // between segments
      {0x41, 105},          {0x42, 0},  // the glyph array holds 0: glyph 0 whatever the delta
      {0x43, 107},          {0xFFF0, 0x10},  // 0xFFF0 + 0x20 modulo 65536
      {0xFFFF, 0},          {0x10000, std::nullopt}, {0x1F600, std::nullopt},
  };
  for (const Case& c : f4_cases) {
    EXPECT_EQ(font::cmap_glyph(base::ByteView(f4.data(), f4.size()), 0, 4, c.ch), c.glyph) << std::hex << static_cast<std::uint32_t>(c.ch);
  }
  const Bytes f12 = format12_sample();
  const std::vector<Case> f12_cases = {
      {0x40, std::nullopt}, {0x41, 10},  {0x43, 12},     {0x44, std::nullopt},
      {0x1F600, 0xFFFF},    {0x1F601, 0},  // 0x10000 cut to 16 bits
      {0x20000, 70000 & 0xFFFF},           {0x30000, std::nullopt},
  };
  for (const Case& c : f12_cases) {
    EXPECT_EQ(font::cmap_glyph(base::ByteView(f12.data(), f12.size()), 0, 12, c.ch), c.glyph) << std::hex << static_cast<std::uint32_t>(c.ch);
  }
  // Damaged or foreign subtables map nothing.
  const base::ByteView cut(f4.data(), 20);
  EXPECT_FALSE(font::cmap_glyph(cut, 0, 4, 0x41));
  EXPECT_FALSE(font::cmap_glyph(base::ByteView(f12.data(), 30), 0, 12, 0x1F600));
  EXPECT_FALSE(font::cmap_glyph(base::ByteView(f12.data(), f12.size()), 0, 6, 0x41));
}

TEST(CmapLookup, FixtureFaces) {
  struct Case {
    const char* font;
    char32_t ch;
    std::optional<GlyphId> glyph;
  };
  const Case cases[] = {
      {"basic.ttf", U'A', 2},
      {"basic.ttf", U' ', 1},
      {"basic.ttf", U'\u00C4', 4},
      {"basic.ttf", U'\U0001F600', std::nullopt},  // a BMP map cannot reach it
      {"basic.ttf", U'Z', std::nullopt},
      {"cmap12.ttf", U'\U0001F600', 3},
      {"cmap12.ttf", U'A', 2},
      {"both.ttf", U'\U0001F600', 3},  // read through the format 12 map
      {"symbol.ttf", U'\uF041', 2},
      {"symbol.ttf", U'A', std::nullopt},
      {"no_cmap.ttf", U'A', std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + std::to_string(static_cast<std::uint32_t>(c.ch)));
    EXPECT_EQ(fonttest::fixture(c.font).glyph_for_char(c.ch), c.glyph);
  }
  const Font face = fonttest::fixture("both.ttf");
  EXPECT_EQ(face.cmap()->format, 12);
  EXPECT_EQ(face.select_cmap(), face.cmap());
  EXPECT_FALSE(fonttest::fixture("no_cmap.ttf").cmap());
}

TEST(CmapLookup, FaceLookupsAgreeWithTheStoredOrderScan) {
  // A face bisects maps whose segments or groups are in order and scans the
  // others; both must answer what the scan in stored order answers.
  struct Case {
    const char* name;
    Bytes subtable;
  };
  Bytes truncated = format4_sample();
  truncated.resize(24);
  const Case cases[] = {
      {"format 4 in order", format4_sample()},
      {"format 12 in order", format12_sample()},
      {"format 4 out of order", fonttest::cmap4({{0x60, 0x7A, 1}, {0x41, 0x5A, 2}, {0xFFFF, 0xFFFF, 1}})},
      {"format 12 overlapping", fonttest::cmap12({{0x41, 0x50, 1}, {0x45, 0x60, 100}})},
      {"format 12 start after end", fonttest::cmap12({{0x50, 0x40, 1}, {0x41, 0x60, 5}})},
      {"format 12 out of order", fonttest::cmap12({{0x100, 0x110, 1}, {0x41, 0x50, 20}, {0x1F600, 0x1F600, 9}})},
      {"format 4 cut short", truncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fonttest::FaceSpec spec;
    spec.glyphs = {{}};
    spec.advances = {500};
    spec.cmap = fonttest::cmap_table({{3, 10, c.subtable}});
    auto face = Font::parse(fonttest::build_face(spec));
    ASSERT_TRUE(face) << face.error().message();
    ASSERT_TRUE(face->cmap());
    std::size_t differences = 0;
    auto check = [&](char32_t ch) {
      // Glyph 0 and unmapped characters both read as 0 here.
      const GlyphId scanned = font::cmap_glyph(face->data(), face->cmap()->offset, face->cmap()->format, ch).value_or(0);
      if (face->glyph_for_char(ch).value_or(0) != scanned && ++differences < 5) ADD_FAILURE() << std::hex << "U+" << static_cast<std::uint32_t>(ch);
    };
    for (char32_t ch = 0; ch < 0x10100; ++ch) check(ch);
    for (char32_t ch = 0x1F5F0; ch < 0x20010; ++ch) check(ch);
    EXPECT_EQ(differences, 0u);
  }
}

}  // namespace
