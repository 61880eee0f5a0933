// content.xml into the document: its errors, its tolerances and the places
// where what the file says and what the model holds differ.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "support.h"
#include "udf_io/read.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using udf_io::UdfError;
using udf_io_test::content_xml;
using udf_model::Document;
using udf_model::Element;
using Kind = UdfError::Kind;

// For XML that is expected to read; the error cases call the reader directly. After a failure the
// test goes on with an empty document.
Document parse(const std::string& xml) {
  auto doc = udf_io::parse_content_xml(xml);
  EXPECT_TRUE(doc.ok()) << doc.error().debug();
  return std::move(doc).value_or(Document{});
}

// `count` containers, each inside the one before, inside `elements`.
std::string nested(std::size_t count, bool innermost_empty) {
  // nested(2, false) gives "<box><box></box></box>" and nested(2, true) gives "<box><box/></box>";
  // a count of 0 gives an empty string.
  std::string open, close;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 == count && innermost_empty) {
      open += "<box/>";
    } else {
      open += "<box>";
      close = "</box>" + close;
    }
  }
  return open + close;
}

TEST(ParseContentXml, Errors) {
  // The root is left open on purpose: a case that appends a fragment and stops is a file cut off
  // at that point.
  const std::string head = "<template format_id=\"1.8\">";
  // A cut file is blamed on the innermost element the reader was handling: "cut in cell" names the
  // cell, not its row, yet inside a kept element the kept one is named and not the <x> in it. A
  // format id is not trimmed, so " 1.8" is refused. In "too deep through cells", 64 * 5 is the
  // length of 64 "<box>" tags, so the table lands inside the 64th box and the box in its cell goes
  // past the limit: depth keeps counting through tables.
  const struct {
    // Names the case in a failure, since all the cases share the same lines of checks.
    const char* what;
    std::string xml;
    Kind kind;
    std::string message;  // exact, or a prefix when it ends with the reader's own words
    // False by default, so a row that leaves it out has its message compared in full.
    bool prefix = false;
  } cases[] = {
      {"no root", "<?xml version=\"1.0\"?><other/>", Kind::Xml, "<template> kök elementi bulunamadı"},
      {"empty root tag", "<template format_id=\"1.8\"/>", Kind::Xml, "<template> kök elementi bulunamadı"},
      {"no format id", "<template></template>", Kind::UnsupportedFormat, "format_id yok"},
      {"empty format id", "<template format_id=\"\"></template>", Kind::UnsupportedFormat, "format_id yok"},
      {"unknown format", "<template format_id=\"1.6\"></template>", Kind::UnsupportedFormat, "1.6"},
      {"format with spaces", "<template format_id=\" 1.8\"></template>", Kind::UnsupportedFormat, " 1.8"},
      {"cut in template", head + "<styles/>", Kind::Xml, "kapanmayan <template>"},
      {"cut in content", head + "<content><![CDATA[abc]]>", Kind::Xml, "kapanmayan <content>"},
      {"cut in properties", head + "<properties><pageFormat/>", Kind::Xml, "kapanmayan <properties>"},
      {"cut in elements", head + "<elements><paragraph/>", Kind::Xml, "kapanmayan <elements>"},
      {"cut in paragraph", head + "<elements><paragraph><content/>", Kind::Xml, "kapanmayan <paragraph>"},
      {"cut in table", head + "<elements><table>", Kind::Xml, "kapanmayan <table>"},
      {"cut in row", head + "<elements><table><row>", Kind::Xml, "kapanmayan <row>"},
      {"cut in cell", head + "<elements><table><row><cell><paragraph/>", Kind::Xml, "kapanmayan <cell>"},
      {"cut in header", head + "<elements><header>", Kind::Xml, "kapanmayan <header>"},
      {"cut in styles", head + "<styles><style/>", Kind::Xml, "kapanmayan <styles>"},
      {"cut in kept element", head + "<webID><x>", Kind::Xml, "kapanmayan <webID>"},
      {"cut in inline", head + "<elements><paragraph><image>", Kind::Xml, "kapanmayan <image>"},
      {"duplicate attribute", head + "<elements><paragraph><content length=\"1\" length=\"2\"/>", Kind::Xml,
       "öznitelik iki kez yazılmış: length", true},
      {"duplicate in a kept element", head + "<webID id=\"1\" id=\"2\"/>", Kind::Xml,
       "öznitelik iki kez yazılmış: id", true},
      {"mismatched end tag", head + "<elements></styles>", Kind::Xml, "kapanış etiketi </styles>", true},
      {"bad entity in the text", head + "<content>a &bogus; b</content></template>", Kind::Xml,
       "tanımsız varlık &bogus;", true},
      {"bad UTF-8", head + "<content><![CDATA[\xC3\x28]]></content></template>", Kind::Xml, "geçersiz UTF-8",
       true},
      {"too deep", head + "<elements>" + nested(65, false) + "</elements></template>", Kind::Xml,
       "belge fazla iç içe geçmiş (derinlik > 64) \u2014 bozuk dosya olabilir"},
      {"too deep through cells", head + "<elements>" + nested(64, false).insert(64 * 5, "<table><row><cell><box></box></cell></row></table>") + "</elements></template>",
       Kind::Xml, "belge fazla iç içe geçmiş (derinlik > 64) \u2014 bozuk dosya olabilir"},
  };
  for (const auto& c : cases) {
    const auto result = udf_io::parse_content_xml(c.xml);
    // Has to be an ASSERT, because error() is read below and exists only on failure; the first
    // case that parses ends the test.
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error().kind, c.kind) << c.what;
    if (c.prefix) {
      EXPECT_THAT(result.error().message, StartsWith(c.message)) << c.what;
    } else {
      EXPECT_EQ(result.error().message, c.message) << c.what;
    }
  }
}

