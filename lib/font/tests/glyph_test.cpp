// Per-glyph reads: advances, glyph byte ranges and boxes, and outlines of
// simple and composite glyphs.
#include <gtest/gtest.h>

#include <vector>

#include "font/font.h"
#include "sfnt_builder.h"
#include "support.h"

namespace {

using font::Font;
using font::FontError;
using font::GlyphBox;
using font::GlyphRange;
using font::OutlinePoint;
using fonttest::Bytes;
using fonttest::put16;
using fonttest::put8;

Font parse(const Bytes& bytes) {
  auto face = Font::parse(bytes);
  EXPECT_TRUE(face) << face.error().message();
  return *std::move(face);
}

using Contours = std::vector<std::vector<OutlinePoint>>;

Contours contours_of(const font::Outline& outline) {
  Contours out;
  for (auto contour : outline) out.emplace_back(contour.begin(), contour.end());
  return out;
}

OutlinePoint on(float x, float y) { return {x, y, true}; }
OutlinePoint off(float x, float y) { return {x, y, false}; }

TEST(GlyphMetrics, Advances) {
  const Font basic = fonttest::fixture("basic.ttf");
  EXPECT_EQ(*basic.advance(0), 500);
  EXPECT_EQ(*basic.advance(2), 700);
  EXPECT_EQ(*basic.advance(3), 600);
  // Past the long metrics: the last one.
  EXPECT_EQ(*basic.advance(4), 600);
  EXPECT_EQ(*basic.advance(60000), 600);

  // No long metrics at all: the first entry still counts.
  const Font none = parse(fonttest::sfnt({{"head", fonttest::head_table(false)},
                                          {"maxp", fonttest::maxp_table(2)},
                                          {"hhea", fonttest::hhea_table(0)},
                                          {"hmtx", fonttest::hmtx_table({321})}}));
  EXPECT_EQ(*none.advance(1), 321);

  // hmtx shorter than hhea claims, at the end of the file.
  const Font short_hmtx = parse(fonttest::sfnt({{"head", fonttest::head_table(false)},
                                                {"maxp", fonttest::maxp_table(4)},
                                                {"hhea", fonttest::hhea_table(4)},
                                                {"hmtx", fonttest::hmtx_table({321})}}));
  EXPECT_EQ(*short_hmtx.advance(0), 321);
  EXPECT_EQ(short_hmtx.advance(3).error(), FontError::truncated());
}

// A face whose glyf table is followed by other data, with loca entries chosen
// per case (long offsets, relative to glyf): glyf holds 40 bytes.
Font with_loca(const std::vector<std::uint32_t>& loca_entries, std::uint32_t glyf_length = 40) {
  Bytes loca;
  for (std::uint32_t e : loca_entries) fonttest::put32(loca, e);
  Bytes glyf = fonttest::simple_glyph({0}, fonttest::plain_points({{1, 2}}));
  glyf.resize(40, 0);
  Bytes bytes = fonttest::sfnt({{"head", fonttest::head_table(true)},
                                {"maxp", fonttest::maxp_table(static_cast<std::uint16_t>(loca_entries.size() - 1))},
                                {"hhea", fonttest::hhea_table(1)},
                                {"hmtx", fonttest::hmtx_table({500})},
                                {"loca", loca},
                                {"glyf", glyf},
                                {"post", Bytes(64, 0)}});
  fonttest::set32(bytes, fonttest::table_record(bytes, "glyf") + 12, glyf_length);
  return parse(bytes);
}

TEST(GlyphMetrics, GlyphRangesStayInsideTheGlyfTable) {
  const Font face = with_loca({0, 20, 20, 30, 10, 36, 50, 45, 60, 1000, 0xFFFFFFF0});
  const std::size_t glyf = face.table(font::make_tag("glyf"))->offset;
  struct Case {
    font::GlyphId glyph;
    std::optional<GlyphRange> range;
  };
  const Case cases[] = {
      {0, GlyphRange{glyf, glyf + 20}},
      {1, std::nullopt},                        // equal entries: no outline
      {3, std::nullopt},                        // inverted: 30 then 10
      {5, GlyphRange{glyf + 36, glyf + 40}},    // end clamped to the table's end
      {7, std::nullopt},                        // starts past the table
      {8, std::nullopt},                        // starts past the table, end far beyond
      {9, std::nullopt},                        // both ends beyond the data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glyph);
    auto range = face.glyph_range(c.glyph);
    ASSERT_TRUE(range) << range.error().message();
    EXPECT_EQ(*range, c.range);
  }
  // loca entries beyond the data.
  EXPECT_EQ(face.glyph_range(60000).error(), FontError::truncated());

  // A glyf table whose length runs past the data ends with the data.
  const Font long_glyf = with_loca({0, 20, 0xFFFF}, 0x7FFFFFFF);
  const auto range = *long_glyf.glyph_range(1);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->end, long_glyf.data().size());
}

