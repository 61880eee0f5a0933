/*
 * Checks the byte hash, the page hash built for comparing pages, and the pager that splits content
 * into pages. The page hash tests make one edit to a fresh sample_page() and compare with the hash
 * of the unedited page: edits to drawn content must change it, edits to caret data must not. The
 * pager tests set a vertical band, move y by hand, and then look at the finished pages and at
 * where y restarts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "layout/page.h"
#include "layout/pager.h"
#include "layout/siphash.h"

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Gives the bytes 0, 1, 2 and so on, so a lost, repeated or swapped byte changes the message.
std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), std::uint8_t{0});
  return v;
}

TEST(SipHash13, MatchesReferenceValues) {
  // CPython 3.11 hashes bytes with SipHash-1-3; with PYTHONHASHSEED=0 its key
  // is zero, so hash(b) & (2**64 - 1) gives these values.
  struct Case {
    std::vector<std::uint8_t> message;
    std::uint64_t expected;
  };
  // SipHash reads 8-byte words. The lengths cover whole words (8 and 64), a tail one byte short of
  // a word (15) and messages with other tails (1 and 11).
  const Case cases[] = {
      {bytes_of("a"), 0x407448d2b89b1813ull},
      {bytes_of("abcdefgh"), 0x3f7b849c0b8e35eaull},
      {counting(15), 0xf30eb725bb91c9eaull},
      {counting(64), 0x75e05fd5bbc870c6ull},
      {bytes_of("Tavrin page"), 0x59c7ec34b23f16b9ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.size());
    EXPECT_EQ(layout::siphash13(c.message), c.expected);
  }
}

TEST(SipHash13, StreamingEqualsOneShotForEverySplit) {
  const auto message = counting(40);
  const std::uint64_t whole = layout::siphash13(message, 7, 9);
  // Cuts the message into three writes at a and b. Pieces may be empty, as when a is 0 or b equals
  // a, and the cuts fall at every position inside a word, so bytes held back between writes are
  // exercised.
  for (std::size_t a = 0; a <= message.size(); ++a) {
    for (std::size_t b = a; b <= message.size(); b += 3) {
      layout::SipHash13 h(7, 9);
      h.write(message.data(), a);
      h.write(message.data() + a, b - a);
      h.write(message.data() + b, message.size() - b);
      ASSERT_EQ(h.finish(), whole) << a << " " << b;
    }
  }
  // Integers are hashed as their little-endian bytes: 0x0100 gives 00 01, 0x05040302 gives 02 03
  // 04 05, and so on up to 0e, which together are counting(15). The 64-bit value starts at byte 7
  // and so straddles two words.
  layout::SipHash13 fields;
  fields.write_u16(0x0100);
  fields.write_u32(0x05040302);
  fields.write_u8(6);
  fields.write_u64(0x0e0d0c0b0a090807ull);
  EXPECT_EQ(fields.finish(), layout::siphash13(counting(15)));
}

// Every list that the edits below index has an entry here, and images[0] is the picture and
// images[1] the barcode. Keep these positions when adding content, or the edits will touch
// something else.
layout::Page sample_page() {
  layout::Page page;
  layout::GlyphRun run;
  run.family = "Times New Roman";
  run.size = 12;
  run.baseline = 50;
  run.glyphs = {{0, 10, 6, 68}, {1, 16, 6, 69}};
  page.runs.push_back(run);
  page.rules.push_back({10, 52, 22, 52, 0.6f, 0});
  page.borders.push_back({5, 5, 20, 20, 1, 0, layout::BorderBox::kAll});
  layout::ImageBox image;
  image.data = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB";
  image.x = 30;
  image.w = image.h = 20;
  image.offset = 2;
  page.images.push_back(image);
  layout::ImageBox barcode;
  barcode.barcode = "ABC";
  page.images.push_back(barcode);
  page.shading.push_back({0, 0, 100, 20, 0xEEEEEE});
  page.overlays.push_back({0, 0, 4, 4, 0});
  page.caret_stops.push_back({10, 10, 40, 14, 50, 0});
  page.line_marks.push_back({50, 10});
  page.cells.push_back({0, 100, 0, 20, 0});
  page.table_guides.push_back({std::vector<float>{0, 100}, {{0, 0, 20}}, 0, 0, 20});
  page.background = layout::PageBackground{
      {layout::BgSource::Shared{std::make_shared<const layout::SharedBytes>("QUJD")}}, 0, 0, 595, 842};
  return page;
}

// The smallest step a float can take, so a hash of rounded positions would miss it.
float next_up(float v) { return std::nextafter(v, INFINITY); }

TEST(PageHash, ChangesWithEverythingDrawn) {
  const layout::Page base = sample_page();
  const std::uint64_t h = base.hash();
  // The two pages hold their background bytes in separate allocations, so equal hashes show that
  // contents count and addresses do not.
  EXPECT_EQ(sample_page().hash(), h);
  const std::vector<std::pair<const char*, std::function<void(layout::Page&)>>> edits = {
      {"glyph x by one bit", [](layout::Page& p) { p.runs[0].glyphs[1].x = next_up(p.runs[0].glyphs[1].x); }},
      {"glyph id", [](layout::Page& p) { p.runs[0].glyphs[0].glyph = 70; }},
      {"run family", [](layout::Page& p) { p.runs[0].family = "Arial"; }},
      {"run bold", [](layout::Page& p) { p.runs[0].bold = true; }},
      {"run highlight", [](layout::Page& p) { p.runs[0].highlight = 0xFFFF00; }},
      {"glyph moved to a new run",
       [](layout::Page& p) {
         // Both runs keep the same style and the same glyphs at the same places, one in each; only
         // the grouping differs, and the hash must still see it.
         layout::GlyphRun second = p.runs[0];
         second.glyphs.erase(second.glyphs.begin());
         p.runs[0].glyphs.pop_back();
         p.runs.push_back(second);
       }},
      {"rule width", [](layout::Page& p) { p.rules[0].width = 1; }},
      {"border sides", [](layout::Page& p) { p.borders[0].sides = layout::BorderBox::kTop; }},
      {"image moved", [](layout::Page& p) { p.images[0].y = 1; }},
      {"barcode text", [](layout::Page& p) { p.images[1].barcode = "ABD"; }},
      {"barcode dropped", [](layout::Page& p) { p.images[1].barcode.reset(); }},
      {"shading colour", [](layout::Page& p) { p.shading[0].color = 0xDDDDDD; }},
      {"overlay moved", [](layout::Page& p) { p.overlays[0].x = 1; }},
      {"shading become an overlay (same fills, other lists)",
       [](layout::Page& p) {
         // The two fills keep their order, shading first, so hashing the fills one after another
         // without marking where each list ends would give the same value.
         p.overlays.insert(p.overlays.begin(), p.shading[0]);
         p.shading.clear();
       }},
      {"background area", [](layout::Page& p) { p.background->w = 500; }},
      {"background dropped", [](layout::Page& p) { p.background.reset(); }},
      {"background built in",
       [](layout::Page& p) { p.background->source.value = layout::BgSource::Inline{"resources/modules/1/1.png"}; }},
  };
  for (const auto& [name, edit] : edits) {
    layout::Page page = sample_page();
    edit(page);
    EXPECT_NE(page.hash(), h) << name;
  }
}

TEST(PageHash, IgnoresCaretData) {
  const std::uint64_t h = sample_page().hash();
  // Entries are changed, added and removed, so neither the contents nor the lengths of the caret
  // lists may enter the hash.
  const std::vector<std::pair<const char*, std::function<void(layout::Page&)>>> edits = {
      {"glyph offset", [](layout::Page& p) { p.runs[0].glyphs[0].offset = layout::kNoOffset; }},
      {"image offset", [](layout::Page& p) { p.images[0].offset = 9; }},
      {"image descent", [](layout::Page& p) { p.images[0].descent = 4; }},
      {"caret stops", [](layout::Page& p) { p.caret_stops.clear(); }},
      {"line marks", [](layout::Page& p) { p.line_marks[0].x = 3; }},
      {"cells", [](layout::Page& p) { p.cells.push_back({}); }},
      {"table guides", [](layout::Page& p) { p.table_guides.clear(); }},
  };
  for (const auto& [name, edit] : edits) {
    layout::Page page = sample_page();
    edit(page);
    EXPECT_EQ(page.hash(), h) << name;
  }
}

TEST(PageHash, PictureReplacedByOneOfEqualLengthChangesTheHash) {
  layout::Page page = sample_page();
  const std::uint64_t before = page.hash();
  std::string data = page.images[0].data.bytes();
  // Picks a last character that differs from the present one, whatever it is; here "B" becomes
  // "C". The length stays the same, so hashing only the length would miss the change.
  data.back() = data.back() == 'B' ? 'C' : 'B';
  page.images[0].data = data;
  EXPECT_NE(page.hash(), before);

  layout::Page other = sample_page();
  other.background->source.value = layout::BgSource::Shared{std::make_shared<const layout::SharedBytes>("QUJE")};
  EXPECT_NE(other.hash(), before);
}

layout::Pager pager_with_band(float top, float bottom) {
  layout::Pager p;
  // The early band equals the main one, so the page number makes no difference until a test sets
  // the early values and start pages.
  p.top = p.early_top = top;
  p.bottom = p.early_bottom = bottom;
  p.y = top;
  return p;
}

TEST(Pager, EnsureStartsANewPageOnlyWhenThePageHoldsSomething) {
  layout::Pager p = pager_with_band(50, 750);
  p.ensure(900);  // taller than the band, on an empty page: overflows
  EXPECT_TRUE(p.pages.empty());
  EXPECT_EQ(p.y, 50);

  p.y = 700;
  p.ensure(50);  // fits exactly
  EXPECT_TRUE(p.pages.empty());
  // From y = 700, 50 ends exactly at the bottom, 750, and stays; 50.5 ends at 750.5 and moves to a
  // new page.
  p.ensure(50.5f);
  ASSERT_EQ(p.pages.size(), 1u);
  EXPECT_EQ(p.y, 50);

  p.y = 50.005f;  // within the slack of the band top: still empty
  p.ensure(900);
  EXPECT_EQ(p.pages.size(), 1u);
}

TEST(Pager, BreakNowOnAnEmptyPageDoesNothing) {
  layout::Pager p = pager_with_band(50, 750);
  p.break_now();
  EXPECT_TRUE(p.pages.empty());
  p.y = 80;
  p.page.line_marks.push_back({70, 10});
  p.break_now();
  // The first call left y at the top of a fresh page, so the second must not add an empty one.
  p.break_now();
  ASSERT_EQ(p.pages.size(), 1u);
  EXPECT_EQ(p.pages[0].line_marks.size(), 1u);
  EXPECT_TRUE(p.page.line_marks.empty());
  EXPECT_EQ(p.y, 50);
}

TEST(Pager, PagesBeforeTheHeaderStartUseTheEarlyBand) {
  layout::Pager p = pager_with_band(80, 700);
  p.early_top = 40;
  p.header_start = 3;
  p.early_bottom = 800;
  p.footer_start = 2;
  // The helper put y at the main top, 80, but page 1 starts in the early band at 40.
  p.y = p.early_top;
  std::vector<std::pair<float, float>> bands;
  for (int page = 0; page < 3; ++page) {
    // Page 1 is before both starts and uses 40 to 800. Page 2 has reached the footer start, so
    // only its bottom changes, to 700. Page 3 has reached the header start too and uses 80 to 700.
    bands.push_back({p.top_of(p.page_number()), p.bottom_of(p.page_number())});
    EXPECT_EQ(p.y, bands.back().first);
    // Without some content the page would count as empty and break_now() would do nothing.
    p.y += 10;
    p.break_now();
  }
  EXPECT_EQ(bands, (std::vector<std::pair<float, float>>{{40, 800}, {40, 700}, {80, 700}}));
}

}  // namespace
