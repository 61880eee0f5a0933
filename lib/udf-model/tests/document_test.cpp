/*
 * Fixes the document tree as a plain value: what a new document contains, how copies and
 * comparison behave, and how nodes and text spans are reached. sample_document builds one small
 * tree that passes through each level of nesting, and the copy and access tests both work on it.
 * Accessors for the wrong kind of node answer null, so the tests check or know the kind before
 * they dereference. The last test fixes the offset arithmetic that spans depend on.
 */
#include "udf_model/document.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace udf_model;

TEST(BlankDocument, IsReadyToEdit) {
  const Document doc = Document::blank();
  EXPECT_EQ(doc.format_id, "1.8");
  EXPECT_TRUE(doc.text.empty());
  EXPECT_EQ(doc.page, PageFormat{});
  EXPECT_EQ(doc.page.media_size, 1);
  EXPECT_EQ(doc.page.orientation, PageFormat::kPortrait);
  // The margins are compared exactly, not within a tolerance, so the default has to be the same
  // double as the literal 42.52.
  for (double margin : {doc.page.left_margin, doc.page.right_margin, doc.page.top_margin,
                        doc.page.bottom_margin}) {
    EXPECT_EQ(margin, 42.52);
  }
  EXPECT_EQ(doc.page.header_offset, 20.0);
  EXPECT_EQ(doc.page.footer_offset, 20.0);
  EXPECT_TRUE(doc.page.attrs.empty());
  EXPECT_FALSE(doc.page.bg_image.has_value());

  // Ends the test if the list is empty, because the next line indexes it.
  ASSERT_EQ(doc.elements.size(), 1u);
  const Paragraph* para = doc.elements[0].paragraph();
  ASSERT_NE(para, nullptr);
  EXPECT_EQ(*para, Paragraph{});
  EXPECT_EQ(para->alignment, Paragraph::kAlignLeft);
  EXPECT_TRUE(para->inlines.empty());
  EXPECT_TRUE(para->attrs.empty());

  EXPECT_EQ(doc.resolver, "hvl-default");
  // A blank document takes its styles from base_styles, so a change there reaches every new
  // document. The resolver named above is the second of these styles.
  EXPECT_EQ(doc.styles, Document::base_styles());
  EXPECT_TRUE(doc.raw_extras.empty());
  EXPECT_TRUE(doc.extra_entries.empty());
  EXPECT_FALSE(doc.trailing_terminator);
}

TEST(BlankDocument, BaseStylesAreDefaultThenHvlDefault) {
  const auto styles = Document::base_styles();
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles[0].name, "default");
  EXPECT_EQ(styles[0].resolver, std::nullopt);
  EXPECT_TRUE(styles[0].attrs.empty());
  EXPECT_EQ(styles[1].name, "hvl-default");
  EXPECT_EQ(styles[1].resolver, std::nullopt);
  EXPECT_EQ(styles[1].attrs, (AttrMap{{"family", "Times New Roman"}, {"size", "12"}}));
}

TEST(CharStyleDefault, IsTimesTwelveBlackOnWhite) {
  const CharStyle style = CharStyle::default_style();
  // The named default and a value-initialised CharStyle have to stay equal, so a changed member
  // initialiser changes both or fails here.
  EXPECT_EQ(style, CharStyle{});
  EXPECT_EQ(style.family, "Times New Roman");
  EXPECT_EQ(style.size, 12.0f);
  EXPECT_EQ(style.foreground.rgb(), 0x000000u);
  EXPECT_EQ(style.background.rgb(), 0xFFFFFFu);
  for (bool flag : {style.bold, style.italic, style.underline, style.strikethrough,
                    style.superscript, style.subscript}) {
    EXPECT_FALSE(flag);
  }
  // One differing flag is enough to make two styles unequal.
  CharStyle bold = style;
  bold.bold = true;
  EXPECT_NE(bold, style);
}

// The writer emits attributes in the map's order: ascending bytes, so upper
// case before lower case and UTF-8 letters after ASCII.
TEST(AttrMap, IteratesInByteOrderWhateverTheInsertionOrder) {
  // The two maps get the same names in opposite orders. Equality alone would not show the order,
  // so the keys are also listed. "_x" comes between "B" and "alpha" because its byte 0x5F lies
  // between 0x42 and 0x61.
  AttrMap a;
  for (const char* name : {"zeta", "Ölçü", "Alpha", "alpha", "_x", "B"}) a[name] = "1";
  AttrMap b;
  for (const char* name : {"B", "_x", "alpha", "Alpha", "Ölçü", "zeta"}) b[name] = "1";
  EXPECT_EQ(a, b);
  std::vector<std::string> order;
  for (const auto& [name, value] : a) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "B", "_x", "alpha", "zeta", "Ölçü"}));
  // Looks up by string_view without building a std::string, which needs a map comparator that
  // accepts both types.
  EXPECT_EQ(a.find(std::string_view("alpha"))->first, "alpha");
}

