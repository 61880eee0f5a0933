// Real documents through layout and the renderer: every UDF fixture and
// generated documents render, their strips put together give the whole page
// at several scales, a few reviewed pages are compared pixel for pixel, and
// after an edit the strips whose signatures stayed equal render unchanged.
//
// Rendered pages are written to render_output/ in the test's build folder
// for looking at. To make the reference pages anew after a deliberate
// change, run with TAVRIN_UPDATE_REFERENCES=1 and look at every page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "render_support.h"
#include "snapshot/page_render.h"
#include "snapshot/strip_signatures.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using snapshot::Canvas;
using snapshot::GlyphCache;

const snapshot::fontset::FontSet& fonts() { return render_test::debian_fonts(); }

Canvas whole_page(const layout::LayoutResult& layout, std::size_t index, float scale, GlyphCache& cache) {
  return snapshot::render_page_region(layout.pages[index], layout, fonts(), scale, cache, 0,
                                      static_cast<std::int32_t>(snapshot::page_rows(layout, scale)));
}

// Renders the page strip by strip, each strip with a glyph cache of its own,
// and compares every strip with the rows of the whole page.
void expect_strips_make_the_page(const layout::LayoutResult& layout, std::size_t index, float scale,
                                 const Canvas& whole, const std::string& what) {
  const std::int32_t rows = static_cast<std::int32_t>(snapshot::page_rows(layout, scale));
  const std::size_t stride = std::size_t{whole.width()} * 3;
  for (std::int32_t first = 0; first < rows; first += snapshot::kStripRows) {
    GlyphCache cache;
    const std::int32_t end = std::min<std::int32_t>(first + snapshot::kStripRows, rows);
    const Canvas strip = snapshot::render_page_region(layout.pages[index], layout, fonts(), scale, cache, first, end);
    ASSERT_EQ(strip.width(), whole.width());
    ASSERT_TRUE(std::equal(strip.pixels().begin(), strip.pixels().end(),
                           whole.pixels().begin() + static_cast<std::ptrdiff_t>(first * stride)))
        << what << " page " << index + 1 << " at " << scale << ": strip from row " << first << " differs";
  }
}

std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "udf")) {
    if (entry.path().extension() == ".udf") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FixturePages, EveryFixtureRendersAndItsStripsMakeTheWholePage) {
  const std::vector<std::string> names = fixture_names();
  ASSERT_GE(names.size(), 10u);
  for (const std::string& name : names) {
    const layout::LayoutResult layout = render_test::lay_out(render_test::udf_fixture(name));
    for (std::size_t i = 0; i < layout.pages.size(); ++i) {
      for (const float scale : {1.0f, 1.3333334f}) {
        GlyphCache cache;
        const Canvas whole = whole_page(layout, i, scale, cache);
        EXPECT_EQ(whole.width(), snapshot::page_columns(layout, scale));
        EXPECT_EQ(whole.height(), snapshot::page_rows(layout, scale));
        if (scale == 1.0f) {
          render_test::write_png(whole, render_test::output_dir() / "fixtures" /
                                            (name + "-" + std::to_string(i + 1) + ".png"));
        }
        expect_strips_make_the_page(layout, i, scale, whole, name);
      }
    }
  }
}

TEST(FixturePages, ReviewedPages) {
  struct Case {
    const char* fixture;
    std::size_t page;
    const char* reference;
  };
  const Case kCases[] = {
      {"run_attributes.udf", 0, "page_run_attributes.png"},
      {"tables.udf", 0, "page_tables.png"},
      {"header_footer_page_break.udf", 0, "page_header_footer.png"},
      {"inline_objects.udf", 0, "page_inline_objects.png"},
  };
  for (const Case& c : kCases) {
    const layout::LayoutResult layout = render_test::lay_out(render_test::udf_fixture(c.fixture));
    ASSERT_LT(c.page, layout.pages.size()) << c.fixture;
    GlyphCache cache;
    render_test::expect_reference(whole_page(layout, c.page, 1.0f, cache), c.reference);
  }
}