TEST(ParseContentXml, DepthLimitIsOnBlockNesting) {
  const std::string head = "<template format_id=\"1.8\"><elements>";
  const std::string tail = "</elements></template>";
  // The limit is inclusive: 64 open containers read, and the error table shows that 65 do not.
  EXPECT_TRUE(udf_io::parse_content_xml(head + nested(64, false) + tail).ok());
  // The 65th box is an empty-element tag, which opens no level, so it passes where an open pair
  // would fail.
  EXPECT_TRUE(udf_io::parse_content_xml(head + nested(65, true) + tail).ok());
  // Deep markup inside an inline or a kept element is not block nesting.
  std::string deep;
  // 200 levels are far past the limit of 64, so the document reads only if such markup is not
  // counted.
  for (int i = 0; i < 200; ++i) deep += "<x>";
  for (int i = 0; i < 200; ++i) deep += "</x>";
  EXPECT_TRUE(udf_io::parse_content_xml(head + "<paragraph><image>" + deep + "</image></paragraph>" + tail).ok());
}

TEST(ParseContentXml, TypedAttributesThatDoNotReadStayAsText) {
  const Document doc = parse(content_xml(
      "abcdef\n",
      "<paragraph Alignment=\"7\"><content startOffset=\"0\" length=\"1\" size=\"12,5\" bold=\"TRUE\" /></paragraph>"
      "<paragraph Alignment=\"x\" LeftIndent=\"inf\" Bulleted=\"yes\">"
      "<content startOffset=\"1\" length=\"-1\" foreground=\"mavi\" background=\" -1 \" family=\"\" /></paragraph>"
      "<table columnCount=\"x\"><row><cell/><cell><paragraph/></cell></row></table>"
      "<table columnCount=\"2\"/>"));
  const auto& p1 = *doc.elements[0].paragraph();
  // "7" is a number but no known alignment: it becomes 0 and leaves no trace, while "x" in the
  // second paragraph is no number and is kept as text.
  EXPECT_EQ(p1.alignment, 0);
  EXPECT_FALSE(p1.attrs.contains("Alignment"));
  const auto& r1 = *p1.inlines[0].run();
  // The style has 12 and the attributes keep the full text, so the part after the comma is not
  // lost.
  EXPECT_EQ(r1.style.size, 12.0f);
  EXPECT_EQ(r1.attrs.at("size"), "12,5");
  // Only the exact spelling "true" sets a flag. Any other value counts as false and is not kept as
  // text, as with Bulleted="yes" below.
  EXPECT_FALSE(r1.style.bold);
  EXPECT_FALSE(r1.attrs.contains("bold"));

  const auto& p2 = *doc.elements[1].paragraph();
  // "inf" is refused as a measure, though the usual C++ number parsers accept it, so no infinite
  // indent gets into the model.
  EXPECT_EQ(p2.attrs, (udf_model::AttrMap{{"Alignment", "x"}, {"LeftIndent", "inf"}}));
  EXPECT_FALSE(p2.bulleted);
  const auto& r2 = *p2.inlines[0].run();
  // A negative length does not read as an unsigned number: the run gets 0 and the text goes to the
  // attributes.
  EXPECT_EQ(r2.length, 0u);
  // Spaces around a colour's number are allowed, unlike in the format id; -1 has all bits set and
  // so gives white.
  EXPECT_EQ(r2.style.background, udf_model::Color::white());
  // An empty family is a value like any other, not replaced by a default.
  EXPECT_EQ(r2.style.family, "");
  EXPECT_EQ(r2.attrs, (udf_model::AttrMap{{"foreground", "mavi"}, {"length", "-1"}}));

  const auto& table = *doc.elements[2].table();
  // A column count that does not read becomes 0 and is dropped, where a paragraph's Alignment
  // would have been kept as text.
  EXPECT_EQ(table.column_count, 0);
  EXPECT_TRUE(table.attrs.empty());
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0].cells.size(), 1u) << "an empty-element cell is dropped";

  // An empty-element table has no rows to hold, so it becomes a container, and its columnCount
  // stays an attribute.
  ASSERT_NE(doc.elements[3].container(), nullptr);
  EXPECT_EQ(doc.elements[3].container()->name, "table");
  EXPECT_EQ(doc.elements[3].container()->attrs.at("columnCount"), "2");
}

