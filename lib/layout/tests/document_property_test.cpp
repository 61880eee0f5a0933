// Generated documents laid out whole, checked against what the document pass
// guarantees for any document:
//  1. Page count grows with content: a document that continues another (the
//     generator's documents with more text share the shorter one's elements)
//     never has fewer pages.
//  2. Every character the body draws appears exactly once and in document
//     order: reading the pages in order, their glyph offsets (and picture
//     offsets) are exactly the drawn characters (and pictures) of the body's
//     paragraphs and table cells, in order. Header and footer copies,
//     repeated header rows, list markers and page numbers carry no offsets
//     while the body is edited.
//  3. Nothing leaves its band except what cannot move: on every page, each
//     line is a header line, a footer line, or a body line inside the page's
//     body band. The pass lets a line or row overflow only when it is taller
//     than an empty band or follows a repeated header row on a fresh page;
//     the generator makes neither (its tallest line holds a 136 pt picture,
//     its rows stay far below a band), so here every body line fits.
//  4. The same document and options give the same result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "layout/document.h"
#include "layout/header_footer.h"
#include "layout/items.h"
#include "layout/style.h"
#include "test_fonts.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using udf_model::Element;

const layout::FontResolver& fonts() { return layout_test::debian_resolver(); }

udf_model::Document generated(std::uint64_t seed, std::size_t pages) {
  udf_model::testing::GeneratorOptions options;
  options.seed = seed;
  options.body_chars = pages * 3400;
  return udf_model::testing::generate_document(options);
}

struct Drawn {
  std::vector<layout::Offset> glyphs;
  std::vector<layout::Offset> images;
};

// What the body's paragraphs draw, by the items they measure to.
void add_paragraph(const udf_model::Paragraph& p, const udf_model::Document& doc, Drawn& out) {
  layout::StyleTable styles;
  const auto items = layout::build_items(p.inlines, doc.text, fonts(), styles, 0);
  for (const layout::Item& item : items.items) {
    if (item.kind == layout::ItemKind::Glyph) out.glyphs.push_back(item.offset);
    if (item.kind == layout::ItemKind::Object) out.images.push_back(item.offset);
  }
}

// Top-level paragraphs and the paragraphs of top-level table cells (nested
// tables are not drawn; the generator's rows all have content).
Drawn expected_drawn(const udf_model::Document& doc) {
  Drawn out;
  for (const Element& e : doc.elements) {
    if (const auto* p = e.paragraph()) add_paragraph(*p, doc, out);
    if (const auto* t = e.table()) {
      for (const auto& row : t->rows) {
        for (const auto& cell : row.cells) {
          for (const Element& child : cell.children) {
            if (const auto* p = child.paragraph()) add_paragraph(*p, doc, out);
          }
        }
      }
    }
  }
  return out;
}

Drawn actual_drawn(const layout::LayoutResult& r) {
  Drawn out;
  for (const layout::Page& page : r.pages) {
    for (const auto& run : page.runs) {
      for (const auto& g : run.glyphs) {
        if (g.offset != layout::kNoOffset) out.glyphs.push_back(g.offset);
      }
    }
    for (const auto& image : page.images) {
      if (image.offset != layout::kNoOffset) out.images.push_back(image.offset);
    }
  }
  return out;
}

// The line baselines a header or footer copy puts on each page that shows it.
std::vector<float> copied_baselines(const udf_model::Document& doc, const layout::LayoutResult& r,
                                    std::string_view name) {
  std::vector<Element> elements = doc.elements;
  if (doc.styles.size() >= 3) layout::resolve_elements(elements, doc.styles, doc.resolver);
  const auto block = layout::build_hf_block(elements, doc.text, fonts(), name, r.margin_left,
                                            r.page_width - r.margin_right, {});
  std::vector<float> out;
  if (!block) return out;
  const float top = name == "footer"
                        ? std::max(r.page_height - static_cast<float>(doc.page.footer_offset) - block->height,
                                   r.body_top + 1.0f)
                        : static_cast<float>(doc.page.header_offset);
  for (const auto& m : block->line_marks) out.push_back(m.baseline + top);
  return out;
}

void check_bands(const udf_model::Document& doc, const layout::LayoutResult& r) {
  const std::vector<float> header = copied_baselines(doc, r, "header");
  const std::vector<float> footer = copied_baselines(doc, r, "footer");
  const std::size_t header_start = layout::hf_start_page(doc.elements, "header");
  const std::size_t footer_start = layout::hf_start_page(doc.elements, "footer");
  for (std::size_t i = 0; i < r.pages.size(); ++i) {
    const std::size_t n = i + 1;
    const float top = n < header_start ? r.margin_top : r.body_top;
    const float bottom = n < footer_start ? r.page_height - r.margin_bottom : r.body_bottom;
    std::multiset<float> expected_hf;
    if (n >= header_start) expected_hf.insert(header.begin(), header.end());
    if (n >= footer_start) expected_hf.insert(footer.begin(), footer.end());
    for (const layout::LineMark& m : r.pages[i].line_marks) {
      if (const auto it = expected_hf.find(m.baseline); it != expected_hf.end()) {
        expected_hf.erase(it);
        continue;
      }
      EXPECT_GT(m.baseline, top) << "page " << n;
      EXPECT_LE(m.baseline, bottom) << "page " << n;
    }
    EXPECT_TRUE(expected_hf.empty()) << "page " << n << " lacks header or footer lines";
    for (const layout::ImageBox& image : r.pages[i].images) {
      if (image.offset == layout::kNoOffset) continue;
      EXPECT_GE(image.y, top - 0.01f) << "page " << n;
      EXPECT_LE(image.y + image.h, bottom + 0.5f) << "page " << n;
    }
  }
}

TEST(DocumentProperties, GeneratedDocuments) {
  for (const std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::size_t previous_pages = 0;
    for (const std::size_t pages : {2u, 8u, 30u}) {
      SCOPED_TRACE(pages);
      const udf_model::Document doc = generated(seed, pages);
      const layout::LayoutResult r = layout::layout_document_with(doc, fonts(), {});

      EXPECT_GE(r.pages.size(), previous_pages);
      previous_pages = r.pages.size();

      const Drawn expected = expected_drawn(doc);
      const Drawn actual = actual_drawn(r);
      EXPECT_TRUE(std::is_sorted(actual.glyphs.begin(), actual.glyphs.end()));
      EXPECT_TRUE(std::adjacent_find(actual.glyphs.begin(), actual.glyphs.end()) == actual.glyphs.end());
      EXPECT_EQ(actual.glyphs, expected.glyphs);
      EXPECT_EQ(actual.images, expected.images);

      check_bands(doc, r);
      if (pages == 8) {
        EXPECT_EQ(r, layout::layout_document_with(doc, fonts(), {}));
      }
    }
    // A document of 30 pages' text runs well past the 2-page one.
    EXPECT_GT(previous_pages, 20u);
  }
}

}  // namespace
