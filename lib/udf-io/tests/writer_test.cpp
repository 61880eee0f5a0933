// The canonical content.xml, byte for byte, and the values that a careless
// writer would spell so that the file no longer reads the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "base/utf8.h"
#include "support.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/color.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using udf_io::write::write_content_xml;
using udf_model::Document;
using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;

// Offsets count code points of the document's UTF-32 text, not UTF-8 bytes. Style and attributes
// come last here, unlike in the struct, so that a plain run is just run(start, length); it then
// has the default style and an empty map, and is written with nothing but its offsets.
Inline run(udf_model::Offset start, udf_model::Offset length, udf_model::CharStyle style = {},
           udf_model::AttrMap attrs = {}) {
  return Inline{Inline::Run{std::move(style), start, length, std::move(attrs)}};
}

Paragraph paragraph_of(std::vector<Inline> inlines) {
  Paragraph p;
  p.inlines = std::move(inlines);
  return p;
}

// A document of one paragraph with one run over the whole text.
Document one_run(std::u32string text, udf_model::AttrMap attrs = {}) {
  // Page setup and the other fields stay those of the blank document; only text and elements are
  // replaced.
  Document doc = Document::blank();
  // The length is taken before the text is moved from in the next statement. Swapping the two
  // would measure a moved-from string and give the run an unspecified length.
  doc.elements = {Element{paragraph_of({run(0, text.size(), {}, std::move(attrs))})}};
  doc.text = std::move(text);
  return doc;
}