// The spans cover the text without gap or overlap. "Başlık" and its newline take 0 to 7, and
// "hücre" with its newline takes 7 to 13. Offsets count char32_t elements, not UTF-8 bytes, so "ş"
// counts as one.
Document sample_document() {
  Document doc = Document::blank();
  doc.text = U"Başlık\nhücre\n";
  Paragraph title;
  title.inlines.push_back(Inline{Inline::Run{.style = {}, .start = 0, .length = 7, .attrs = {}}});
  Paragraph cell_para;
  cell_para.inlines.push_back(Inline{Inline::Element{.name = "image", .start = 7, .length = 6,
                                                     .attrs = {{"width", "20"}}}});
  TableCell cell{.children = {Element{cell_para}}, .attrs = {{"cellSpan", "2"}}};
  Table table{.column_count = 2, .rows = {TableRow{.cells = {cell}, .attrs = {}}}, .attrs = {}};
  Element footer{Element::Container{.name = "footer", .children = {Element{table}},
                                    .attrs = {{"pageNumber-spec", "BSP32_2088"}}}};
  doc.elements = {Element{title}, footer};
  return doc;
}

// Undo keeps copies of the tree: a copy shares nothing with its original.
TEST(DocumentValue, CopiesAreDeepAndCompareByValue) {
  const Document original = sample_document();
  Document copy = original;
  EXPECT_EQ(copy, original);

  // Has to be a reference: with plain auto the edit below would go to a temporary cell and leave
  // the copy unchanged.
  auto& cell = copy.elements[1].container()->children[0].table()->rows[0].cells[0];
  cell.children[0].paragraph()->inlines[0].element()->attrs["width"] = "40";
  EXPECT_NE(copy, original);
  EXPECT_EQ(original.elements[1]
                .container()
                ->children[0]
                .table()
                ->rows[0]
                .cells[0]
                .children[0]
                .paragraph()
                ->inlines[0]
                .element()
                ->attrs.at("width"),
            "20");

  // Starts again from an equal copy, so that the text change alone has to cause the inequality.
  copy = original;
  copy.text[0] = U'b';
  EXPECT_NE(copy, original);
}

TEST(TreeAccess, VariantsAndSpans) {
  Document doc = sample_document();
  // A const reference, so the null checks below go through the const accessors, while the span
  // edits use the mutable ones.
  const Element& footer = doc.elements[1];
  EXPECT_TRUE(footer.is_container(Element::Container::kFooter));
  EXPECT_FALSE(footer.is_container("foot"));
  EXPECT_FALSE(doc.elements[0].is_container("footer"));
  EXPECT_EQ(footer.paragraph(), nullptr);
  EXPECT_EQ(footer.table(), nullptr);

  Inline& run = doc.elements[0].paragraph()->inlines[0];
  EXPECT_TRUE(run.is_run());
  EXPECT_EQ(run.element(), nullptr);
  EXPECT_EQ(run.start(), 0u);
  EXPECT_EQ(run.end(), 7u);
  // Arguments are start and length, not start and end: (3, 4) covers 3 to 7.
  run.set_span(3, 4);
  EXPECT_EQ(run.run()->start, 3u);
  EXPECT_EQ(run.run()->length, 4u);

  Inline image{Inline::Element{.name = "image", .start = 9, .length = 1, .attrs = {}}};
  EXPECT_FALSE(image.is_run());
  image.set_span(kMaxInlineOffset, kMaxInlineOffset);
  EXPECT_EQ(image.element()->start, kMaxInlineOffset);
  EXPECT_EQ(image.end(), 2 * kMaxInlineOffset);

  constexpr Offset max = std::numeric_limits<Offset>::max();
  // The plain sum would wrap around to 3. The end stops at the largest offset instead, so it never
  // falls before the start.
  image.set_span(max - 1, 5);
  EXPECT_EQ(image.end(), max);
}

TEST(Offsets, CapIsAQuarterOfTheRange) {
  // The second operand lets the check pass on builds where Offset is not 64 bits wide, since the
  // constant holds for 64 bits only.
  static_assert(kMaxInlineOffset == 0x3FFFFFFFFFFFFFFFu || sizeof(Offset) != 8);
  // A start and a length both at the cap add up to about half the range, so their sum needs no
  // saturation.
  static_assert(offset_end(kMaxInlineOffset, kMaxInlineOffset) == 2 * kMaxInlineOffset);
  EXPECT_EQ(offset_end(std::numeric_limits<Offset>::max(), 1), std::numeric_limits<Offset>::max());
  EXPECT_EQ(offset_end(10, 5), 15u);
}

}  // namespace
