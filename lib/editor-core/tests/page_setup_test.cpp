// Page numbers in the footer's attributes, the page format and the
// background image: what each writes, what the dialog reads back, and the
// one undo entry each change makes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/page_setup.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_io/read.h"
#include "udf_io/write.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;
using editor_core::testing::ShadowHistory;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// "abc\n" "de\n", no header or footer.
udf_model::Document plain() {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({U"abc\n"}), t.para({U"de\n"})};
  return doc;
}

// "ab\n", then a footer "Fo\n" with the given attributes.
udf_model::Document footed(udf_model::AttrMap attrs) {
  udf_model::Document doc = bare();
  Text t(doc);
  Element footer = container("footer", {t.para({U"Fo\n"})});
  footer.container()->attrs = std::move(attrs);
  doc.elements = {t.para({U"ab\n"}), footer};
  return doc;
}

// Returns the attributes of the first footer. Without one it returns a static empty map, so the
// reference stays valid and a lookup with at() throws, failing the test.
const udf_model::AttrMap& footer_attrs(const Editor& ed) {
  for (const auto& e : ed.doc.elements)
    if (e.is_container("footer")) return e.container()->attrs;
  static const udf_model::AttrMap none;
  return none;
}

// Counts by prefix, each match adding one, and gives 0 when there is no footer.
std::size_t page_number_keys(const Editor& ed) {
  std::size_t n = 0;
  for (const auto& [k, v] : footer_attrs(ed)) n += k.starts_with("pageNumber-");
  return n;
}

// Toggling on returns true and, when the document has no footer, adds one at the end. Creating it
// and writing its attributes is one entry, so one undo removes the footer as well as the numbers.
TEST(PageNumbers, ToggleCreatesTheFooterAndUndoRemovesIt) {
  Editor ed(plain());
  ShadowHistory shadow(ed);
  const std::string before = udf_io::write::write_content_xml(ed.doc);
  EXPECT_EQ(page_number_config(ed), std::nullopt);

  EXPECT_TRUE(toggle_page_number(ed));
  ASSERT_TRUE(ed.doc.elements.back().is_container("footer"));
  EXPECT_EQ(page_number_keys(ed), 8u);
  EXPECT_EQ(footer_attrs(ed).at("pageNumber-spec"), "BSP32_2088");
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_TRUE(ed.dirty);
  EXPECT_EQ(check_invariants(ed), "");
  // The toggle's settings differ from a default-built config in two fields, the separator and the
  // shown total.
  PageNumberConfig expected;
  expected.separator = "/";
  expected.show_total = true;
  EXPECT_EQ(page_number_config(ed), expected);

  ed.undo();
  EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before);
  EXPECT_EQ(shadow.error(), "");
}

// Removal goes by the "pageNumber-" prefix, so pageNumber-odd goes too while "other" stays.
// Turning the numbers on again does not bring the old values back.
TEST(PageNumbers, ToggleOffDropsEveryPageNumberAttribute) {
  Editor ed(footed({{"pageNumber-spec", "BSP32_8"}, {"pageNumber-afterStr", "x"}, {"pageNumber-odd", "y"},
                    {"other", "z"}}));
  EXPECT_FALSE(toggle_page_number(ed));
  EXPECT_EQ(footer_attrs(ed), (udf_model::AttrMap{{"other", "z"}}));
  EXPECT_EQ(ed.doc.elements.size(), 2u);  // the footer and its paragraph stay
  EXPECT_TRUE(toggle_page_number(ed));
  EXPECT_FALSE(footer_attrs(ed).contains("pageNumber-afterStr"));  // from the defaults again
  EXPECT_EQ(ed.undo_count(), 2u);
}