// Generated documents of a few pages with every feature on, laid out once
// per test process.
const layout::LayoutResult& generated(std::uint64_t seed) {
  static std::map<std::uint64_t, layout::LayoutResult> results;
  auto it = results.find(seed);
  if (it == results.end()) {
    it = results.emplace(seed, render_test::lay_out(udf_model::testing::generate_pages(3, seed))).first;
  }
  return it->second;
}

TEST(GeneratedPages, StripsMakeTheWholePageAtSeveralScales) {
  for (const std::uint64_t seed : {1u, 4u}) {
    const layout::LayoutResult& layout = generated(seed);
    ASSERT_GE(layout.pages.size(), 3u);
    for (std::size_t i = 0; i < layout.pages.size(); ++i) {
      for (const float scale : {0.5f, 1.3333334f, 4.1666665f}) {
        if (scale > 4 && i > 0) continue;  // print resolution: the first page only
        GlyphCache cache;
        const Canvas whole = whole_page(layout, i, scale, cache);
        if (scale == 1.3333334f) {
          render_test::write_png(whole, render_test::output_dir() / "generated" /
                                            ("seed" + std::to_string(seed) + "-" + std::to_string(i + 1) + ".png"));
        }
        expect_strips_make_the_page(layout, i, scale, whole, "seed " + std::to_string(seed));
      }
    }
  }
}

TEST(GeneratedPages, ReviewedFirstPages) {
  // Seed 1: lists, highlights, a picture, the registry number and the
  // verification footer; seed 4 adds a background picture over the page.
  GlyphCache cache;
  render_test::expect_reference(whole_page(generated(1), 0, 1.0f, cache), "page_generated.png");
  render_test::expect_reference(whole_page(generated(4), 0, 0.5f, cache), "page_generated_background.png");
}

// An edit through the whole road (document, layout, signatures, strips):
// every strip whose signature is unchanged has unchanged pixels, and the
// edit dirties some strips but not the whole page.
TEST(GeneratedPages, StripsWithUnchangedSignaturesRenderUnchanged) {
  udf_model::Document doc = udf_model::testing::generate_pages(2, 5);
  const layout::LayoutResult before = render_test::lay_out(doc);
  std::size_t at = 200;
  while (at < doc.text.size() && !(doc.text[at] >= U'a' && doc.text[at] <= U'y')) ++at;
  ASSERT_LT(at, doc.text.size());
  doc.text[at] = doc.text[at] + 1;
  const layout::LayoutResult after = render_test::lay_out(doc);

  for (const float scale : {1.0f, 1.3333334f}) {
    const auto old_signatures = snapshot::strip_signatures(before.pages[0], before, scale);
    const auto new_signatures = snapshot::strip_signatures(after.pages[0], after, scale);
    ASSERT_EQ(old_signatures.size(), new_signatures.size());
    GlyphCache old_cache, new_cache;
    const Canvas old_page = whole_page(before, 0, scale, old_cache);
    const Canvas new_page = whole_page(after, 0, scale, new_cache);
    const std::size_t stride = std::size_t{old_page.width()} * 3;
    std::size_t dirty = 0;
    for (std::size_t k = 0; k < old_signatures.size(); ++k) {
      const std::size_t first = k * snapshot::kStripRows;
      const std::size_t rows = std::min<std::size_t>(snapshot::kStripRows, old_page.height() - first);
      const bool same_pixels = std::equal(old_page.pixels().begin() + first * stride,
                                          old_page.pixels().begin() + (first + rows) * stride,
                                          new_page.pixels().begin() + first * stride);
      if (old_signatures[k] == new_signatures[k]) {
        EXPECT_TRUE(same_pixels) << "strip " << k << " at " << scale << " changed under an equal signature";
      } else {
        ++dirty;
      }
    }
    EXPECT_GE(dirty, 1u) << scale;
    EXPECT_LT(dirty, old_signatures.size() / 2) << scale;
  }
}

}  // namespace