// The search resumes one character after each hit, so overlapping matches would count too.
std::size_t count(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// The 14 characters of the text are shared out without gaps: the first run has 0 to 9, the image
// 10 (the U+00B8), the second run 11, and the last two line feeds go to the page break at 12 and
// the run-less paragraph at 13.
TEST(ContentXml, CanonicalBytes) {
  Document doc = Document::blank();
  doc.text = U"Başlık\tbir\u00B8\n\n\n";
  Paragraph first;
  first.alignment = Paragraph::kAlignCentre;
  first.left_indent = 42.52f;
  // Negative zero here and 0.0004 in the next line both count as zero, so neither FirstLineIndent
  // nor SpaceAbove may show up in the expected paragraph tag.
  first.first_line_indent = -0.0f;
  first.space_above = 0.0004f;
  first.tab_stops = {{36.0f, 1, 2}};
  first.bulleted = true;
  first.attrs = {{"ListLevel", "1"}};
  udf_model::CharStyle style;
  style.family = "Arial";
  style.size = 14.0f;
  style.bold = true;
  // Expected as -65536: the colour is written as a signed 32-bit number with the top byte 0xFF,
  // and 0xFFFF0000 read as signed is 4294901760 - 4294967296.
  style.foreground = udf_model::Color(0xFF0000u);
  first.inlines = {run(0, 10, style, {{"urlLinkData", "a&b"}}),
                   Inline{Inline::Element{"image", 10, 1, {{"imageData", "x"}}}}, run(11, 1)};
  // The page break's own startOffset of 99 must give way to the computed 12, the end of the run
  // before it.
  Element::Container page_break{"page-break", {}, {{"startOffset", "99"}}};
  doc.elements = {Element{first}, Element{page_break}, Element{Paragraph{}}};
  // Page attributes without a typed field follow the typed ones inside the same pageFormat tag.
  doc.page.attrs = {{"gutter", "2"}};
  doc.page.bg_image = udf_model::AttrMap{{"bgImageSource", "resources/modules/3/1.png"}};
  doc.styles = {{"Başlık", "hvl-default", {{"size", "14"}}}};
  // Kept markup is copied after the styles as it stands, without the space before "/>" that the
  // writer puts in its own empty tags.
  doc.raw_extras = {"<webID id=\"7\"/>"};

  EXPECT_EQ(write_content_xml(doc),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<template format_id=\"1.8\">\n"
            "<content><![CDATA[Başlık\tbir\u00B8\n\n\n]]></content>\n"
            "<properties><pageFormat mediaSizeName=\"1\" leftMargin=\"42.52\" rightMargin=\"42.52\" "
            "topMargin=\"42.52\" bottomMargin=\"42.52\" paperOrientation=\"1\" headerFOffset=\"20\" "
            "footerFOffset=\"20\" gutter=\"2\" /><bgImage bgImageSource=\"resources/modules/3/1.png\" />"
            "</properties>\n"
            "<elements resolver=\"hvl-default\">\n"
            "<paragraph Alignment=\"1\" LeftIndent=\"42.52\" TabSet=\"36:1:2\" Bulleted=\"true\" ListLevel=\"1\">"
            "<content startOffset=\"0\" length=\"10\" family=\"Arial\" size=\"14\" bold=\"true\" "
            "foreground=\"-65536\" urlLinkData=\"a&amp;b\" />"
            "<image startOffset=\"10\" length=\"1\" imageData=\"x\" />"
            "<content startOffset=\"11\" length=\"1\" /></paragraph>\n"
            "<page-break startOffset=\"12\" length=\"1\" />\n"
            "<paragraph><content startOffset=\"13\" length=\"1\" /></paragraph>\n"
            "</elements>\n"
            "<styles><style name=\"Başlık\" resolver=\"hvl-default\" size=\"14\" /><style name=\"default\" />"
            "<style name=\"hvl-default\" family=\"Times New Roman\" size=\"12\" /></styles>\n"
            "<webID id=\"7\"/>\n"
            "</template>\n");
}

// Empty rows and cells still get an opening and a closing tag, each on its own line, while a
// container without children, such as the mark, closes itself. Unlike a page break, the mark is
// given no offsets.
TEST(ContentXml, TablesAndContainers) {
  Document doc = Document::blank();
  doc.text = U"a\nb\n";
  udf_model::Table table;
  table.column_count = 2;
  table.attrs = {{"columnSpans", "1,1"}};
  udf_model::TableRow row;
  row.cells.push_back({{Element{paragraph_of({run(0, 2)})}}, {{"cellSpan", "1"}}});
  row.cells.push_back({});
  table.rows = {row, udf_model::TableRow{}};
  Element::Container header{"header", {Element{paragraph_of({run(2, 2)})}}, {{"startPage", "1"}}};
  Element::Container mark{"mark", {}, {{"id", "m"}}};
  doc.elements = {Element{table}, Element{header}, Element{mark}};
  const std::string xml = write_content_xml(doc);
  EXPECT_THAT(xml, HasSubstr("<elements resolver=\"hvl-default\">\n"
                             "<table columnCount=\"2\" columnSpans=\"1,1\">\n"
                             "<row>\n<cell cellSpan=\"1\">\n"
                             "<paragraph><content startOffset=\"0\" length=\"2\" /></paragraph>\n"
                             "</cell>\n<cell>\n</cell>\n</row>\n<row>\n</row>\n</table>\n"
                             "<header startPage=\"1\">\n"
                             "<paragraph><content startOffset=\"2\" length=\"2\" /></paragraph>\n"
                             "</header>\n"
                             "<mark id=\"m\" />\n"
                             "</elements>\n"));
}

// Run-less paragraphs and page breaks are placed after the largest end of
// every inline before them, wherever those lie in the tree.
TEST(ContentXml, MadeUpOffsetsFollowTheLargestEnd) {
  Document doc = Document::blank();
  doc.text = std::u32string(59, U'x');
  // This run ends at 50 + 7 = 57, beyond the 20 reached by the paragraph before it. The page break
  // therefore takes 57 and the empty paragraph 58, although the run sits one level deeper in the
  // header.
  Element::Container header{"header", {Element{paragraph_of({run(50, 7)})}}, {}};
  doc.elements = {Element{paragraph_of({run(0, 20)})}, Element{header},
                  Element{Element::Container{"page-break", {}, {}}}, Element{Paragraph{}}};
  const std::string xml = write_content_xml(doc);
  EXPECT_THAT(xml, HasSubstr("<page-break startOffset=\"57\" length=\"1\" />\n"
                             "<paragraph><content startOffset=\"58\" length=\"1\" /></paragraph>\n"));
}

// A line feed is added only when the text does not already end in one. Empty text becomes a single
// line feed, and two line feeds stay two rather than being reduced to one.
TEST(ContentXml, TextEndsWithOneLineFeed) {
  const struct {
    std::u32string text;
    const char* cdata;
  } cases[] = {
      {U"", "<content><![CDATA[\n]]></content>"},
      {U"abc", "<content><![CDATA[abc\n]]></content>"},
      {U"abc\n", "<content><![CDATA[abc\n]]></content>"},
      {U"\n\n", "<content><![CDATA[\n\n]]></content>"},
  };
  for (const auto& c : cases) {
    Document doc = Document::blank();
    doc.text = c.text;
    EXPECT_THAT(write_content_xml(doc), HasSubstr(c.cdata)) << base::encode_utf8(c.text);
  }
}

// Numbers are written from the floating-point value itself, whatever its
// size; lengths too small to matter are left out.
TEST(ContentXml, Numbers) {
  const struct {
    const char* what;
    std::function<void(Document&)> change;
    const char* present;
    const char* absent;
  } cases[] = {
      {"integral margin", [](Document& d) { d.page.left_margin = 20.0; }, "leftMargin=\"20\"", nullptr},
      {"margin beyond every integer", [](Document& d) { d.page.top_margin = 1e20; },
       "topMargin=\"100000000000000000000\"", nullptr},
      {"negative zero margin", [](Document& d) { d.page.right_margin = -0.0; }, "rightMargin=\"0\"", nullptr},
      {"NaN margin", [](Document& d) { d.page.bottom_margin = std::nan(""); }, "bottomMargin=\"0\"", nullptr},
      {"tiny indent", [](Document& d) { d.elements[0].paragraph()->left_indent = 0.0004f; }, nullptr,
       "LeftIndent"},
      {"smallest indent", [](Document& d) { d.elements[0].paragraph()->left_indent = 0.0005f; },
       "LeftIndent=\"0.0005\"", nullptr},
      {"huge spacing", [](Document& d) { d.elements[0].paragraph()->space_below = 1e20f; },
       "SpaceBelow=\"100000002004087734272\"", nullptr},
      {"infinite hanging", [](Document& d) { d.elements[0].paragraph()->hanging = INFINITY; },
       "Hanging=\"340282346638528859811704183484516925440\"", nullptr},
      {"size a hair off the default", [](Document& d) { d.elements[0].paragraph()->inlines[0].run()->style.size = 12.0004f; },
       nullptr, "size=\"12."},
      {"fractional size", [](Document& d) { d.elements[0].paragraph()->inlines[0].run()->style.size = 10.5f; },
       "size=\"10.5\"", nullptr},
      {"tab position", [](Document& d) { d.elements[0].paragraph()->tab_stops = {{42.52f, 4, 255}}; },
       "TabSet=\"42.52:4:255\"", nullptr},
  };
  for (const auto& c : cases) {
    // The changes reach into the first paragraph and its first run, so every case starts from a
    // document that has both.
    Document doc = one_run(U"x\n");
    c.change(doc);
    const std::string xml = write_content_xml(doc);
    // Either expectation may be null, and a null is skipped. An absent string must be missing from
    // the whole file, including the styles: hvl-default has size="12" there, so the size case
    // looks for size="12. with the dot, which that style does not match.
    if (c.present) {
      EXPECT_THAT(xml, HasSubstr(c.present)) << c.what;
    }
    if (c.absent) {
      EXPECT_THAT(xml, Not(HasSubstr(c.absent))) << c.what;
    }
  }
}

// Missing base styles are added after the document's own. A document's own hvl-default is left
// untouched: it keeps Arial, gains no size, and does not cause a "default" style to be added
// beside it.
TEST(ContentXml, BaseStylesCompleteTheStyleList) {
  const udf_model::NamedStyle own_base{"hvl-default", std::nullopt, {{"family", "Arial"}}};
  const udf_model::NamedStyle other{"Başlık", std::nullopt, {}};
  const struct {
    std::vector<udf_model::NamedStyle> styles;
    const char* expected;
  } cases[] = {
      {{}, "<styles><style name=\"default\" /><style name=\"hvl-default\" family=\"Times New Roman\" size=\"12\" /></styles>"},
      {{own_base}, "<styles><style name=\"hvl-default\" family=\"Arial\" /></styles>"},
      {{other, {"default", std::nullopt, {}}},
       "<styles><style name=\"Başlık\" /><style name=\"default\" />"
       "<style name=\"hvl-default\" family=\"Times New Roman\" size=\"12\" /></styles>"},
  };
  for (const auto& c : cases) {
    Document doc = Document::blank();
    doc.styles = c.styles;
    EXPECT_THAT(write_content_xml(doc), HasSubstr(c.expected));
  }
}

// A value that did not read stays in the node's attribute map under its
// own name. Where the writer also writes that name from the typed field,
// the name must still appear once, or the file would not open again.
TEST(ContentXml, EveryAttributeNameOnce) {
  // Three different outcomes: startOffset is written from the typed field, so its text is dropped;
  // bold is set below and wins over "TRUE"; the typed size is still the default 12 and is not
  // written, so "12,5" survives.
  Document doc = one_run(U"ab\n", {{"startOffset", "başta"}, {"size", "12,5"}, {"bold", "TRUE"}});
  // This reference points into doc.elements and may dangle once the table is pushed below, so all
  // use of it has to come before that.
  Paragraph& p = *doc.elements[0].paragraph();
  p.alignment = 2;
  p.attrs = {{"Alignment", "sağa"}, {"LeftIndent", "geniş"}};
  p.inlines[0].run()->style.bold = true;
  udf_model::Table table;
  table.column_count = 3;
  table.attrs = {{"columnCount", "çok"}};
  doc.elements.push_back(Element{table});
  // Both names are written from typed fields whatever their value, so neither kept text can
  // appear.
  doc.page.attrs = {{"leftMargin", "geniş"}, {"mediaSizeName", "A4"}};
  // The kept "name" loses to the style's real name, but the kept "resolver" stays because the
  // typed resolver is empty.
  doc.styles = {{"Başlık", std::nullopt, {{"name", "eski"}, {"resolver", "hvl-default"}}}};

  const std::string xml = write_content_xml(doc);
  // The leading space makes the whole attribute name match, not the tail of a longer one. Size and
  // name are left out of the list because the styles rightly use them as well.
  for (const char* name : {" startOffset=", " leftMargin=", " mediaSizeName=", " columnCount=", " Alignment=",
                           " bold="}) {
    EXPECT_EQ(count(xml, name), 1u) << name;
  }
  // The typed value wins where it is written; otherwise the kept text stays.
  EXPECT_THAT(xml, HasSubstr("<paragraph Alignment=\"2\" LeftIndent=\"geniş\">"));
  // Size normally comes before bold, as in CanonicalBytes. Here it comes after, since kept
  // attributes follow the typed ones.
  EXPECT_THAT(xml, HasSubstr("length=\"3\" bold=\"true\" size=\"12,5\" />"));
  EXPECT_THAT(xml, HasSubstr("<table columnCount=\"3\">"));
  EXPECT_THAT(xml, HasSubstr("<style name=\"Başlık\" resolver=\"hvl-default\" />"));

  const auto read = udf_io::parse_content_xml(xml);
  // Stops the test here on failure, since the lines below dereference the result.
  ASSERT_TRUE(read.ok()) << read.error().debug();
  EXPECT_EQ(read->elements[0].paragraph()->attrs.at("LeftIndent"), "geniş");
  EXPECT_EQ(read->elements[0].paragraph()->inlines[0].run()->attrs.at("size"), "12,5");
  // The typed count went out and came back; the unreadable text did not.
  EXPECT_EQ(read->elements[1].table()->column_count, 3);
}

// What we write reads the same in a conforming XML reader (libxml2 here),
// which normalises white space in attribute values, turns carriage returns
// into line feeds and refuses characters XML 1.0 does not allow.
class ConformingReader : public testing::Test {
 protected:
  // The value of an XPath string expression over the written content.xml.
  std::string xpath(const Document& doc, const std::string& expression) {
    // The first xmllint run only checks that the file is well formed, so that a broken file is
    // reported as such and not as a wrong value. These are EXPECTs because ASSERT cannot be used
    // in a function that returns a value.
    const auto file = scratch_.write("content.xml", write_content_xml(doc));
    const auto checked = udf_io_test::run_tool("xmllint --noout " + udf_io_test::quoted(file));
    EXPECT_EQ(checked.status, 0) << checked.output;
    // The expression stands in single quotes for the shell, so it must not contain any itself.
    auto result = udf_io_test::run_tool("xmllint --xpath '" + expression + "' " + udf_io_test::quoted(file));
    EXPECT_EQ(result.status, 0) << result.output;
    // Removes just the one line feed that xmllint prints after the value. Text values end in a
    // line feed of their own, which has to survive for the comparisons below.
    if (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
    return result.output;
  }

  // GoogleTest builds a new fixture object for each test, so tests do not share a folder, while
  // the calls within one test do.
  udf_io_test::Scratch scratch_;
};

// A raw tab, line feed or carriage return in an attribute would be read back as a space, so the
// value survives only if these are written as character references.
TEST_F(ConformingReader, AttributeValuesKeepTheirWhiteSpace) {
  const std::string value = "a\tb\nc\rd \"q\" 'a' <&> İş";
  Document doc = one_run(U"x\n", {{"urlLinkData", value}});
  // The startOffset condition picks the run; the text element is also called content but has no
  // such attribute.
  EXPECT_EQ(xpath(doc, "string(//content[@startOffset=0]/@urlLinkData)"), value);
  const auto read = udf_io::parse_content_xml(write_content_xml(doc));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->elements[0].paragraph()->inlines[0].run()->attrs.at("urlLinkData"), value);
}

// A raw "]]>" would close the CDATA section early, and a raw carriage return would be read as a
// line feed, with CR LF shrinking to one character and shifting later offsets. References are not
// recognised inside CDATA, so a carriage return has to be written outside a section.
TEST_F(ConformingReader, TextKeepsCarriageReturnsAndCdataEnds) {
  const std::u32string text = U"a]]>b]]]]>>c\rd\r\ne\t]]\n";
  Document doc = one_run(text);
  EXPECT_EQ(xpath(doc, "string(/template/content)"), base::encode_utf8(text));
  const auto read = udf_io::parse_content_xml(write_content_xml(doc));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->text, text);
}