TEST(GlyphMetrics, Boxes) {
  const Font basic = fonttest::fixture("basic.ttf");
  EXPECT_EQ(*basic.glyph_bbox(2), (GlyphBox{100, 0, 600, 700}));
  EXPECT_EQ(*basic.glyph_bbox(1), std::nullopt);  // space

  // A glyph whose header is cut by the end of the data.
  const Font cut = with_loca({0, 20, 0xFFFF}, 0x7FFFFFFF);
  const auto last = *cut.glyph_range(1);
  ASSERT_TRUE(last);
  EXPECT_GE(last->end - last->start, 10u);
  Bytes bytes(cut.data().bytes().begin(), cut.data().bytes().end());
  bytes.resize(last->start + 6);
  const Font shorter = parse(bytes);
  EXPECT_EQ(shorter.glyph_bbox(1).error(), FontError::truncated());
}

// ---- outlines ---------------------------------------------------------------

// Component record helpers.
constexpr std::uint16_t kWords = 0x0001, kXy = 0x0002, kScale = 0x0008, kMore = 0x0020, kXyScale = 0x0040,
                        kTwoByTwo = 0x0080;

Bytes component(std::uint16_t flags, std::uint16_t glyph, std::int16_t a1, std::int16_t a2,
                const std::vector<std::uint16_t>& transform = {}) {
  Bytes r;
  put16(r, flags);
  put16(r, glyph);
  if (flags & kWords) {
    put16(r, static_cast<std::uint16_t>(a1));
    put16(r, static_cast<std::uint16_t>(a2));
  } else {
    put8(r, static_cast<std::uint8_t>(a1));
    put8(r, static_cast<std::uint8_t>(a2));
  }
  for (std::uint16_t v : transform) put16(r, v);
  return r;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) fonttest::append(out, p);
  return out;
}

enum Glyph : font::GlyphId {
  kEmpty,
  kSquare,
  kTwoContours,
  kRepeat,
  kShortDeltas,
  kEndsOutOfOrder,
  kEndsPastPoints,
  kScaled,
  kArgsNotXy,
  kByteArgs,
  kWordArgs,
  kXyScaled,
  kRotated,
  kTwoSquares,
  kNested,
  kGlyphCount
};

