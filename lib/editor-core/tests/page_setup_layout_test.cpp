// What the editor's page-number settings, pictures and styles look like once
// laid out: the layout is the independent judge of the attributes written.
#include <gtest/gtest.h>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/media.h"
#include "editor_core/named_styles.h"
#include "editor_core/page_setup.h"
#include "layout/document.h"
#include "test_fonts.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;

// "a\n", page break, "b\n", page break, "c\n" (three pages), or "a\n" alone.
udf_model::Document pages(bool three) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"a\n"})};
  if (three) {
    doc.elements.push_back(t.page_break());
    doc.elements.push_back(t.para({U"b\n"}));
    doc.elements.push_back(t.page_break());
    doc.elements.push_back(t.para({U"c\n"}));
  }
  return doc;
}

layout::LayoutResult lay(const Editor& ed) {
  return layout::layout_document_with(ed.doc, layout_test::debian_resolver(), layout::LayoutOptions{});
}

// Per page: the page number's glyph count (0 for none) and its first x.
std::vector<std::pair<std::size_t, float>> numbers(const layout::LayoutResult& r) {
  std::vector<std::pair<std::size_t, float>> out;
  for (const layout::Page& p : r.pages) {
    std::pair<std::size_t, float> n{0, 0.0f};
    for (const auto& run : p.runs)
      if (!run.glyphs.empty() && run.glyphs[0].offset == layout::kNoOffset) n = {run.glyphs.size(), run.glyphs[0].x};
    out.push_back(n);
  }
  return out;
}

TEST(PageSetupLaidOut, PageNumbersFollowTheSettings) {
  // Positions: left, centre, right, on every page, with "1/3" and the like.
  std::vector<float> xs;
  for (std::uint8_t position : {0, 1, 2}) {
    Editor ed(pages(true));
    PageNumberConfig c;
    c.position = position;
    c.show_total = true;
    set_page_number(ed, c);
    const auto n = numbers(lay(ed));
    ASSERT_EQ(n.size(), 3u);
    for (const auto& [glyphs, x] : n) EXPECT_EQ(glyphs, 3u);  // "1/3"
    xs.push_back(n[0].second);
  }
  EXPECT_LT(xs[0], xs[1]);
  EXPECT_LT(xs[1], xs[2]);

  Editor first(pages(true));
  PageNumberConfig c;
  c.hide_first = true;
  set_page_number(first, c);
  const auto n = numbers(lay(first));
  EXPECT_EQ(n[0].first, 0u);
  EXPECT_EQ(n[1].first, 1u);  // "2", no total

  Editor single(pages(false));
  c = {};
  c.hide_single = true;
  set_page_number(single, c);
  EXPECT_EQ(numbers(lay(single))[0].first, 0u);

  Editor toggled(pages(true));
  toggle_page_number(toggled);
  EXPECT_EQ(numbers(lay(toggled))[2].first, 3u);  // the default shows the total
  toggle_page_number(toggled);
  EXPECT_EQ(numbers(lay(toggled))[2].first, 0u);
}

TEST(PageSetupLaidOut, PictureWidthsAndStyles) {
  Editor ed(pages(false));
  ed.set_caret(1);
  insert_image_max(ed, "iVBORw0KGgo=", 2000.0f, 1000.0f, 0.0f);
  const auto r = lay(ed);
  ASSERT_EQ(r.pages[0].images.size(), 1u);
  EXPECT_NEAR(r.pages[0].images[0].w, r.page_width - r.margin_left - r.margin_right, 0.1f);

  // A 120-point picture beside its text cell: columns of 126 and 384 points.
  Editor alone(bare());
  insert_image_exact(alone, "iVBORw0KGgo=", 120.0f, 60.0f);
  wrap_image_in_table(alone, 0, true);
  const auto w = lay(alone);
  ASSERT_EQ(w.pages[0].table_guides.size(), 1u);
  const std::vector<float>& x = *w.pages[0].table_guides[0].x;
  ASSERT_EQ(x.size(), 3u);
  EXPECT_NEAR(x[1] - x[0], 126.0f, 0.5f);
  EXPECT_NEAR(x[2] - x[1], 384.0f, 0.5f);

  Editor styled(pages(false));
  add_style(styled, "Büyük", std::nullopt, {{"size", "20"}, {"family", "Arial"}});
  styled.set_caret(0);
  apply_paragraph_resolver(styled, "Büyük");
  const auto s = lay(styled);
  ASSERT_FALSE(s.pages[0].runs.empty());
  EXPECT_EQ(s.pages[0].runs[0].size, 20.0f);
  EXPECT_EQ(s.pages[0].runs[0].family, "Arial");
}

}  // namespace