// Each character XML cannot carry becomes one U+FFFD, so every offset after
// it still points at the same character.
TEST_F(ConformingReader, ForbiddenCharactersBecomeOneReplacementEach) {
  // Gives ten characters, with the forbidden ones at 1, 3, 5, 6 and 8. The lone surrogate and the
  // value above 0x10FFFF are appended as numbers because a string literal cannot spell them.
  std::u32string text = U"a\u0001b\uFFFEc";
  text += static_cast<char32_t>(0xD800);
  text += static_cast<char32_t>(0x110000);
  text += U"d\u000B\n";
  Document doc = one_run(text, {{"note", "x\x01y\xFFz\xEF\xBF\xBEw"}});
  // The second run starts right after four of the replaced characters, so finding it at 7 shows
  // that offsets hold. Its note has a control character, a byte that is never valid UTF-8, and the
  // three-byte form of U+FFFE; each becomes one replacement, the three bytes together counting as
  // one.
  doc.elements[0].paragraph()->inlines = {run(0, 7), run(7, 3, {}, {{"note", "x\x01y\xFFz\xEF\xBF\xBEw"}})};
  // Kept markup carries forbidden characters raw or as references; those in
  // CDATA sections and comments are plain text.
  doc.raw_extras = {"<kept a=\"\x02\"/>",
                    "<ozel b=\"&#x2;\">a&#1;b&#9;c&#xFFFE;<![CDATA[&#3;]]><!-- &#4; --></ozel>"};

  // References 1 and xFFFE are replaced, while 9 is a permitted tab and is kept. The "&#3;" in the
  // CDATA section remains four literal characters, and the comment adds nothing to the string
  // value.
  EXPECT_EQ(xpath(doc, "string(/template/ozel)"), "a\uFFFDb\tc\uFFFD&#3;");
  EXPECT_EQ(xpath(doc, "string(/template/ozel/@b)"), "\uFFFD");
  EXPECT_EQ(xpath(doc, "string(/template/content)"),
            "a\uFFFDb\uFFFDc\uFFFD\uFFFDd\uFFFD\n");
  EXPECT_EQ(xpath(doc, "string(//content[@startOffset=7]/@note)"), "x\uFFFDy\uFFFDz\uFFFDw");
  EXPECT_EQ(xpath(doc, "string(/template/kept/@a)"), "\uFFFD");
  const auto read = udf_io::parse_content_xml(write_content_xml(doc));
  ASSERT_TRUE(read.ok());
  // Equal sizes show that no character was dropped or widened; the next line checks that the
  // second run's range still holds "d", the replaced vertical tab and the line feed.
  EXPECT_EQ(read->text.size(), text.size());
  EXPECT_EQ(read->text.substr(7, 3), U"d\uFFFD\n");
}

}  // namespace
