// Pictures and barcodes: where the object and its placeholder go, the sizes
// written, resizing and the border, and one undo entry for each change.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/media.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_io/write.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;
using editor_core::testing::ShadowHistory;

const udf_model::Inline::Element* object_in(const Element& e) {
  for (const auto& in : e.paragraph()->inlines)
    if (in.element() != nullptr) return in.element();
  return nullptr;
}

// Runs every insertion case through the same checks: the text, the caret,
// the checker, one undo entry that restores the saved bytes.
struct Fixture {
  const char* what;
  udf_model::Document (*doc)();
  Offset caret;
  std::u32string text;       // after the insertion
  Offset caret_after;
  std::size_t elements;      // top-level elements after
};

udf_model::Document word() {  // "abcd\n" "ef\n"
  udf_model::Document doc = bare();
  Text t(doc);
  udf_model::CharStyle bold;
  bold.bold = true;
  Element a = t.para({U"abcd\n"});
  a.paragraph()->inlines[0].run()->style = bold;
  doc.elements = {a, t.para({U"ef\n"})};
  return doc;
}

udf_model::Document empty_last() {  // "ab\n", then an empty paragraph at the end
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"ab\n"}), Element{Paragraph{}}};
  return doc;
}

udf_model::Document before_table() {  // "ab\n", an empty paragraph "\n", a table "c\n", "d\n"
  udf_model::Document doc = bare();
  Text t(doc);
  Element a = t.para({U"ab\n"});
  Element e = t.empty();
  Element table = table_of({{{t.para({U"c\n"})}}});
  doc.elements = {a, e, table, t.para({U"d\n"})};
  return doc;
}

TEST(Media, InsertPlacesTheObjectAndItsPlaceholder) {
  const std::vector<Fixture> cases = {
      {"mid-word", word, 2, U"ab\u00B8cd\nef\n", 3, 2},
      {"paragraph start", word, 5, U"abcd\n\u00B8ef\n", 6, 2},
      {"paragraph end", word, 4, U"abcd\u00B8\nef\n", 5, 2},
      {"empty last paragraph", empty_last, 3, U"ab\n\u00B8\n\n", 4, 3},
      {"empty paragraph before a table", before_table, 3, U"ab\n\u00B8\n\nc\nd\n", 4, 5},
  };
  for (const auto& c : cases) {
    Editor ed(c.doc());
    ShadowHistory shadow(ed);
    ed.set_caret(c.caret);
    const std::string before = udf_io::write::write_content_xml(ed.doc);
    insert_barcode(ed, "X1");
    EXPECT_EQ(ed.doc.text, c.text) << c.what;
    EXPECT_EQ(ed.caret, c.caret_after) << c.what;
    EXPECT_EQ(ed.anchor, c.caret_after) << c.what;
    EXPECT_EQ(ed.doc.elements.size(), c.elements) << c.what;
    EXPECT_EQ(check_invariants(ed), "") << c.what;
    EXPECT_EQ(ed.undo_count(), 1u) << c.what;
    ed.undo();
    EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before) << c.what;
    EXPECT_EQ(shadow.error(), "") << c.what;
  }
}

// A footer without any paragraph takes the object at its end; a missing
// header takes nothing and no undo entry.
TEST(Media, RegionWithoutAParagraph) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"ab\n"}), container("footer")};
  Editor ed(std::move(doc));
  ShadowHistory shadow(ed);
  const std::string before = udf_io::write::write_content_xml(ed.doc);
  ed.region = Editor::kRegionHeader;
  insert_barcode(ed, "X");
  EXPECT_FALSE(ed.can_undo());
  ed.region = Editor::kRegionFooter;
  insert_barcode(ed, "X");
  EXPECT_EQ(ed.doc.text, U"ab\n\u00B8\n");
  ASSERT_EQ(ed.doc.elements.size(), 2u);
  ASSERT_EQ(ed.doc.elements[1].container()->children.size(), 1u);
  EXPECT_NE(object_in(ed.doc.elements[1].container()->children[0]), nullptr);
  EXPECT_EQ(ed.caret, 4u);
  EXPECT_EQ(check_invariants(ed), "");
  ed.undo();
  EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before);
  EXPECT_EQ(shadow.error(), "");
}

