/*
 * Feeds in-memory strings to xml::Reader and compares what it reports with expected values. Most
 * tests go through trace, which pulls events with next() until the end or the first error and
 * turns each into a line with describe, so a whole document is compared as one list of strings.
 * Tests about source ranges, raw values, depth or calls made after an error drive a Reader
 * directly. Malformed and tolerated inputs are kept as tables, one row per rule.
 */
#include "xml/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "xml/text.h"

namespace {

using testing::HasSubstr;
using xml::EventKind;

// Each event as one line: kind, name, attributes (decoded), content.
std::string describe(const xml::Event& e) {
  switch (e.kind) {
    case EventKind::start_tag:
    case EventKind::empty_tag: {
      // An empty-element tag gets its own prefix so that it can't be mistaken for a start tag: <b
      // x="1"/> becomes "</>b x=[1]", while <b x="1"> becomes "<b x=[1]".
      std::string s = e.kind == EventKind::start_tag ? "<" : "</>";
      s += std::string(e.name);
      for (const auto& a : e.attributes) s += " " + std::string(a.name) + "=[" + a.value() + "]";
      return s;
    }
    case EventKind::end_tag: return "</" + std::string(e.name) + ">";
    // Text goes through text(), which resolves references; the kinds below use content, the
    // characters as they stand in the source. The brackets make white space at either edge visible
    // in a comparison.
    case EventKind::text: return "text[" + e.text() + "]";
    case EventKind::cdata: return "cdata[" + std::string(e.content) + "]";
    case EventKind::comment: return "comment[" + std::string(e.content) + "]";
    case EventKind::processing_instruction: return "pi " + std::string(e.name) + "[" + std::string(e.content) + "]";
    case EventKind::declaration: return "declaration[" + std::string(e.content) + "]";
    case EventKind::doctype: return "doctype";
    case EventKind::end_of_input: return "end";
  }
  // The switch has no default label, so a compiler that warns about unhandled enumerators can
  // point out a new kind. This return serves a value outside the listed ones.
  return "?";
}

// Every event up to the end, or the error as the last line.
std::vector<std::string> trace(std::string_view input, xml::Options options = {}) {
  xml::Reader reader(input, options);
  std::vector<std::string> lines;
  for (;;) {
    auto e = reader.next();
    if (!e.ok()) {
      // The events before the error stay in the list, so back() is the error and the earlier lines
      // show how far reading got.
      lines.push_back("error: " + e.error());
      return lines;
    }
    // Added before the test for the end, so that a document read without error has "end" as its
    // last line.
    lines.push_back(describe(*e));
    if (e->kind == EventKind::end_of_input) return lines;
  }
}

using Lines = std::vector<std::string>;

TEST(XmlReader, ReportsEveryKindOfEvent) {
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
      "<!DOCTYPE template>\n"
      "<template format_id=\"1.8\">\n"
      "  <content><![CDATA[Satır 1\n  ]]></content>\n"
      "  <!-- not -->\n"
      "  <?hedef veri ?>\n"
      "  <paragraph Alignment='3'><content startOffset=\"0\" length=\"9\" /></paragraph>\n"
      "  <webID id=\"a&amp;b\">Değer &lt;1&gt; &#x131;</webID>\n"
      "</template>\n";
  // The line breaks and indentation between elements yield no text events, because trimming is on
  // by default and leaves nothing of them. Inside the CDATA section, the comment, the processing
  // instruction and the declaration, white space stays, as in "pi hedef[veri ]".
  EXPECT_EQ(trace(doc), (Lines{"declaration[version=\"1.0\" encoding=\"UTF-8\" ]", "doctype",
                               "<template format_id=[1.8]", "<content", "cdata[Satır 1\n  ]", "</content>",
                               "comment[ not ]", "pi hedef[veri ]", "<paragraph Alignment=[3]",
                               "</>content startOffset=[0] length=[9]", "</paragraph>", "<webID id=[a&b]",
                               "text[Değer <1> ı]", "</webID>", "</template>", "end"}));
}

TEST(XmlReader, TrimsTextOnlyWhenAsked) {
  const std::string doc = "<a> \t x y \r\n<b/>\n \n<![CDATA[  z  ]]></a>";
  EXPECT_EQ(trace(doc), (Lines{"<a", "text[x y]", "</>b", "cdata[  z  ]", "</a>", "end"}));
  xml::Options keep;
  keep.trim_text = false;
  // With trimming off, the white space between <b/> and the CDATA section becomes a text event of
  // its own. The CDATA content is the same under both settings.
  EXPECT_EQ(trace(doc, keep),
            (Lines{"<a", "text[ \t x y \r\n]", "</>b", "text[\n \n]", "cdata[  z  ]", "</a>", "end"}));
}

// Attribute values: references decoded, everything else as written, so a
// formula's source or a link with tabs and line breaks survives.
TEST(XmlReader, AttributeValuesKeepTheirWhiteSpace) {
  // The first value holds a literal tab and CR LF, which a conforming parser would turn into
  // spaces; the second holds a tab and a line feed as references, which such a parser keeps too.
  xml::Reader reader("<f latexSource=\"a\tb\r\nc  d\" link='x&#9;y&#10;z &amp; &quot;q&quot; &apos;'/>");
  const auto e = reader.next();
  ASSERT_TRUE(e.ok()) << e.error();
  ASSERT_EQ(e->attributes.size(), 2u);
  EXPECT_EQ(e->attributes[0].value(), "a\tb\r\nc  d");
  EXPECT_EQ(e->attributes[1].value(), "x\ty\nz & \"q\" '");
  EXPECT_EQ(e->attributes[1].raw_value, "x&#9;y&#10;z &amp; &quot;q&quot; &apos;");
}

// Escaping and reading back give the text unchanged.
TEST(XmlText, EscapedValuesReadBackUnchanged) {
  // Chosen for what escaping can break: nothing at all, both quote characters, line ends, control
  // characters, and text that already looks like a reference, whose '&' must itself be escaped to
  // come back as "&amp; değil".
  const std::string values[] = {"", "düz metin", "a & b < c > d \"e\" 'f'", "sekme\tsatır\nbaşı\r\n", "&amp; değil",
                                "\x01\x1F kontrol"};
  for (const auto& v : values) {
    std::string doc = "<e a=\"";
    xml::append_escaped(doc, v);
    doc += "\">";
    xml::append_escaped(doc, v);
    doc += "</e>";
    xml::Options keep;
    // One of the values ends in a line break, which trimming must not get a chance to remove.
    keep.trim_text = false;
    xml::Reader reader(doc, keep);
    const auto start = reader.next();
    ASSERT_TRUE(start.ok()) << start.error();
    EXPECT_EQ(start->attributes[0].value(), v);
    EXPECT_EQ(xml::decode(start->attributes[0].raw_value), v);
    // An empty value leaves nothing between the two tags, so there is no text event to ask for.
    if (!v.empty()) {
      EXPECT_EQ(reader.next()->text(), v);
    }
  }
  std::string out;
  xml::append_escaped(out, "a\tb");
  // A tab has to be written as a reference: a conforming parser reads a literal tab in an
  // attribute value as a space.
  EXPECT_EQ(out, "a&#9;b");
}

// The source range of every event, and of a whole element, are exact, so
// that an element nobody understands can be kept verbatim.
TEST(XmlReader, GivesTheSourceOfEveryEventAndElement) {
  // The outer webID contains two more of the same name, one of them empty and one with its own end
  // tag. A search for the first </webID> would stop at the inner one, so the reader has to follow
  // the nesting. The ç takes two bytes, which shows that ranges count bytes.
  const std::string doc = "<t>\n  <webID id=\"1\"><x><webID/>ç</x><webID>i</webID></webID> <y/></t>";
  xml::Reader reader(doc);
  EXPECT_EQ(reader.next()->source.begin, 0u);
  const auto start = reader.next();
  ASSERT_TRUE(start.ok());
  EXPECT_EQ(doc.substr(start->source.begin, start->source.end - start->source.begin), "<webID id=\"1\">");
  // Called after next() has returned the start tag. The range still begins at that tag, not behind
  // it, and runs through the matching end tag.
  const auto element = reader.skip_element();
  ASSERT_TRUE(element.ok()) << element.error();
  EXPECT_EQ(doc.substr(element->begin, element->end - element->begin),
            "<webID id=\"1\"><x><webID/>ç</x><webID>i</webID></webID>");
  // Reading resumes right behind the skipped element; the space before <y/> is trimmed away.
  const auto empty = reader.next();
  EXPECT_EQ(doc.substr(empty->source.begin, empty->source.end - empty->source.begin), "<y/>");
  // Only <t> is open here: the skipped element has been closed and the empty tag adds no level.
  EXPECT_EQ(reader.depth(), 1u);
}

// One malformed input and the error expected for it. The message leaves out the "error: " prefix,
// which trace adds.
struct ErrorCase {
  const char* name;
  std::string input;
  std::string message;  // the whole error text, position included
};

// Positions are byte offsets from 0. A wrong construct is reported where it starts: in <a><b></a>
// the end tag begins at byte 6. A construct cut off by the end of input is also reported at its
// start, so <a><b x="1" gives 3, whereas an element left open is reported at the end of input:
// <a><b>x</b> is 11 bytes long and gives 11. For invalid UTF-8 it is the offending sequence's
// first byte.
TEST(XmlReader, MalformedInputGivesAnErrorWithItsPosition) {
  const ErrorCase cases[] = {
      {"mismatched end tag", "<a><b></a>", "kapanış etiketi </a> açık olan <b> ile eşleşmiyor (bayt 6)"},
      {"end tag with nothing open", "<a/></a>", "açılmamış element için kapanış etiketi </a> (bayt 4)"},
      {"unclosed element", "<a><b>x</b>", "kapanmamış element <a> (bayt 11)"},
      {"duplicate attribute", "<a x=\"1\" y=\"2\" x=\"3\"/>", "öznitelik iki kez yazılmış: x (bayt 15)"},
      {"unknown entity", "<a>&nbsp;</a>", "tanımsız varlık &nbsp; (bayt 3)"},
      {"entity without semicolon", "<a>AT&T</a>", "geçersiz varlık başvurusu (bayt 5)"},
      {"reference to zero", "<a>&#0;</a>", "karakter olmayan bir sayıya başvuru &#0; (bayt 3)"},
      {"reference to a surrogate", "<a v='&#xD800;'/>", "karakter olmayan bir sayıya başvuru &#xD800; (bayt 6)"},
      {"reference above U+10FFFF", "<a>&#x110000;</a>", "karakter olmayan bir sayıya başvuru &#x110000; (bayt 3)"},
      {"bad entity in an attribute", "<a v=\"&bogus;\"/>", "tanımsız varlık &bogus; (bayt 6)"},
      {"'<' in an attribute", "<a v=\"1<2\"/>", "öznitelik değerinde '<' bulunamaz (bayt 7)"},
      {"unquoted value", "<a v=1/>", "öznitelik değeri tırnak içinde değil: v (bayt 5)"},
      {"no '='", "<a v \"1\"/>", "öznitelik adından sonra '=' bekleniyordu: v (bayt 5)"},
      {"attributes run together", "<a x=\"1\"y=\"2\"/>", "öznitelikten önce boşluk bekleniyordu (bayt 8)"},
      {"name starting with a digit", "<1a/>", "'<' işaretinden sonra element adı bekleniyordu (bayt 1)"},
      {"empty end tag", "<a></>", "'</' işaretinden sonra element adı bekleniyordu (bayt 5)"},
      {"slash inside a tag", "<a / >", "'/' işaretinden sonra '>' bekleniyordu (bayt 4)"},
      {"invalid UTF-8 in text", "<a>ok\xC3(</a>", "geçersiz UTF-8 (bayt 5)"},
      {"invalid UTF-8 in a value", "<a v=\"\xFF\"/>", "geçersiz UTF-8 (bayt 6)"},
      {"invalid UTF-8 in a name", "<a\xE2\x82/>", "geçersiz UTF-8 (bayt 2)"},
      {"invalid UTF-8 in CDATA", "<a><![CDATA[\xED\xA0\x80]]></a>", "geçersiz UTF-8 (bayt 12)"},
      {"tag cut off", "<a><b x=\"1\"", "beklenmeyen girdi sonu: kapanmamış etiket <b> (bayt 3)"},
      {"value cut off", "<a x=\"1", "beklenmeyen girdi sonu: kapanmamış etiket <a> (bayt 0)"},
      {"lone '<' at the end", "<a><", "beklenmeyen girdi sonu: yarım etiket (bayt 3)"},
      {"comment cut off", "<a><!-- x -", "beklenmeyen girdi sonu: kapanmamış yorum (bayt 3)"},
      {"CDATA cut off", "<a><![CDATA[x]]", "beklenmeyen girdi sonu: kapanmamış CDATA bölümü (bayt 3)"},
      {"processing instruction cut off", "<a><?p x?", "beklenmeyen girdi sonu: kapanmamış işleme talimatı (bayt 3)"},
      {"DOCTYPE cut off", "<!DOCTYPE a [ <!ENTITY x \">\"> ", "beklenmeyen girdi sonu: kapanmamış DOCTYPE (bayt 0)"},
      {"double hyphen in a comment", "<a><!-- a -- b --></a>", "yorum içinde '--' bulunamaz (bayt 10)"},
      {"']]>' in text", "<a>x]]>y</a>", "metin içinde ']]>' bulunamaz (bayt 4)"},
      {"declaration after the start", "\n<?xml version=\"1.0\"?><a/>", "XML bildirimi yalnızca belgenin başında olabilir (bayt 1)"},
      {"reserved target", "<a><?XML x?></a>", "işleme talimatının hedefi 'XML' olamaz (bayt 5)"},
      {"DOCTYPE inside an element", "<a><!DOCTYPE a></a>", "DOCTYPE bir elementin içinde olamaz (bayt 3)"},
      {"unknown markup", "<a><!ELEMENT a></a>", "'<!' ile başlayan tanınmayan işaretleme (bayt 3)"},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure's output, since all rows share the same assertions.
    SCOPED_TRACE(c.name);
    const Lines lines = trace(c.input);
    ASSERT_FALSE(lines.empty());
    // Only the last line is compared; events reported before the error are not checked here.
    EXPECT_EQ(lines.back(), "error: " + c.message);
  }
}

// A tag with a great many attributes: every one is checked, in linear time.
TEST(XmlReader, FindsADuplicateAmongManyAttributes) {
  std::string tag = "<a";
  // No time is measured. Comparing every pair of names would take about five billion comparisons,
  // so a quadratic check would show as a test that hardly finishes.
  for (int i = 0; i < 100000; ++i) tag += " n" + std::to_string(i) + "=\"\"";
  // The offset of the repeated name: the 1 skips the space put before it. If the tag were <a
  // n0="", 8 bytes long, a second n0 would start at byte 9.
  const std::size_t repeated = tag.size() + 1;
  EXPECT_EQ(trace(tag + "/>").back(), "end");
  EXPECT_EQ(trace(tag + " n77777='x'/>").back(),
            "error: öznitelik iki kez yazılmış: n77777 (bayt " + std::to_string(repeated) + ")");
}

TEST(XmlReader, AnErrorStays) {
  xml::Reader reader("<a></b><c/>");
  ASSERT_TRUE(reader.next().ok());
  const auto first = reader.next();
  ASSERT_FALSE(first.ok());
  // The reader must not recover and go on to <c/>: a further call gives the same error text again.
  EXPECT_EQ(reader.next().error(), first.error());
}

// Reading on to the end with elements open, for readers that give their
// own message about what was left unclosed.
TEST(XmlReader, CanLeaveUnclosedElementsToTheCaller) {
  xml::Options options;
  options.allow_unclosed_at_end = true;
  xml::Reader reader("<template><elements><paragraph>", options);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader.next().ok());
  const auto end = reader.next();
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(end->kind, EventKind::end_of_input);
  // The depth still counts the three elements left open, which lets the caller notice them.
  // Without the option, unclosed elements are an error at the end of input.
  EXPECT_EQ(reader.depth(), 3u);
}

