// Loading for output: the family list a document's font set is built from,
// the options every output layout uses, and the parse error's form.
#include <gtest/gtest.h>

#include "layout/document.h"
#include "render_support.h"
#include "snapshot/output_load.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using udf_model::Element;

// Builds one text-less run per family, in list order, moving each name out of the by-value list.
// The image added last is an inline without a run, so the family walk also meets something that
// names no font.
Element paragraph_of(std::vector<std::string> families) {
  udf_model::Paragraph p;
  for (std::string& family : families) {
    udf_model::Inline::Run run;
    run.style.family = std::move(family);
    p.inlines.push_back({run});
  }
  p.inlines.push_back({udf_model::Inline::Element{"image", 0, 1, {}}});
  return {p};
}

// The expected order follows nesting: the header's paragraph, the body paragraph, then the table
// cell by cell, row by row, and the styles last. Names compare by exact case, so "arial" stays
// beside "Arial", while the second "Arial" and the second "Tahoma" are dropped.
TEST(OutputLoad, FamiliesInDocumentOrderThenStyles) {
  udf_model::Document doc;
  udf_model::Element::Container header{"header", {paragraph_of({"Courier New", "Arial"})}, {}};
  doc.elements.push_back({header});
  doc.elements.push_back(paragraph_of({"Arial", "arial", "Times New Roman"}));
  udf_model::Table table;
  table.rows.resize(2);
  table.rows[0].cells.push_back({{paragraph_of({"Tahoma"})}, {}});
  table.rows[0].cells.push_back({{paragraph_of({"Verdana"})}, {}});
  table.rows[1].cells.push_back({{paragraph_of({"Georgia", "Tahoma"})}, {}});
  doc.elements.push_back({table});
  doc.styles.push_back({"a", std::nullopt, {{"family", "Calibri"}}});
  // Style "b" sets no family and adds nothing; "c" repeats a name the header already gave, so the
  // styles contribute only "Calibri".
  doc.styles.push_back({"b", std::nullopt, {{"size", "12"}}});
  doc.styles.push_back({"c", std::nullopt, {{"family", "Arial"}}});
  EXPECT_EQ(snapshot::document_font_families(doc),
            (std::vector<std::string>{"Courier New", "Arial", "arial", "Times New Roman", "Tahoma", "Verdana", "Georgia",
                                      "Calibri"}));
  EXPECT_TRUE(snapshot::document_font_families(udf_model::Document()).empty());

  // Appending keeps what the list holds and adds no name twice.
  std::vector<std::string> list = {"Verdana"};
  // Only the elements are passed, so "Calibri" from the styles stays out, and "Verdana" keeps its
  // first place although the table names it after "Tahoma".
  snapshot::collect_font_families(doc.elements, list);
  EXPECT_EQ(list, (std::vector<std::string>{"Verdana", "Courier New", "Arial", "arial", "Times New Roman", "Tahoma",
                                            "Georgia"}));
}

TEST(OutputLoad, BytesThatDoNotParseGiveTheReadersErrorInItsDebugForm) {
  // The first four bytes are a ZIP local header signature, but the data ends one byte later, so no
  // archive can be read from it.
  const std::vector<std::uint8_t> junk = {'P', 'K', 3, 4, '"'};
  const auto load = snapshot::load_and_layout(junk, render_test::debian_fonts());
  ASSERT_FALSE(load);
  EXPECT_EQ(load.error().rfind("UDF parse: Container(\"", 0), 0u) << load.error();
  EXPECT_EQ(load.error().back(), ')');
}

// A court document laid out on screen carries the verification footer and
// the registry number; laid out for output it carries neither, in the
// standard mode.
TEST(OutputLoad, OutputLayoutHasNoVerificationFooter) {
  const auto options = snapshot::output_layout_options();
  EXPECT_EQ(options.space_extra, 0.0f);
  EXPECT_EQ(options.line_height_scale, 1.0f);
  EXPECT_EQ(options.sicil_alpha, 0.02f);
  EXPECT_EQ(options.active_region, 0);
  EXPECT_FALSE(options.verification_footer);
  EXPECT_FALSE(options.optimized);

  const udf_model::Document doc = udf_model::testing::generate_pages(2, 4);
  layout::LayoutOptions screen;
  screen.optimized = true;
  // The control case: the same document does get a sicil on screen, so its absence below comes
  // from the output options.
  ASSERT_TRUE(layout::layout_document_with(doc, render_test::debian_fonts(), screen).sicil);
  const auto bytes = udf_io::write::write_udf(doc);
  ASSERT_TRUE(bytes);
  const auto load = snapshot::load_and_layout(*bytes, render_test::debian_fonts());
  ASSERT_TRUE(load);
  EXPECT_FALSE(load->layout.sicil);
  // The expected layout is computed from the loaded document and fonts, not from `doc`, so only
  // the options are under test here, not the write and read round trip.
  EXPECT_EQ(load->layout, layout::layout_document_with(load->document, load->fonts, options));
  EXPECT_TRUE(load->fonts.find("times new roman", false, false));
}

}  // namespace