Font outline_face() {
  std::vector<Bytes> g(kGlyphCount);
  g[kSquare] = fonttest::simple_glyph({3}, fonttest::plain_points({{0, 0}, {0, 100}, {100, 100}, {100, 0}}));
  g[kTwoContours] = fonttest::simple_glyph(
      {3, 7}, fonttest::plain_points({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {20, 0}, {20, 10, false}, {30, 10}, {30, 0}}));
  // One flag byte repeated 5 more times for 3 points: the repeat byte is
  // consumed and the surplus flags are dropped before the coordinates.
  g[kRepeat] = fonttest::simple_glyph({2}, {0x01 | 0x08, 5, 0, 10, 0, 20, 0, 30, 0, 1, 0, 1, 0, 1});
  // Byte deltas with their sign in the same-or-positive bit, then a repeat of
  // the previous point off the curve.
  g[kShortDeltas] = fonttest::simple_glyph({2}, {0x01 | 0x02 | 0x10 | 0x04 | 0x20, 0x02 | 0x04, 0x10 | 0x20, 5, 3, 7, 2});
  g[kEndsOutOfOrder] = fonttest::simple_glyph(
      {3, 1, 7}, fonttest::plain_points({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}));
  // The last end point sets the point count (3); the first is cut to it.
  g[kEndsPastPoints] = fonttest::simple_glyph({5, 2}, fonttest::plain_points({{0, 0}, {1, 1}, {2, 2}}));
  g[kScaled] = fonttest::composite_glyph(component(kXy | kScale, kSquare, 10, 20, {0x2000}));
  g[kArgsNotXy] = fonttest::composite_glyph(component(0, kSquare, 7, 9));
  g[kByteArgs] = fonttest::composite_glyph(component(kXy, kSquare, -1, 1));
  g[kWordArgs] = fonttest::composite_glyph(component(kXy | kWords, kSquare, -300, 400));
  g[kXyScaled] = fonttest::composite_glyph(component(kXy | kXyScale, kSquare, 0, 0, {0x4000, 0x2000}));
  g[kRotated] = fonttest::composite_glyph(component(kXy | kTwoByTwo, kSquare, 0, 0, {0, 0x4000, 0xC000, 0}));
  g[kTwoSquares] = fonttest::composite_glyph(
      concat({component(kXy | kMore, kSquare, 0, 0), component(kXy | kWords, kSquare, 200, 0)}));
  g[kNested] = fonttest::composite_glyph(component(kXy | kWords | kScale, kScaled, 1000, 0, {0x6000}));
  fonttest::FaceSpec spec;
  spec.glyphs = g;
  spec.advances = {500};
  return parse(fonttest::build_face(spec));
}