TEST(XmlReader, NestingIsCapped) {
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<c>";
    for (int i = 0; i < depth; ++i) s += "</c>";
    return s;
  };
  EXPECT_EQ(trace(nested(1024)).back(), "end");
  // The 1025th start tag is the one refused. The 1024 before it take 3 bytes each, hence byte
  // 3072.
  EXPECT_EQ(trace(nested(1025)).back(), "error: XML iç içe geçme sınırı aşıldı (derinlik > 1024) (bayt 3072)");
  xml::Options small;
  small.max_depth = 3;
  // An empty tag opens no level, so <d/> is accepted inside three open elements, while <d></d>
  // would be a fourth.
  EXPECT_EQ(trace("<a><b><c><d/></c></b></a>", small).back(), "end");
  EXPECT_THAT(trace("<a><b><c><d></d></c></b></a>", small).back(), HasSubstr("derinlik > 3"));
}

// Where UDF files need more latitude than a conforming parser gives.
TEST(XmlReader, IsLenientWhereUdfFilesNeedIt) {
  struct Case {
    const char* name;
    std::string input;
    Lines expect;
  };
  // The internal subset row hides '>' and ']' in a quoted value, a comment and a processing
  // instruction, so skipping to the first "]>" would end too early. In the byte-order mark row the
  // mark is not reported, and a declaration behind it still counts as being at the start.
  const Case cases[] = {
      {"declared encoding ignored", "<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?><a>ğ</a>",
       {"declaration[version=\"1.0\" encoding=\"ISO-8859-9\"]", "<a", "text[ğ]", "</a>", "end"}},
      {"DOCTYPE with an internal subset skipped",
       "<!DOCTYPE a [ <!ENTITY e \"<>\"> <!-- ] > --> <?p ]>?> ]><a/>", {"doctype", "</>a", "end"}},
      {"text before the root and a second root", "önce<template/>arada<template/>",
       {"text[önce]", "</>template", "text[arada]", "</>template", "end"}},
      {"raw control characters", "<a v=\"\x01\">\x02\x1F</a>", {"<a v=[\x01]", "text[\x02\x1F]", "</a>", "end"}},
      {"control characters by reference", "<a>&#1;&#x1F;</a>", {"<a", "text[\x01\x1F]", "</a>", "end"}},
      {"CDATA keeps carriage returns", "<a><![CDATA[x\r\ny\r]]></a>", {"<a", "cdata[x\r\ny\r]", "</a>", "end"}},
      {"byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", {"declaration[version=\"1.0\"]", "</>a", "end"}},
      {"empty input", "", {"end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trace(c.input), c.expect);
  }
}

TEST(XmlReader, CanLetBytesThatAreNotUtf8Through) {
  xml::Options options;
  // The default setting rejects such bytes in names, values and text; with the check off they come
  // through unchanged.
  options.check_utf8 = false;
  EXPECT_EQ(trace("<a\xC3 v=\"\xFF\">\xE2\x82</a\xC3>", options),
            (Lines{"<a\xC3 v=[\xFF]", "text[\xE2\x82]", "</a\xC3>", "end"}));
}

}  // namespace
