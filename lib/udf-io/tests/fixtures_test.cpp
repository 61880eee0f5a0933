// The hand-made files of tests/data/udf (see make_fixtures.py there): each
// covers a part of the format, and each is read into the fields it names.
#include <gtest/gtest.h>

#include "support.h"
#include "udf_io/read.h"

namespace {

using udf_model::AttrMap;
using udf_model::Color;
using udf_model::Document;
using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;

// EXPECT is used because ASSERT can only return from a void function. A failed parse is therefore
// recorded as a test failure and the caller goes on with an empty Document, which is why tests
// that index into the elements mostly assert the count first.
Document read(const std::string& name) {
  auto doc = udf_io::parse_udf(udf_io_test::fixture(name));
  EXPECT_TRUE(doc.ok()) << name << ": " << doc.error().debug();
  return std::move(doc).value_or(Document{});
}

TEST(Fixtures, PageFormatAndBackground) {
  const Document doc = read("page_format_background.udf");
  EXPECT_EQ(doc.page.media_size, 3);
  EXPECT_EQ(doc.page.orientation, 0);
  // Margins are compared exactly, not within a tolerance: the attribute's text and the literal
  // here must come to the same double.
  EXPECT_EQ(doc.page.left_margin, 70.87);
  EXPECT_EQ(doc.page.right_margin, 56.69);
  EXPECT_EQ(doc.page.top_margin, 28.35);
  EXPECT_EQ(doc.page.bottom_margin, 15.0);
  EXPECT_EQ(doc.page.header_offset, 12.0);
  EXPECT_EQ(doc.page.footer_offset, 14.17);
  // An attribute the page has no field for is kept as text, while those read into fields above
  // leave no copy here.
  EXPECT_EQ(doc.page.attrs, (AttrMap{{"gutter", "2"}}));
  // The background's attributes are all kept as text under the keys the file uses, spelled as they
  // are there, numbers included.
  EXPECT_EQ(doc.page.bg_image, (AttrMap{{"bgImageBottomMargin", "42"},
                                        {"bgImageLeftMargin", "28"},
                                        {"bgImageRigtMargin", "28"},
                                        {"bgImageSource", "resources/modules/3/1.png"},
                                        {"bgImageUpMargin", "42"}}));
}

TEST(Fixtures, ParagraphAttributes) {
  const Document doc = read("paragraph_attributes.udf");
  ASSERT_EQ(doc.elements.size(), 9u);
  // paragraph() gives a pointer that is dereferenced without a check, so each index used below
  // must be under 9 and name a paragraph.
  const auto para = [&](std::size_t i) -> const Paragraph& { return *doc.elements[i].paragraph(); };
  const Paragraph& first = para(0);
  EXPECT_EQ(first.left_indent, 36.0f);
  EXPECT_EQ(first.right_indent, 18.5f);
  EXPECT_EQ(first.first_line_indent, -12.0f);
  EXPECT_EQ(first.space_above, 6.0f);
  EXPECT_EQ(first.space_below, 3.25f);
  EXPECT_EQ(first.line_spacing, 0.5f);
  EXPECT_EQ(first.hanging, 9.0f);
  EXPECT_EQ(first.tab_stops, (std::vector<udf_model::TabStop>{{36, 1, 2}, {72.5f, 4, 0}, {100, 0, 9}, {144, 0, 0}}));
  // Every attribute of the first paragraph went into a typed field, so a name that the reader
  // stopped recognising would show up here as well as in its own field.
  EXPECT_TRUE(first.attrs.empty());
  EXPECT_EQ(para(1).alignment, 1);
  // A paragraph has no field for its resolver, so the style's name stays among the attributes,
  // unlike the resolver of the document or of a style.
  EXPECT_EQ(para(1).attrs, (AttrMap{{"resolver", "Başlık 1"}}));
  EXPECT_EQ(para(2).alignment, 2);
  // "sol" is no number, so the text is kept under its own name instead of being lost; Alignment
  // "x" below goes the same way.
  EXPECT_EQ(para(2).attrs, (AttrMap{{"LeftIndent", "sol"}}));
  EXPECT_EQ(para(3).alignment, 3);
  EXPECT_EQ(para(4).alignment, 0);
  EXPECT_TRUE(para(4).attrs.empty());
  EXPECT_EQ(para(5).attrs, (AttrMap{{"Alignment", "x"}}));
  EXPECT_TRUE(para(6).bulleted);
  // The list flag becomes a bool and leaves the attributes, but the level and the number type stay
  // as text.
  EXPECT_EQ(para(6).attrs, (AttrMap{{"ListLevel", "1"}}));
  EXPECT_TRUE(para(7).numbered);
  EXPECT_FALSE(para(7).bulleted);
  EXPECT_EQ(para(7).attrs, (AttrMap{{"ListLevel", "2"}, {"NumberType", "NUMBER_TYPE_ROMAN_BIG_DOT"}}));
  EXPECT_TRUE(para(8).page_break_before);
}

TEST(Fixtures, RunAttributes) {
  const Document doc = read("run_attributes.udf");
  // The reference points into doc, so doc has to be a named local that outlives it.
  const auto& inlines = doc.elements[0].paragraph()->inlines;
  ASSERT_EQ(inlines.size(), 7u);
  const Inline::Run& full = *inlines[0].run();
  EXPECT_EQ(full.style.family, "Arial");
  EXPECT_EQ(full.style.size, 14.0f);
  EXPECT_TRUE(full.style.bold && full.style.italic && full.style.underline && full.style.strikethrough &&
              full.style.superscript && full.style.subscript);
  EXPECT_EQ(full.style.foreground, Color(0x0000FFu));
  EXPECT_EQ(full.style.background, Color(0xFFFF00u));
  // Nothing is left over: family, size, the six flags and both colours were all taken into the
  // style.
  EXPECT_TRUE(full.attrs.empty());
  // `space` and `tab` are runs like any other.
  ASSERT_TRUE(inlines[1].is_run() && inlines[3].is_run());
  EXPECT_TRUE(inlines[1].run()->style.bold);
  EXPECT_EQ(inlines[3].start(), 10u);
  EXPECT_EQ(inlines[2].run()->style, udf_model::CharStyle{}) << "only \"true\" sets a flag";
  EXPECT_EQ(inlines[4].run()->style.size, 12.5f);
  EXPECT_EQ(inlines[4].run()->style.foreground, Color::black());
  EXPECT_EQ(inlines[4].run()->style.background, Color::white());
  // An ampersand has to be escaped in XML, so a plain one in the value shows that the attribute
  // was decoded.
  EXPECT_EQ(inlines[5].run()->attrs, (AttrMap{{"urlLinkData", "https://www.uyap.gov.tr/?a=1&b=2"}}));
  // A colour name and a size with a decimal comma do not read as numbers, so both are kept as
  // written.
  EXPECT_EQ(inlines[6].run()->attrs, (AttrMap{{"foreground", "mavi"}, {"size", "12,5"}}));
  // The last run reaches the very end of the text, the final newline included.
  EXPECT_EQ(inlines[6].end(), doc.text.size());
}

TEST(Fixtures, InlineObjects) {
  const Document doc = read("inline_objects.udf");
  const auto& inlines = doc.elements[0].paragraph()->inlines;
  ASSERT_EQ(inlines.size(), 9u);
  // The objects stand at the odd indices 1, 3, 5 and 7; element() is dereferenced directly, so a
  // shift in the order of the inlines breaks every check below.
  const Inline::Element& image = *inlines[1].element();
  EXPECT_EQ(image.name, "image");
  // An object takes up room in the text like a run does: the image is the one character at offset
  // 6, and later offsets count it.
  EXPECT_EQ(image.start, 6u);
  EXPECT_EQ(image.length, 1u);
  // Attributes of an inline object stay text even when they hold a number or a flag.
  EXPECT_EQ(image.attrs.at("width"), "24");
  EXPECT_EQ(image.attrs.at("imageBorder"), "true");
  // Only the beginning of the long value is compared, enough to tell that it arrived under this
  // name.
  EXPECT_TRUE(image.attrs.at("imageData").starts_with("iVBORw0KGgo"));
  const Inline::Element& formula = *inlines[3].element();
  // The backslashes are doubled for C++ alone, and the "<" can only have been written as a
  // reference, so this checks decoding too.
  EXPECT_EQ(formula.attrs.at("latexSource"), "\\frac{a}{b} < 1");
  EXPECT_EQ(formula.attrs.at("formulaDescent"), "4.5");
  const Inline::Element& barcode = *inlines[5].element();
  EXPECT_EQ(barcode.name, "barcode");
  // The whole map is compared, which shows that the object's place in the text went to start and
  // length and left no attributes behind.
  EXPECT_EQ(barcode.attrs, (AttrMap{{"barcodeData", "TAVRIN-42"}}));
  const Inline::Element& bookmark = *inlines[7].element();
  EXPECT_EQ(bookmark.name, "bookmark");
  EXPECT_EQ(bookmark.attrs, (AttrMap{{"name", "b1"}}));
  EXPECT_EQ(doc.text[bookmark.start], U'\u00B8');
}

TEST(Fixtures, Tables) {
  const Document doc = read("tables.udf");
  ASSERT_EQ(doc.elements.size(), 3u);
  const udf_model::Table& table = *doc.elements[0].table();
  // Only the column count is typed; widths, borders and colours of the table stay in its
  // attributes as text.
  EXPECT_EQ(table.column_count, 2);
  EXPECT_EQ(table.attrs, (AttrMap{{"border", "borderCell"},
                                  {"borderColor", "-16777216"},
                                  {"borderWidth", "1"},
                                  {"columnSpans", "100,200"},
                                  {"fillMajorSpace", "true"}}));
  ASSERT_EQ(table.rows.size(), 2u) << "a row inside an unknown wrapper still counts";
  EXPECT_EQ(table.rows[0].attrs, (AttrMap{{"rowName", "başlık"}, {"rowType", "headerRow"}}));
  ASSERT_EQ(table.rows[0].cells.size(), 2u) << "an empty-element cell is dropped";
  // Cell colours keep the signed decimal form of the file, while the colours of a run are turned
  // into Color.
  EXPECT_EQ(table.rows[0].cells[0].attrs, (AttrMap{{"background", "-2236929"},
                                                   {"borderColor", "-65536"},
                                                   {"borderWidth", "2"},
                                                   {"cellSpan", "1"}}));
  const udf_model::TableCell& nesting = table.rows[1].cells[0];
  ASSERT_EQ(nesting.children.size(), 2u);
  // A cell holds block elements of its own, so a table can be nested in it; the check guards the
  // dereference on the next line.
  ASSERT_NE(nesting.children[1].table(), nullptr);
  EXPECT_EQ(nesting.children[1].table()->rows[0].cells[0].children.size(), 1u);
  // An element named "table" may also come out as a plain container, which is what the reader
  // makes of an empty-element <table/>.
  EXPECT_TRUE(doc.elements[1].is_container("table"));
}

TEST(Fixtures, HeaderFooterAndPageBreak) {
  const Document doc = read("header_footer_page_break.udf");
  ASSERT_EQ(doc.elements.size(), 5u);
  // Header, footer and page break are not set apart: they are containers in the same list as the
  // paragraphs, in file order.
  EXPECT_TRUE(doc.elements[0].is_container("header"));
  EXPECT_EQ(doc.elements[0].container()->attrs, (AttrMap{{"startPage", "1"}}));
  EXPECT_TRUE(doc.elements[2].is_container("page-break"));
  // In a container the offsets remain plain attributes, whereas runs and inline objects have them
  // moved into fields.
  EXPECT_EQ(doc.elements[2].container()->attrs, (AttrMap{{"length", "1"}, {"startOffset", "13"}}));
  const Element::Container& footer = *doc.elements[4].container();
  EXPECT_EQ(footer.name, "footer");
  // The page number settings are carried as text and not interpreted.
  EXPECT_EQ(footer.attrs.at("pageNumber-spec"), "BSP32_2088");
  EXPECT_EQ(footer.attrs.at("pageNumber-fontFace"), "Arial");
  EXPECT_EQ(footer.children.size(), 1u);
  EXPECT_FALSE(doc.trailing_terminator);
}

TEST(Fixtures, StylesAndUnknownElements) {
  const Document doc = read("styles_and_unknown_elements.udf");
  EXPECT_EQ(doc.format_id, "1.5");
  ASSERT_EQ(doc.styles.size(), 4u);
  EXPECT_EQ(doc.styles[2].name, "Başlık 1");
  EXPECT_EQ(doc.styles[2].resolver, "hvl-default");
  // The attributes of a style are not typed: bold and size stay text here, though a run would have
  // them in its style.
  EXPECT_EQ(doc.styles[2].attrs, (AttrMap{{"bold", "true"}, {"size", "14"}}));
  // The name is a plain string and may be empty, while the resolver is optional, so a missing
  // resolver is told apart from an empty one.
  EXPECT_EQ(doc.styles[3].name, "");
  EXPECT_FALSE(doc.styles[3].resolver.has_value());
  EXPECT_EQ(doc.elements[0].paragraph()->attrs, (AttrMap{{"resolver", "Başlık 1"}}));
  // An element of unknown name keeps its name, attributes and children as a container, so it can
  // be written out again.
  const Element::Container& section = *doc.elements[1].container();
  EXPECT_EQ(section.name, "section");
  EXPECT_EQ(section.attrs, (AttrMap{{"id", "s1"}, {"kind", "ayraç"}}));
  EXPECT_EQ(section.children.size(), 1u);
  EXPECT_TRUE(doc.elements[2].is_container("marker"));
  // Unknown top-level elements are kept as source text, with the comment, the line breaks and even
  // the space before "/>" in the first but not the second.
  EXPECT_EQ(doc.raw_extras, (std::vector<std::string>{
                                "<webID id=\"123456789\" />",
                                "<signatureInfo mode=\"none\">\n  <!-- kept --><who a=\"1\"/>\n</signatureInfo>"}));
  EXPECT_EQ(doc.uyap_web_id(), "123456789");
}

TEST(Fixtures, ArchiveEntriesAndSignature) {
  const Document doc = read("archive_entries.udf");
  EXPECT_EQ(doc.format_id, "1.4");
  // Neither content.xml nor the signature is among the three, and the entries keep a fixed order,
  // which the indices below rely on.
  ASSERT_EQ(doc.extra_entries.size(), 3u) << "the signature is not kept";
  EXPECT_EQ(doc.extra_entries[0].name, "documentproperties.xml");
  EXPECT_EQ(doc.extra_entries[1].name, "Pictures/ek.bin");
  // A zero byte and 0xFF must survive, so entries are handled as bytes and never as text.
  EXPECT_EQ(doc.extra_entries[1].bytes, (udf_io_test::Bytes{0, 1, 2, 's', 'a', 'k', 'l', 'a', 0xFF}));
  EXPECT_EQ(doc.extra_entries[2].name, "notlar/ör nek.txt");
  EXPECT_EQ(doc.uyap_sicil(), "123456");
  EXPECT_EQ(doc.uyap_verification_code(), "Xq2 & 7");
}

TEST(Fixtures, DataDescriptors) {
  const auto bytes = udf_io_test::fixture("data_descriptors.udf");
  const auto archive = zip::Archive::open(bytes);
  ASSERT_TRUE(archive.ok());
  // Bit 3 of the flags says that sizes and checksum follow the data. It is checked first because a
  // fixture rebuilt without it would still pass everything below and test nothing.
  ASSERT_NE(archive->entry(0).flags & 8, 0) << "the fixture should carry data descriptors";
  const Document doc = read("data_descriptors.udf");
  EXPECT_EQ(doc.text, U"Akışla yazılmış\n");
  ASSERT_EQ(doc.extra_entries.size(), 1u);
  EXPECT_EQ(udf_io_test::text_of(doc.extra_entries[0].bytes), "ek veri\n");
}

// Raw control characters, references and split CDATA are read leniently.
TEST(Fixtures, EscapesAndSpecialText) {
  // "]]>" cannot stand inside one CDATA section, so the text must be joined from split ones.
  const Document doc = read("escapes_and_unusual_text.udf");
  EXPECT_EQ(doc.text, U"Bir ]]> iki<&\r\u0130\u0131\u0001 \U0001D518\U0001F4C4\n");
  const Paragraph& p = *doc.elements[0].paragraph();
  // Raw tabs and newlines stay as they are, although XML's own attribute normalisation would turn
  // them into spaces.
  EXPECT_EQ(p.attrs, (AttrMap{{"attr-cr", "a\rb"},
                              {"attr-lf", "a\nb"},
                              {"attr-tab", "a\tb"},
                              {"numeric", "İş\U0001F4C4"},
                              {"quoted", "\"'<>&"},
                              {"raw-space", "a\tb\nc"}}));
  EXPECT_EQ(p.inlines[0].run()->style.family, "A & B \"C\"");
  // Offsets and the size of the text are both in whole code points, so each of the two letters
  // above U+FFFF counts once.
  EXPECT_EQ(p.inlines[0].end(), doc.text.size());
}

TEST(Fixtures, AbsurdOffsets) {
  const Document doc = read("absurd_offsets.udf");
  const auto& inlines = doc.elements[0].paragraph()->inlines;
  // Start and length are capped separately, so their sum can pass kMaxInlineOffset.
  EXPECT_EQ(inlines[0].start(), udf_model::kMaxInlineOffset);
  EXPECT_EQ(inlines[0].length(), udf_model::kMaxInlineOffset);
  EXPECT_EQ(inlines[1].start(), udf_model::kMaxInlineOffset);
  EXPECT_EQ(inlines[1].length(), 1u);
}

}  // namespace