TEST(GlyphOutline, SimpleAndCompositeGlyphs) {
  const Font face = outline_face();
  const std::vector<OutlinePoint> square = {on(0, 0), on(0, 100), on(100, 100), on(100, 0)};
  auto moved = [&](float dx, float dy, float sx = 1, float sy = 1) {
    std::vector<OutlinePoint> out;
    for (const OutlinePoint& p : square) out.push_back(on(p.x * sx + dx, p.y * sy + dy));
    return out;
  };
  struct Case {
    const char* name;
    font::GlyphId glyph;
    Contours contours;
  };
  const Case cases[] = {
      {"empty glyph", kEmpty, {}},
      {"square", kSquare, {square}},
      {"two contours",
       kTwoContours,
       {{on(0, 0), on(0, 10), on(10, 10), on(10, 0)}, {on(20, 0), off(20, 10), on(30, 10), on(30, 0)}}},
      {"repeat past the point count", kRepeat, {{on(10, 1), on(30, 2), on(60, 3)}}},
      {"byte deltas", kShortDeltas, {{on(5, 7), off(2, 5), off(2, 5)}}},
      {"end points out of order", kEndsOutOfOrder,
       {{on(0, 0), on(1, 1), on(2, 2), on(3, 3)}, {on(4, 4), on(5, 5), on(6, 6), on(7, 7)}}},
      {"end point past the point count", kEndsPastPoints, {{on(0, 0), on(1, 1), on(2, 2)}}},
      {"scale halves the points, not the offset", kScaled, {moved(10, 20, 0.5f, 0.5f)}},
      {"arguments that are not offsets", kArgsNotXy, {square}},
      {"byte arguments are signed", kByteArgs, {moved(-1, 1)}},
      {"word arguments", kWordArgs, {moved(-300, 400)}},
      {"x and y scale", kXyScaled, {moved(0, 0, 1, 0.5f)}},
      {"two by two", kRotated, {{on(0, 0), on(-100, 0), on(-100, 100), on(0, 100)}}},
      {"two components", kTwoSquares, {square, moved(200, 0)}},
      // The outer transform applies to the inner component's placed points.
      {"nested", kNested, {moved(1015, 30, 0.75f, 0.75f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto outline = face.outline(c.glyph);
    ASSERT_TRUE(outline) << outline.error().message();
    EXPECT_EQ(contours_of(*outline), c.contours);
  }
}

TEST(GlyphOutline, GlyphsCutByTheEndOfTheData) {
  // Reads may pass a glyph's own range but not the data: each glyph is the
  // last bytes of its file.
  struct Case {
    const char* name;
    Bytes glyph;
  };
  const Case cases[] = {
      {"header", {0x00, 0x01, 0, 0}},
      {"end points", Bytes{0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}},
      {"instruction length", Bytes{0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0}},
      {"flags after instructions", fonttest::simple_glyph({0}, {}, {0xB0, 0x01})},
      {"repeat count", fonttest::simple_glyph({3}, {0x01 | 0x08})},
      {"flags", fonttest::simple_glyph({3}, {0x01, 0x01})},
      {"coordinates", fonttest::simple_glyph({1}, {0x01, 0x01, 0, 5})},
      {"component record", concat({fonttest::composite_glyph(component(kXy | kMore, 1, 0, 0)), Bytes{0x00, 0x02}})},
      {"component arguments", fonttest::composite_glyph(Bytes{0x00, kWords | kXy, 0x00, 0x01, 0x00})},
      {"component scale", fonttest::composite_glyph(Bytes{0x00, kXy | kScale, 0x00, 0x01, 0, 0, 0x40})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fonttest::FaceSpec spec;
    spec.glyphs = {{}, fonttest::simple_glyph({3}, fonttest::plain_points({{0, 0}, {0, 9}, {9, 9}, {9, 0}})), c.glyph};
    spec.advances = {500};
    Bytes bytes = fonttest::build_face(spec);
    // glyf is the last table: drop its padding.
    const std::size_t glyf = fonttest::table_record(bytes, "glyf");
    const std::uint32_t length = static_cast<std::uint32_t>(bytes[glyf + 12]) << 24 | bytes[glyf + 13] << 16 |
                                 bytes[glyf + 14] << 8 | bytes[glyf + 15];
    bytes.resize(fonttest::table_offset(bytes, "glyf") + length);
    auto outline = parse(bytes).outline(2);
    ASSERT_FALSE(outline);
    EXPECT_EQ(outline.error(), FontError::truncated());
  }
}

TEST(GlyphOutline, CompositeNestingAndWorkAreBounded) {
  const Font loop = fonttest::fixture("self_composite.ttf");
  EXPECT_EQ(loop.outline(5).error(), FontError::invalid("composite glyph çok derin"));

  // fanN nests 9 - N levels of composites with eight components each.
  const Font fan = fonttest::fixture("fanout.ttf");
  auto glyph = [&](int level) { return static_cast<font::GlyphId>(5 + 8 - level); };
  auto three_levels = fan.outline(glyph(6));  // 8 + 64 + 512 components, 512 boxes
  ASSERT_TRUE(three_levels) << three_levels.error().message();
  EXPECT_EQ(three_levels->size(), 512u);
  EXPECT_EQ(three_levels->points().size(), 2048u);
  EXPECT_EQ(fan.outline(glyph(5)).error(), FontError::invalid("composite glyph çok fazla bileşen içeriyor"));
  EXPECT_EQ(fan.outline(glyph(1)).error(), FontError::invalid("composite glyph çok fazla bileşen içeriyor"));

  // Depth counts from where the reading starts.
  const Font face = outline_face();
  EXPECT_TRUE(face.outline_depth(kNested, 6));
  EXPECT_EQ(face.outline_depth(kNested, 7).error(), FontError::invalid("composite glyph çok derin"));
}

TEST(GlyphOutline, PointBudget) {
  // Each simple glyph claims 65536 points in a few bytes (repeated flags,
  // unchanged coordinates); a composite using it eight times exceeds the
  // points one outline may decode.
  Bytes flags;
  for (int i = 0; i < 256; ++i) {
    put8(flags, 0x01 | 0x08 | 0x10 | 0x20);
    put8(flags, 255);
  }
  Bytes records;
  for (int i = 0; i < 8; ++i) fonttest::append(records, component(kXy | (i < 7 ? kMore : 0), 1, 0, 0));
  fonttest::FaceSpec spec;
  spec.glyphs = {{}, fonttest::simple_glyph({65535}, flags), fonttest::composite_glyph(records)};
  spec.advances = {500};
  const Font face = parse(fonttest::build_face(spec));
  auto big = face.outline(1);
  ASSERT_TRUE(big) << big.error().message();
  EXPECT_EQ(big->points().size(), 65536u);
  EXPECT_EQ(face.outline(2).error(), FontError::invalid("glyph çok fazla nokta içeriyor"));
}

}  // namespace