// Unknown wrappers inside a table or a row are passed over, their rows and
// cells still the table's; an end tag inside a wrapper, even one named
// "table" or "row", ends neither.
TEST(ParseContentXml, TablesAndRowsEndAtTheirOwnEndTag) {
  // The cell needs content and its own end tag, because an empty-element cell would be dropped and
  // not counted.
  const std::string cell = "<cell><paragraph><content startOffset=\"0\" length=\"1\"/></paragraph></cell>";
  const Document doc = parse(content_xml(
      "ab\n", "<table columnCount=\"1\"><row>" + cell + "</row>" +
                  "<sar><table><x/></table></sar>" +                           // a nested table's end tag
                  "<row><sar><row></row></sar>" + cell + "<sar>" + cell + "</sar></row>" +  // and a row's
                  "<sar><row>" + cell + "</row></sar>" +                        // a wrapped row
                  "</table><paragraph/>"));
  ASSERT_EQ(doc.elements.size(), 2u) << "the rows after a nested end tag stay in the table";
  const udf_model::Table* table = doc.elements[0].table();
  ASSERT_NE(table, nullptr);
  // The three rows are the plain one, the one with wrapped cells and the one inside <sar>. The
  // table and the row nested in wrappers add no rows of their own.
  ASSERT_EQ(table->rows.size(), 3u);
  EXPECT_EQ(table->rows[0].cells.size(), 1u);
  // One cell stands directly in the row after the wrapped <row></row>, the other in a second
  // <sar>; ending the row at the inner end tag would lose both.
  EXPECT_EQ(table->rows[1].cells.size(), 2u) << "a wrapped cell is the row's own";
  EXPECT_EQ(table->rows[2].cells.size(), 1u);
  // An empty-element paragraph is still a Paragraph, unlike an empty-element table.
  EXPECT_NE(doc.elements[1].paragraph(), nullptr);
}