TEST(Media, MidWordKeepsBothHalvesStyled) {
  Editor ed(word());
  ed.set_caret(2);
  insert_barcode(ed, "X1");
  const auto& inlines = ed.doc.elements[0].paragraph()->inlines;
  ASSERT_EQ(inlines.size(), 3u);
  EXPECT_TRUE(inlines[0].run()->style.bold);
  EXPECT_EQ(inlines[0].end(), 2u);
  EXPECT_EQ(inlines[1].element()->name, "barcode");
  EXPECT_EQ(inlines[1].element()->attrs.at("barcodeData"), "X1");
  EXPECT_TRUE(inlines[2].run()->style.bold);
  EXPECT_EQ(inlines[2].start(), 3u);
  EXPECT_EQ(inlines[2].end(), 6u);
}

TEST(Media, PictureSizes) {
  struct Case {
    float width, height, limit;
    const char* w;  // none: no attribute
    const char* h;
  };
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases = {
      {800.0f, 400.0f, 0.0f, "510.2", "255.1"},  // A4 portrait, 42.52 margins: 510.24 wide
      {800.0f, 400.0f, 200.0f, "200.0", "100.0"},
      {800.0f, 400.0f, 8.0f, "510.2", "255.1"},  // a limit of 8 or less is no limit
      {100.0f, 50.25f, 0.0f, "100.0", "50.2"},   // ties to even from the float's exact value
      {-5.0f, 10.0f, 0.0f, "-5.0", "10.0"},      // not positive: as given
      {kInf, 10.0f, 0.0f, "510.2", "0.0"},
      {std::nanf(""), 10.0f, 0.0f, nullptr, "10.0"},
  };
  for (const auto& c : cases) {
    Editor ed(word());
    insert_image_max(ed, "data", c.width, c.height, c.limit);
    const auto* image = object_in(ed.doc.elements[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->attrs.at("imageData"), "data");
    if (c.w == nullptr)
      EXPECT_FALSE(image->attrs.contains("width")) << c.width;
    else
      EXPECT_EQ(image->attrs.at("width"), c.w) << c.width;
    EXPECT_EQ(image->attrs.at("height"), c.h) << c.width;
  }
  EXPECT_NEAR(page_content_width(udf_model::PageFormat{}), 510.24, 1e-4);
}

TEST(Media, ResizeAndBorder) {
  Editor ed(word());
  ed.set_caret(2);
  insert_image_exact(ed, "d", 50.0f, 40.0f);
  ShadowHistory shadow(ed);
  const std::string before = udf_io::write::write_content_xml(ed.doc);
  auto image = [&] { return ed.doc.elements[0].paragraph()->inlines[1].element()->attrs; };

  resize_image(ed, 2, 3.0f, std::nanf(""));
  EXPECT_EQ(image().at("width"), "8.0");
  EXPECT_EQ(image().at("height"), "8.0");
  resize_image(ed, 2, 120.04f, 33.35f);
  EXPECT_EQ(image().at("width"), "120.0");
  toggle_image_border(ed, 2);
  EXPECT_EQ(image().at("imageBorder"), "true");
  toggle_image_border(ed, 2);
  EXPECT_FALSE(image().contains("imageBorder"));
  // No picture at the offset: an entry all the same, nothing changed.
  resize_image(ed, 0, 30.0f, 30.0f);
  EXPECT_EQ(image().at("width"), "120.0");
  EXPECT_EQ(ed.undo_count(), 6u);
  EXPECT_EQ(check_invariants(ed), "");
  for (int i = 0; i < 5; ++i) ed.undo();
  EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before);
  EXPECT_EQ(shadow.error(), "");
}

enum class Follows { kText, kNothing, kTable };

