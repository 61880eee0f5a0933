// The tab grid and its extension (also from stops far below zero), links
// set, removed and typed, the click on a list marker, the family of the
// selection and the paragraph for text no element reaches.
#include <gtest/gtest.h>

#include <limits>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using udf_model::CharStyle;
using udf_model::TabStop;

// The stops go straight into the model before an Editor exists, so they leave no undo entry.
// `text` has to bring its own final newline.
udf_model::Document one_paragraph(std::u32string_view text, std::vector<float> stops = {}) {
  udf_model::Document doc = bare();
  Text t(doc);
  Element para = t.para({text});
  for (const float at : stops) {
    TabStop stop;
    stop.position = at;
    std::get<Paragraph>(para.node).tab_stops.push_back(stop);
  }
  doc.elements.push_back(std::move(para));
  return doc;
}

std::vector<float> positions(const Editor& ed) {
  std::vector<float> out;
  for (const auto& stop : std::get<Paragraph>(ed.doc.elements[0].node).tab_stops) out.push_back(stop.position);
  return out;
}

// Takes in `last` when the steps meet it: 36, 36, 540 gives 15 values. The tests pass small whole
// steps, which add up exactly in float, so the vectors can be compared with ==. A step of 0 would
// never end.
std::vector<float> from_to(float first, float step, float last) {
  std::vector<float> out;
  for (float at = first; at <= last; at += step) out.push_back(at);
  return out;
}

TEST(TabGrid, WordGridOnlyOnAParagraphWithoutStops) {
  Editor ed(one_paragraph(U"a\n"));
  EXPECT_TRUE(ed.apply_word_tab_grid());
  EXPECT_EQ(positions(ed), from_to(36.0f, 36.0f, 540.0f));
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_TRUE(ed.dirty);
  // The first call left stops behind, so the second refuses and adds no undo entry.
  EXPECT_FALSE(ed.apply_word_tab_grid());
  EXPECT_EQ(ed.undo_count(), 1u);
  ed.undo();
  EXPECT_TRUE(positions(ed).empty());
}

TEST(TabGrid, Extension) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> from_zero_by_six{-1e20f};
  for (float at : from_to(0.0f, 6.0f, 540.0f)) from_zero_by_six.push_back(at);
  // New stops are multiples of the step, not steps counted from the last stop, and go up to 540:
  // after 100, a step of 36 goes on at 108 and a step of 50 ends at 500. A stop already at 540, a
  // paragraph without stops and the steps 5.9, infinity and NaN change nothing.
  const struct {
    std::vector<float> stops;
    float step;
    bool changed;
    std::vector<float> after;
  } cases[] = {
      {{100.0f}, 36.0f, true, [] {
         std::vector<float> v{100.0f};
         for (float at : from_to(108.0f, 36.0f, 540.0f)) v.push_back(at);
         return v;
       }()},
      {{100.0f}, 50.0f, true, {100.0f, 150.0f, 200.0f, 250.0f, 300.0f, 350.0f, 400.0f, 450.0f, 500.0f}},
      {{20.0f, 540.0f}, 36.0f, false, {20.0f, 540.0f}},
      {{100.0f}, 5.9f, false, {100.0f}},
      {{100.0f}, inf, false, {100.0f}},
      {{100.0f}, nan, false, {100.0f}},
      {{}, 36.0f, false, {}},
      // Far below zero: the grid starts at 0, so at most 91 stops come.
      {{-1e20f}, 6.0f, true, from_zero_by_six},
      {{-36.0f}, 36.0f, true, [] {
         std::vector<float> v{-36.0f};
         for (float at : from_to(0.0f, 36.0f, 540.0f)) v.push_back(at);
         return v;
       }()},
  };
  for (const auto& c : cases) {
    Editor ed(one_paragraph(U"a\n", c.stops));
    EXPECT_EQ(ed.extend_tab_grid(c.step), c.changed) << c.step;
    EXPECT_EQ(positions(ed), c.after) << c.step;
    EXPECT_EQ(ed.undo_count(), c.changed ? 1u : 0u);
    EXPECT_EQ(ed.dirty, c.changed);
  }
}

TEST(Hyperlinks, SetAndRemoveOnTheSelection) {
  Editor ed(one_paragraph(U"bağlantı metni\n"));
  EXPECT_EQ(ed.url_at(2), "");
  ed.set_caret(3);
  ed.apply_hyperlink(U"https://ornek.tr");
  EXPECT_EQ(ed.undo_count(), 0u);
  // The ends come in reverse; selection_bounds gives them back in order. The link covers 0 up to
  // but not including 9, so the space at 8 has it and the m at 9 does not.
  ed.set_selection(9, 0);
  ed.apply_hyperlink(U"  https://ornek.tr\t");
  EXPECT_EQ(ed.url_at(0), "https://ornek.tr");
  EXPECT_EQ(ed.url_at(8), "https://ornek.tr");
  EXPECT_EQ(ed.url_at(9), "");
  EXPECT_EQ(ed.selection_bounds(), (std::pair<Offset, Offset>{0, 9}));
  EXPECT_EQ(editor_core::testing::check_invariants(ed), "");
  ed.set_selection(2, 4);
  // An address that is blank after trimming removes the link from the selection alone: 2 loses it,
  // 1 and 4 keep it.
  ed.apply_hyperlink(U"  ");
  EXPECT_EQ(ed.url_at(1), "https://ornek.tr");
  EXPECT_EQ(ed.url_at(2), "");
  EXPECT_EQ(ed.url_at(4), "https://ornek.tr");
  EXPECT_EQ(ed.undo_count(), 2u);
  ed.undo();
  EXPECT_EQ(ed.url_at(2), "https://ornek.tr");
}