TEST(ParseContentXml, OffsetsAreCappedAndTheTerminatorFound) {
  const Document capped = parse(content_xml(
      "ab\n", "<paragraph><content startOffset=\"9223372036854775808\" length=\"18446744073709551615\"/></paragraph>"));
  const auto& run = *capped.elements[0].paragraph()->inlines[0].run();
  // The start is 2^63, one more than a signed 64-bit number holds, and the length is 2^64 - 1, the
  // largest unsigned one; both are capped, not refused.
  EXPECT_EQ(run.start, udf_model::kMaxInlineOffset);
  EXPECT_EQ(run.length, udf_model::kMaxInlineOffset);
  EXPECT_FALSE(capped.trailing_terminator);

  // The terminator is a last newline that no inline covers. "abc\n" has four characters, so length
  // 3 leaves the newline over and length 4 takes it in; in "abc" with length 2 the character left
  // over is no newline.
  const struct {
    const char* text;
    const char* length;
    bool terminator;
  } cases[] = {{"abc\n", "3", true}, {"abc\n", "4", false}, {"abc", "2", false}, {"", "0", false}};
  for (const auto& c : cases) {
    const Document doc = parse(content_xml(
        c.text, std::string("<paragraph><content startOffset=\"0\" length=\"") + c.length + "\"/></paragraph>"));
    EXPECT_EQ(doc.trailing_terminator, c.terminator) << c.text << " " << c.length;
  }
}

TEST(ParseContentXml, TextJoinsSectionsAndDecodedText) {
  const std::string xml = "<template format_id=\"1.8\"><content>\n  <![CDATA[a\r\n]]> &lt;&#13;&#x130; <x>skip</x>"
                          "<![CDATA[ b ]]><!-- c --></content></template>";
  // Outside CDATA the blanks around each piece of text are dropped, so "\n  " gives nothing, while
  // " b " inside CDATA keeps its spaces. The tags of <x> vanish but its text stays, and "\r\n" is
  // not folded into "\n" as XML line-end handling would do.
  EXPECT_EQ(parse(xml).text, U"a\r\n<\r\u0130skip b ");
}

// Long text is decoded in pieces: letters of every length, ASCII stretches
// the decoder takes eight bytes at a time, and the end of the text, must
// come out the same wherever a piece ends.
TEST(ParseContentXml, LongTextDecodesAsWholeWhereverItsPiecesEnd) {
  // Lengths of 1, 9, 2, 3 and 4 bytes; the nine ASCII letters are one more than the decoder's
  // stride of eight.
  const char* const letters[] = {"a", "bcdefghij", "\xC5\x9F", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};  // ş € 😀
  // Each lead moves all that follows by one byte, so a boundary at a fixed place falls at
  // different points within the letters.
  for (std::size_t lead = 0; lead < 12; ++lead) {
    std::string utf8(lead, 'x');
    // Steps of 7 modulo 5 visit all five entries before repeating: with lead 0 the order is 0, 2,
    // 4, 1, 3.
    for (std::size_t i = 0; utf8.size() < 5000; ++i) utf8 += letters[(i * 7 + lead) % std::size(letters)];
    // Besides the whole text, cuts from 1016 to 1035 bytes put the end of the text just before, at
    // and just after 1024.
    for (const std::size_t size : {utf8.size(), std::size_t{1016 + lead}, std::size_t{1024 + lead}}) {
      // The cut may fall inside a letter, so trailing continuation bytes and then their lead byte
      // are removed. A complete multi-byte letter at the end goes too, which is harmless: the text
      // only has to be valid UTF-8.
      std::string text = utf8.substr(0, size);
      while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
      if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
      const std::u32string expected = base::decode_utf8(text);
      const Document doc = parse(content_xml(text, ""));
      // The size comes first, so that a lost or doubled letter shows as a difference in count
      // before the long texts are compared.
      ASSERT_EQ(doc.text.size(), expected.size()) << lead << " " << size;
      EXPECT_EQ(doc.text, expected) << lead << " " << size;
    }
  }
}