TEST(PageNumbers, SetWritesTheSpecAndTheDialogReadsItBack) {
  struct Case {
    float size;
    const char* written;
  };
  // Sizes are rounded to whole numbers, 10.5 up to 11 and 11.49 down to 11, and limited to 6
  // through 72. Values that are not finite become 11 and are not clamped, so positive infinity
  // does not give 72.
  const std::vector<Case> sizes = {{3.2f, "6"}, {100.0f, "72"}, {10.5f, "11"}, {11.49f, "11"}, {-kInf, "11"},
                                   {kInf, "11"}, {std::nanf(""), "11"}};
  for (const auto& c : sizes) {
    Editor ed(plain());
    ShadowHistory shadow(ed);
    const std::string before = udf_io::write::write_content_xml(ed.doc);
    PageNumberConfig config;
    config.font_size = c.size;
    config.position = 2;
    config.show_total = true;
    config.hide_first = true;
    config.start_number = -7;
    config.fore_text = "Sayfa ";
    config.bold = true;
    set_page_number(ed, config);
    EXPECT_EQ(footer_attrs(ed).at("pageNumber-fontSize"), c.written) << c.size;
    // The number is a sum of bits: 64 for position 2, 2048 for the total and 4096 for hiding on
    // the first page, plus the 8 present in every spec these tests expect to be written: 8 + 64 +
    // 2048 + 4096 = 6216.
    EXPECT_EQ(footer_attrs(ed).at("pageNumber-spec"), "BSP32_6216");
    EXPECT_EQ(footer_attrs(ed).at("pageNumber-seperator"), "/");
    EXPECT_EQ(ed.undo_count(), 1u);
    // The call both creates the footer and writes to it, so this checks that no undo group is left
    // open afterwards.
    EXPECT_EQ(ed.group_depth(), 0u);
    auto back = page_number_config(ed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->position, 2);
    EXPECT_TRUE(back->show_total && back->hide_first && !back->hide_single && back->bold && !back->italic);
    EXPECT_EQ(back->start_number, -7);
    EXPECT_EQ(back->fore_text, "Sayfa ");
    ed.undo();
    EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before);
    EXPECT_EQ(shadow.error(), "");
  }

  // Position codes, the start number 1 written empty, and a face that came
  // with the document kept.
  Editor ed(footed({{"pageNumber-fontFace", "Arial"}}));
  PageNumberConfig config;
  config.position = 0;
  config.hide_single = true;
  config.separator = " of ";
  set_page_number(ed, config);
  // Position 0 contributes 16 and hiding on a single page 8192, so 8 + 16 + 8192 = 8216.
  EXPECT_EQ(footer_attrs(ed).at("pageNumber-spec"), "BSP32_8216");
  EXPECT_EQ(footer_attrs(ed).at("pageNumber-fontFace"), "Arial");
  EXPECT_EQ(footer_attrs(ed).at("pageNumber-pageStartNumStr"), "");
  EXPECT_EQ(footer_attrs(ed).at("pageNumber-seperator"), " of ");
  // A position outside 0 to 2 falls back to 1, whose bit is 32: 8 + 32 + 8192 = 8232.
  config.position = 9;
  set_page_number(ed, config);
  EXPECT_EQ(footer_attrs(ed).at("pageNumber-spec"), "BSP32_8232");
  EXPECT_EQ(page_number_config(ed)->position, 1);
}

