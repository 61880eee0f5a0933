// The setting texts of the background, page numbers, named styles and
// column widths.
#include "editor_wasm/setting_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "udf_model/background.h"

namespace editor_wasm {
namespace {

// Pins the field order of the bar-separated background text (left, right, top, bottom, source,
// data) and how the keep marker interacts with the image data passed to bg_spec_attrs.
TEST(Specs, Background) {
  EXPECT_FALSE(parse_bg_spec("").has_value()) << "empty removes the background";
  // Spaces around a number are tolerated. A margin that does not parse, or overflows as 1e999
  // does, becomes 0 and leaves the other fields intact.
  const auto spec = parse_bg_spec(" 1 |2.5|x|1e999|/resources/modules/adalet/1.png|~keep~");
  ASSERT_TRUE(spec.has_value());
  EXPECT_EQ(spec->left_cm, 1.0f);
  EXPECT_EQ(spec->right_cm, 2.5f);
  EXPECT_EQ(spec->top_cm, 0.0f) << "not a number";
  EXPECT_EQ(spec->bottom_cm, 0.0f) << "not finite";
  EXPECT_EQ(spec->source, "/resources/modules/adalet/1.png");
  EXPECT_TRUE(spec->keep_data);

  // Four new margins, no source, the keep marker: only the margins change
  // on a document with image data.
  const auto keep = parse_bg_spec("1|1|1|1||~keep~");
  // The second argument stands for the image data already present; the marker carries it into the
  // attributes unchanged.
  const auto attrs = bg_spec_attrs(*keep, "iVBORw0KGgo=");
  ASSERT_TRUE(attrs.has_value());
  EXPECT_EQ(attrs->at(std::string(udf_model::bg_image::kData)), "iVBORw0KGgo=");
  // One centimetre is about 28.35 points, and the attribute text holds 28.
  EXPECT_EQ(attrs->at(std::string(udf_model::bg_image::kLeftMargin)), "28");
  EXPECT_FALSE(bg_spec_attrs(*keep, "").has_value()) << "nothing to keep, no source: no background";
  // A short spec: margins only.
  const auto short_spec = parse_bg_spec("3");
  EXPECT_EQ(short_spec->left_cm, 3.0f);
  EXPECT_TRUE(short_spec->source.empty());
  // The data keeps any further bars.
  EXPECT_EQ(parse_bg_spec("0|0|0|0||a|b")->data, "a|b");
}

// Fields are split by the unit separator 0x1F, so visible text such as " / " can be a field
// without escaping.
TEST(Specs, PageNumbers) {
  const std::string sep = "\x1F";
  const auto spec = parse_page_number_spec("1" + sep + "1" + sep + " / " + sep + "Sayfa " + sep + "" + sep + "3" + sep +
                                           "1" + sep + "0" + sep + "10.5" + sep + "1" + sep + "true");
  EXPECT_EQ(spec.alignment, 1);
  EXPECT_TRUE(spec.show_total);
  EXPECT_EQ(spec.separator, " / ");
  EXPECT_EQ(spec.before, "Sayfa ");
  EXPECT_EQ(spec.first, 3);
  EXPECT_TRUE(spec.hide_first);
  EXPECT_FALSE(spec.hide_single);
  EXPECT_EQ(spec.size, 10.5f);
  EXPECT_TRUE(spec.bold);
  EXPECT_FALSE(spec.italic) << "only \"1\" is true";
  // The round trip compares values, not text: the last field "true" was read as false, so it is
  // written back as "0".
  EXPECT_EQ(parse_page_number_spec(write_page_number_spec(spec)), spec);
  EXPECT_EQ(write_page_number_spec(spec), "1" + sep + "1" + sep + " / " + sep + "Sayfa " + sep + sep + "3" + sep + "1" +
                                              sep + "0" + sep + "10.5" + sep + "1" + sep + "0");
  // Eight separators leave eight empty fields before the size, which is the ninth. Unusable sizes
  // fall back to 11.
  for (const char* size : {"abc", "", "nan", "inf"}) {
    EXPECT_EQ(parse_page_number_spec(std::string(8, '\x1F') + size).size, 11.0f) << size;
  }
  EXPECT_EQ(parse_page_number_spec("").first, 1);
}

// Style text is line based: name, label, then key=value lines. A line without an equals sign is
// dropped, and only the first one splits, so "A=B" survives as a value.
TEST(Specs, StyleAndColumnSpans) {
  const auto style = parse_style_spec("Başlık\nBüyük başlık\nsize=16\nbold=true\nbozuk satır\nfamily=A=B");
  EXPECT_EQ(style.name, "Başlık");
  EXPECT_EQ(style.label, "Büyük başlık");
  // A vector of pairs also checks that attributes keep their order in the text.
  const std::vector<std::pair<std::string, std::string>> attrs = {{"size", "16"}, {"bold", "true"}, {"family", "A=B"}};
  EXPECT_EQ(style.attrs, attrs);
  EXPECT_EQ(parse_style_spec("Yalnız ad").label, "");

  // Bad entries are skipped rather than read as 0, so later widths move up: 50.5 is third in the
  // text but second in the result.
  EXPECT_EQ(parse_col_spans(" 100 , x,50.5,,1e999,25"), (std::vector<double>{100, 50.5, 25}));
  EXPECT_TRUE(parse_col_spans("").empty());
}

}  // namespace
}  // namespace editor_wasm