// "ab\n", a picture paragraph "¸\n" of the given width, then a paragraph
// "cd\n", nothing, or a table whose one cell holds "cd\n".
udf_model::Document picture(const char* width, Follows follows) {
  udf_model::Document doc = bare();
  Text t(doc);
  Element a = t.para({U"ab\n"});
  doc.text += U"\u00B8\n";
  udf_model::AttrMap attrs{{"imageData", "d"}};
  if (width != nullptr) attrs.emplace("width", width);
  Element pic = paragraph_of(media_inlines("image", 3, attrs));
  doc.elements = {a, pic};
  if (follows == Follows::kText) doc.elements.push_back(t.para({U"cd\n"}));
  if (follows == Follows::kTable) doc.elements.push_back(table_of({{{t.para({U"cd\n"})}}}));
  return doc;
}

TEST(Media, WrapPictureBesideATextCell) {
  struct Case {
    const char* width;
    bool first;
    Follows follows;
    const char* spans;
    std::u32string text;
    Offset caret;
  };
  const std::vector<Case> cases = {
      {"120.0", true, Follows::kText, "126,384", U"ab\n\u00B8\n\ncd\n", 5},
      {"120.0", false, Follows::kText, "384,126", U"ab\n\n\u00B8\ncd\n", 3},
      {"nan", true, Follows::kText, "126,384", U"ab\n\u00B8\n\ncd\n", 5},  // unreadable: 120
      {nullptr, true, Follows::kText, "126,384", U"ab\n\u00B8\n\ncd\n", 5},
      {"10", true, Follows::kText, "30,480", U"ab\n\u00B8\n\ncd\n", 5},   // at least 24
      {"2000", true, Follows::kText, "2006,42", U"ab\n\u00B8\n\ncd\n", 5},
      {"120", true, Follows::kNothing, "126,384", U"ab\n\u00B8\n\n\n", 5},  // a paragraph kept after it
      // Before a table the two tables meet; each keeps its own text.
      {"120", true, Follows::kTable, "126,384", U"ab\n\u00B8\n\ncd\n", 5},
      {"120", false, Follows::kTable, "384,126", U"ab\n\n\u00B8\ncd\n", 3},
  };
  for (const auto& c : cases) {
    Editor ed(picture(c.width, c.follows));
    ShadowHistory shadow(ed);
    const std::string before = udf_io::write::write_content_xml(ed.doc);
    wrap_image_in_table(ed, 3, c.first);
    ASSERT_NE(ed.doc.elements[1].table(), nullptr) << c.spans;
    const auto& table = *ed.doc.elements[1].table();
    EXPECT_EQ(table.column_count, 2);
    EXPECT_EQ(table.attrs.at("columnSpans"), c.spans);
    EXPECT_EQ(table.attrs.at("border"), "borderNone");
    EXPECT_FALSE(table.attrs.contains("columnCount"));
    ASSERT_EQ(table.rows.size(), 1u);
    ASSERT_EQ(table.rows[0].cells.size(), 2u);
    EXPECT_NE(object_in(table.rows[0].cells[c.first ? 0 : 1].children[0]), nullptr);
    EXPECT_EQ(ed.doc.text, c.text) << c.spans;
    EXPECT_EQ(ed.caret, c.caret) << c.spans;
    EXPECT_EQ(ed.doc.elements.size(), 3u);
    EXPECT_EQ(ed.doc.elements[2].table() != nullptr, c.follows == Follows::kTable);
    EXPECT_EQ(ed.doc.elements[2].paragraph() != nullptr, c.follows != Follows::kTable);
    EXPECT_EQ(check_invariants(ed), "") << c.spans;
    EXPECT_EQ(ed.undo_count(), 1u);
    ed.undo();
    EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before);
    EXPECT_EQ(shadow.error(), "");
  }

  // A picture sharing its paragraph with text, or no picture there: nothing.
  Editor ed(word());
  ed.set_caret(2);
  insert_image_exact(ed, "d", 50.0f, 50.0f);
  const std::size_t entries = ed.undo_count();
  wrap_image_in_table(ed, 2, true);
  wrap_image_in_table(ed, 0, true);
  EXPECT_EQ(ed.undo_count(), entries);
  EXPECT_EQ(ed.doc.elements[0].paragraph() != nullptr, true);
}

}  // namespace