TEST(PageNumbers, ReadingTheFooterAttributes) {
  struct Case {
    const char* start;
    std::int64_t number;
  };
  // Surrounding spaces and a plus sign are accepted, but the rest must be a number in full, so
  // "5x" gives 1, as do "abc" and the empty text. Results are limited to 999999 either way, and a
  // number too long for 64 bits ends at the limit of its sign instead of falling back to 1.
  const std::vector<Case> starts = {{" 5 ", 5},        {"abc", 1},      {"", 1},          {"-1234567", -999999},
                                    {"99999999", 999999}, {"-99999999999999999999999", -999999}, {"+3", 3}, {"5x", 1}};
  for (const auto& c : starts) {
    Editor ed(footed({{"pageNumber-spec", "BSP32_2088"}, {"pageNumber-pageStartNumStr", c.start}}));
    EXPECT_EQ(page_number_config(ed)->start_number, c.number) << c.start;
  }
  struct Size {
    const char* text;
    float size;
  };
  // Unlike the start number, the size is not trimmed, so " 9" falls back to 11. A fraction is read
  // as it stands; rounding belongs to writing.
  for (const Size& s : std::vector<Size>{{"14", 14.0f}, {"nan", 11.0f}, {"inf", 11.0f}, {" 9", 11.0f}, {"9.5", 9.5f}}) {
    Editor ed(footed({{"pageNumber-spec", "BSP32_2088"}, {"pageNumber-fontSize", s.text}}));
    EXPECT_EQ(page_number_config(ed)->font_size, s.size) << s.text;
  }
  // An unreadable spec reads as the default bits; "auto" is repaired before
  // a save, with no undo entry and the editor's state untouched.
  udf_model::Document doc = footed({{"pageNumber-spec", "auto"}, {"pageNumber-fontBold", "TRUE"}});
  // The header gets the same bad spec to show that the repair is not confined to the footer that
  // page_number_config reads.
  doc.elements.insert(doc.elements.begin(), container("header", {}));
  doc.elements.front().container()->attrs["pageNumber-spec"] = "auto";
  Editor ed(std::move(doc));
  auto c = page_number_config(ed);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->show_total);
  EXPECT_EQ(c->position, 1);
  // The upper-case "TRUE" is not taken as bold.
  EXPECT_FALSE(c->bold);
  EXPECT_TRUE(repair_page_number_spec(ed));
  EXPECT_EQ(footer_attrs(ed).at("pageNumber-spec"), "BSP32_2088");
  EXPECT_EQ(ed.doc.elements.front().container()->attrs.at("pageNumber-spec"), "BSP32_2088");
  EXPECT_FALSE(ed.can_undo());
  EXPECT_FALSE(ed.dirty);
  // The result tells whether anything was changed, and a second run finds nothing left to repair.
  EXPECT_FALSE(repair_page_number_spec(ed));
}

TEST(PageFormat, LengthsAreNeverNegativeAndOneUndoRestores) {
  Editor ed(plain());
  ShadowHistory shadow(ed);
  const std::string before = udf_io::write::write_content_xml(ed.doc);
  // A negative length and NaN both become 0, while positive infinity is kept as given. The last
  // argument is negative zero, which compares equal to 0, so the check on it has to look at the
  // sign bit.
  set_page_format(ed, 3, 0, -5.0, kNaN, 10.5, std::numeric_limits<double>::infinity(), 0.0, -0.0);
  const auto& p = ed.doc.page;
  EXPECT_EQ(p.media_size, 3);
  EXPECT_EQ(p.orientation, 0);
  EXPECT_EQ(p.left_margin, 0.0);
  EXPECT_EQ(p.right_margin, 0.0);
  EXPECT_EQ(p.top_margin, 10.5);
  EXPECT_TRUE(std::isinf(p.bottom_margin));
  EXPECT_FALSE(std::signbit(p.footer_offset));
  EXPECT_EQ(ed.undo_count(), 1u);

  udf_model::AttrMap image{{"bgImageSource", "x"}};
  // The page format, setting the image and clearing it are three entries. The first undo therefore
  // brings the image back, the second removes it again and the third restores the old margins.
  set_bg_image(ed, image);
  EXPECT_EQ(ed.doc.page.bg_image, image);
  set_bg_image(ed, std::nullopt);
  EXPECT_FALSE(ed.doc.page.bg_image);
  EXPECT_EQ(ed.undo_count(), 3u);
  ed.undo();
  EXPECT_EQ(ed.doc.page.bg_image, image);
  ed.undo();
  ed.undo();
  EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before);
  EXPECT_EQ(shadow.error(), "");
}

}  // namespace