TEST(Hyperlinks, TypedAddresses) {
  // `end` is exclusive: in the first row the address starts at 4, after "bak ", and has 16
  // characters, so it ends at 20. The rows without a link have a prefix in capitals or no blank or
  // newline after the address.
  const struct {
    std::u32string_view typed;
    std::string url;  // empty: no link
    Offset start, end;
  } cases[] = {
      {U"bak www.ornek.gov.tr ", "http://www.ornek.gov.tr", 4, 20},
      {U"https:// ", "https://", 0, 8},
      {U"x\u00A0http://a.tr\n", "http://a.tr", 2, 13},
      {U"WWW.ornek.tr ", "", 0, 0},
      {U"Https://a.tr ", "", 0, 0},
      {U"www.ornek.tr", "", 0, 0},
  };
  for (const auto& c : cases) {
    Editor ed(one_paragraph(U"\n"));
    ed.set_caret(0);
    ed.insert(c.typed);
    // Typing can leave undo entries of its own, so the count is taken after it; the link then has
    // to add exactly one.
    const std::size_t entries = ed.undo_count();
    EXPECT_EQ(ed.autolink_at_caret(), !c.url.empty());
    EXPECT_EQ(ed.undo_count(), entries + (c.url.empty() ? 0 : 1));
    if (c.url.empty()) continue;
    EXPECT_EQ(ed.url_at(c.start), c.url);
    EXPECT_EQ(ed.url_at(c.end - 1), c.url);
    EXPECT_EQ(ed.url_at(c.end), "");
    if (c.start > 0) {
      EXPECT_EQ(ed.url_at(c.start - 1), "");
    }
  }
  // A caret at 1 never links.
  Editor ed(one_paragraph(U" w\n"));
  ed.set_caret(1);
  EXPECT_FALSE(ed.autolink_at_caret());
}

TEST(CaretHelpers, ClickOnAListMarker) {
  Editor ed(one_paragraph(U"1.\tmadde\n"));
  ed.typing_style = CharStyle{};
  // The marker "1." with its TAB fills 0 to 3. A click inside it selects the whole marker, with
  // the caret at its start, and drops the pending typing style; a click at 3 only sets the caret
  // and returns false.
  EXPECT_TRUE(ed.click_caret(1));
  EXPECT_EQ(ed.caret, 0u);
  EXPECT_EQ(ed.anchor, 3u);
  EXPECT_FALSE(ed.typing_style);
  EXPECT_FALSE(ed.click_caret(3));
  EXPECT_EQ(ed.caret, 3u);
  EXPECT_EQ(ed.anchor, 3u);
}

TEST(CaretHelpers, SelectionFamily) {
  CharStyle arial;
  arial.family = "Arial";
  udf_model::Document doc = bare();
  doc.text = U"abcd\n";
  doc.elements.push_back(paragraph_of({run_at(0, 2, arial), run_at(2, 3)}));
  Editor ed(std::move(doc));
  EXPECT_EQ(ed.text_len(), 5u);
  // The selection spans the Arial run and the one built without a style, so no single family can
  // be given.
  ed.set_selection(0, 4);
  EXPECT_EQ(ed.selection_family(), std::nullopt);
  ed.set_selection(0, 2);
  EXPECT_EQ(ed.selection_family(), "Arial");
  ed.set_caret(4);
  EXPECT_EQ(ed.selection_family(), "Times New Roman");
}

TEST(CaretHelpers, TextNoElementReachesGetsAParagraph) {
  // The body paragraph reaches 2; the last newline is no element's.
  {
    udf_model::Document doc = bare();
    doc.text = U"ab\n\n";
    doc.elements.push_back(paragraph_of({run_at(0, 3)}));
    Editor ed(std::move(doc));
    ed.set_selection(4, 4);
    // The fields are set directly as well, so the caret stands past the last newline whatever
    // set_selection makes of 4.
    ed.caret = ed.anchor = 4;
    ed.clamp_caret_before_final_newline();
    EXPECT_EQ(ed.doc.elements.size(), 2u);
    EXPECT_EQ(ed.caret, 3u);
    EXPECT_EQ(ed.anchor, 3u);
    EXPECT_EQ(editor_core::testing::check_invariants(ed), "");
  }
  // With a footer the paragraph goes before it, not into its flow.
  {
    udf_model::Document doc = bare();
    doc.text = U"ab\nf\n\n";
    doc.elements.push_back(paragraph_of({run_at(0, 3)}));
    doc.elements.push_back(container("footer", {paragraph_of({run_at(3, 2)})}));
    Editor ed(std::move(doc));
    ed.clamp_caret_before_final_newline();
    ASSERT_EQ(ed.doc.elements.size(), 3u);
    EXPECT_TRUE(ed.doc.elements[1].paragraph());
    EXPECT_TRUE(ed.doc.elements[2].is_container("footer"));
    // The new paragraph brings its own newline, put in at 3 before the footer's f; the loose one
    // at the end stays.
    EXPECT_EQ(ed.doc.text, U"ab\n\nf\n\n");
  }
}

}  // namespace