TEST(ParseContentXml, AttributeValuesAreDecodedNotNormalised) {
  const Document doc = parse(content_xml(
      "a\n", "<paragraph note=\"a&#9;b&#10;c&#13;d\" raw=\"a\tb\nc\" q='&quot;&apos;&lt;&gt;&amp;&#x15F;'/>"));
  // A tab or newline gives the same value whether written raw or as a reference, and a value in
  // single quotes is read like one in double quotes.
  EXPECT_EQ(doc.elements[0].paragraph()->attrs,
            (udf_model::AttrMap{{"note", "a\tb\nc\rd"}, {"q", "\"'<>&ş"}, {"raw", "a\tb\nc"}}));
}

TEST(ParseContentXml, TopLevelPartsInAnyOrder) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?><!DOCTYPE template>"
      "<wrapper><template format_id=\"1.4\" extra=\"x\">"
      "<styles><style name=\"a\"/></styles>"
      "<properties><bgImage bgImageData=\"x\"/><pageFormat leftMargin=\"10\"/><bgImage bgImageSource=\"s\"/></properties>"
      "<content><![CDATA[eski]]></content><content><![CDATA[yeni\n]]></content>"
      "<elements resolver=\"r\"><paragraph/></elements><elements/>"
      "  <webID id=\"42\" />  <notes a=\"1\">\n<n/>\n</notes>"
      "<styles><style name=\"b\" resolver=\"a\"><inner/></style><other/></styles>"
      "</template></wrapper>";
  const Document doc = parse(xml);
  EXPECT_EQ(doc.format_id, "1.4");
  // A later <content> replaces the earlier one, whereas the styles of both <styles> elements are
  // collected.
  EXPECT_EQ(doc.text, U"yeni\n");
  EXPECT_EQ(doc.page.left_margin, 10.0);
  ASSERT_TRUE(doc.page.bg_image.has_value()) << "a background after the page format stays";
  // The later background replaces the earlier one as a whole: bgImageData is gone, not merged in.
  EXPECT_EQ(*doc.page.bg_image, (udf_model::AttrMap{{"bgImageSource", "s"}}));
  EXPECT_EQ(doc.resolver, "r");
  EXPECT_EQ(doc.elements.size(), 1u) << "an empty-element <elements/> is kept as text, not read";
  // Each extra runs from its own "<" to its own end, without the blanks between elements but with
  // the line breaks inside <notes>.
  EXPECT_EQ(doc.raw_extras,
            (std::vector<std::string>{"<elements/>", "<webID id=\"42\" />", "<notes a=\"1\">\n<n/>\n</notes>"}));
  // Neither <inner/> within a style nor <other/> beside it counts as a style.
  ASSERT_EQ(doc.styles.size(), 2u);
  EXPECT_EQ(doc.styles[1].name, "b");
  EXPECT_EQ(doc.styles[1].resolver, "a");
  EXPECT_EQ(doc.uyap_web_id(), "42");
}

// A second root is read into the same document.
TEST(ParseContentXml, LaterRootAddsToTheDocument) {
  const Document doc = parse(
      "<template format_id=\"1.8\"><styles><style name=\"a\"/></styles></template>"
      "<template format_id=\"1.5\"><styles><style name=\"b\"/></styles></template>");
  // The later format id wins while the styles add up, so reading the second root does not start
  // from a fresh document.
  EXPECT_EQ(doc.format_id, "1.5");
  EXPECT_EQ(doc.styles.size(), 2u);
}

TEST(UdfError, DebugForm) {
  EXPECT_EQ(UdfError::xml("kapanmayan <template>").debug(), "Xml(\"kapanmayan <template>\")");
  // Quotes and backslashes are escaped, the common controls get their short forms, and others,
  // 0x7F included, are written in hex without leading zeros.
  EXPECT_EQ(UdfError::container("a \"b\" \\ c\n\t\r\x01\x7F").debug(),
            "Container(\"a \\\"b\\\" \\\\ c\\n\\t\\r\\u{1}\\u{7f}\")");
  // Letters and signs outside ASCII are printed as they are.
  EXPECT_EQ(UdfError::unsupported_format("1.6 — İ").debug(), "UnsupportedFormat(\"1.6 — İ\")");
}

}  // namespace
