// Paragraphs and runs through the body walk: text, breaks, properties from
// the defaults, styles and direct formatting, lists, links, and the nesting
// that real files put inside runs.
#include <gtest/gtest.h>

#include "docx_import/paragraph.h"
#include "support.h"

namespace {

using docx_test::Body;
using docx_test::body_of;
using docx_test::Tables;
using udf_model::CharStyle;
using udf_model::Inline;

// Gives a test the text run at an index of a paragraph. A bad index, or an inline that is an
// element, is reported as a non-fatal failure and answered with an empty run, so the caller's next
// comparison fails in the ordinary way instead of reading through a null pointer.
const Inline::Run& run_at(const Body& body, std::size_t paragraph, std::size_t index) {
  const auto& inlines = body.paragraph(paragraph).inlines;
  // Static because the function returns a reference, which has to outlive the call.
  static const Inline::Run none;
  if (index >= inlines.size() || !inlines[index].is_run()) {
    ADD_FAILURE() << "no text run " << index << " in paragraph " << paragraph;
    return none;
  }
  return *inlines[index].run();
}

// (covered text, link) of every inline of a paragraph.
std::vector<std::pair<std::string, std::string>> spans(const Body& body, std::size_t paragraph) {
  // The link is empty for a run without urlLinkData. An element shows its name in angle brackets
  // instead, so an unexpected element in a paragraph can't pass for unlinked text.
  std::vector<std::pair<std::string, std::string>> out;
  for (const Inline& in : body.paragraph(paragraph).inlines) {
    std::string link;
    if (const Inline::Run* r = in.run()) {
      if (const auto found = r->attrs.find("urlLinkData"); found != r->attrs.end()) link = found->second;
    } else {
      link = "<" + in.element()->name + ">";
    }
    out.emplace_back(body.covered(in), link);
  }
  return out;
}

// Three paragraphs go in and two come out. Each counted paragraph ends in one newline in the
// shared text, so the text is exactly two newlines and nothing is left for the self-closing one.
TEST(Paragraph, EmptyParagraphsAndSelfClosingOnes) {
  const Body body = body_of(R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr></w:p><w:p/><w:p></w:p>)");
  ASSERT_EQ(body.blocks.size(), 2u) << "a self-closing w:p is no paragraph";
  EXPECT_EQ(body.stats.paragraphs, 2u);
  EXPECT_EQ(body.text, U"\n\n");
  const auto& p = body.paragraph(0);
  ASSERT_EQ(p.inlines.size(), 1u);
  // An empty paragraph still has a run: it starts at 0, is 1 long and covers just the newline. It
  // has the default style and no attributes.
  EXPECT_EQ(*p.inlines[0].run(), (Inline::Run{CharStyle::default_style(), 0, 1, {}}));
  // Centre is stored as 1. The property is read although the paragraph has no runs.
  EXPECT_EQ(p.alignment, 1);
}

// A tab stays a tab, while a line break, a page break and a carriage return each become one space.
// After "d" the page break and w:cr give two spaces, then comes the tab, then two more spaces from
// the w:br and w:cr written as open and close pairs. Field instructions, deleted text and symbols
// add nothing.
TEST(Paragraph, TextTabsAndBreaks) {
  const Body body = body_of(
      R"(<w:p><w:r><w:t xml:space="preserve">a &amp; b </w:t><w:tab/><w:t>c</w:t><w:br/><w:t>d</w:t>)"
      R"(<w:br w:type="page"/><w:cr/><w:tab></w:tab><w:br></w:br><w:cr></w:cr><w:t><![CDATA[<e>]]></w:t></w:r>)"
      R"(<w:r><w:instrText> PAGE </w:instrText><w:delText>gone</w:delText><w:sym w:char="F04A"/><w:t>ğ😀</w:t></w:r></w:p>)");
  EXPECT_EQ(body.text_of(0), "a & b \tc d  \t  <e>ğ😀");
  ASSERT_EQ(body.paragraph(0).inlines.size(), 2u) << "one text run per w:r";
  // The text is UTF-32, so ğ and 😀 count as one each, and the paragraph's newline belongs to its
  // last run: 1 + 1 + 1 = 3. Counting UTF-8 bytes would give 7.
  EXPECT_EQ(run_at(body, 0, 1).length, 3u) << "ğ, 😀 and the newline, counted in characters";
}

// Both field forms lose their instruction and keep their result. The runs between the field marks
// give "3", the runs inside w:fldSimple give "9", and its w:instr attribute is not text. With
// "Sayfa " in front that reads "Sayfa 39".
TEST(Paragraph, FieldsKeepTheirShownText) {
  const Body body = body_of(
      R"(<w:p><w:r><w:t>Sayfa </w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
      R"(<w:r><w:instrText xml:space="preserve"> PAGE \* MERGEFORMAT </w:instrText></w:r>)"
      R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>3</w:t></w:r>)"
      R"(<w:r><w:fldChar w:fldCharType="end"/></w:r><w:fldSimple w:instr="NUMPAGES"><w:r><w:t>9</w:t></w:r></w:fldSimple></w:p>)");
  EXPECT_EQ(body.text_of(0), "Sayfa 39");
}

// A math run, m:r with m:t, takes the same path as a w:r, and the w:rPr inside it is applied,
// which is why the font family is checked as well as the text.
TEST(Paragraph, MathRunsBecomePlainText) {
  const Body body = body_of(
      R"(<w:p><m:oMath><m:r><w:rPr><w:rFonts w:ascii="Cambria Math"/></w:rPr><m:t>x+1</m:t></m:r></m:oMath></w:p>)");
  EXPECT_EQ(body.text_of(0), "x+1");
  EXPECT_EQ(run_at(body, 0, 0).style.family, "Cambria Math");
}

// Malformed input has to surface as an error and not as a partly converted body. The first case
// pins the exact message, the others only that there is one.
TEST(Paragraph, InvalidTextFailsTheConversion) {
  // 0xC3 opens a two-byte UTF-8 sequence, but the next byte is an opening bracket and can't
  // continue it. Three tags of 5 bytes and the "a" come first, so the bad byte is at offset 16
  // counted from zero, the number in the message.
  const std::string broken = std::string("<w:p><w:r><w:t>a") + "\xC3(" + "</w:t></w:r></w:p>";
  EXPECT_EQ(docx_test::body_error(broken), "geçersiz UTF-8 (bayt 16)");
  // Crossed end tags, then an entity that is not defined, then input that stops inside an element.
  EXPECT_NE(docx_test::body_error("<w:p><w:r><w:t>a</w:r></w:t></w:p>"), "");
  EXPECT_NE(docx_test::body_error("<w:p><w:r><w:t>&bogus;</w:t></w:r></w:p>"), "");
  EXPECT_NE(docx_test::body_error("<w:p><w:r><w:t>cut"), "");
}

// Run properties are layered: document defaults, then the paragraph style's run properties, then
// the character style, then the run's own w:rPr. The five runs a to e each add something
// different, and the expected styles are built up from a common base in the same way.
TEST(Paragraph, RunFormattingFromDefaultsStylesAndDirectProperties) {
  Tables t;
  t.styles.default_run.size = 11;
  t.styles.default_run.family = "Carlito";
  t.styles.run_styles["Vurgu"].bold = true;
  t.styles.run_styles["Vurgu"].color = 0x0000FF;
  t.styles.run_styles["Baslik"].italic = true;  // a paragraph style's run properties
  const Body body = body_of(
      R"(<w:p><w:pPr><w:pStyle w:val="Baslik"/></w:pPr>)"
      R"(<w:r><w:t>a</w:t></w:r>)"
      R"(<w:r><w:rPr><w:b w:val="0"/><w:rStyle w:val="Vurgu"/></w:rPr><w:t>b</w:t></w:r>)"
      R"(<w:r><w:rPr><w:rStyle w:val="Vurgu"/><w:sz w:val="28"/><w:u/><w:strike/></w:rPr><w:t>c</w:t></w:r>)"
      R"(<w:r><w:rPr><w:vertAlign w:val="superscript"/><w:highlight w:val="green"/></w:rPr><w:t>d</w:t></w:r>)"
      R"(<w:r><w:rPr><w:rStyle w:val="Yok"/><w:i w:val="false"/></w:rPr><w:t>e</w:t></w:r></w:p>)",
      t);
  // What run "a" gets with no properties of its own: family and size from the defaults, italic
  // from the paragraph style Baslik.
  CharStyle base;
  base.family = "Carlito";
  base.size = 11;
  base.italic = true;
  // Starting from base leaves bold off, since w:b with value 0 cancels the bold of Vurgu. It
  // stands before the w:rStyle in the XML, so applying properties strictly in reading order would
  // turn bold back on.
  CharStyle b = base;  // the direct w:b wins over the style, whatever the order
  b.foreground = udf_model::Color(0x0000FF);
  CharStyle c = base;
  c.bold = true;
  c.foreground = udf_model::Color(0x0000FF);
  // w:sz counts half-points, so 28 becomes 14 points and replaces the default 11.
  c.size = 14;
  c.underline = c.strikethrough = true;
  CharStyle d = base;
  d.superscript = true;
  d.background = udf_model::Color(0x00FF00);
  // The style Yok is not in the tables and changes nothing. The direct w:i with value false is
  // still applied and removes the italic that came from the paragraph style.
  CharStyle e = base;
  e.italic = false;
  const CharStyle want[] = {base, b, c, d, e};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(run_at(body, 0, i).style, want[i]) << i;
}

// The change records hold the old properties as a nested w:pPr and w:rPr after the current ones.
// If they were read like the rest, the old values would come last and win: the run would turn
// italic and its size would be 12. Inserted text is kept and deleted text dropped, hence "yeni+".
TEST(Paragraph, TrackedChangesKeepTheCurrentFormatting) {
  const Body body = body_of(
      R"(<w:p><w:pPr><w:jc w:val="center"/><w:pPrChange w:id="1"><w:pPr><w:jc w:val="right"/></w:pPr></w:pPrChange></w:pPr>)"
      R"(<w:r><w:rPr><w:b/><w:sz w:val="28"/><w:rPrChange w:id="2"><w:rPr><w:sz w:val="24"/><w:i/></w:rPr></w:rPrChange></w:rPr>)"
      R"(<w:t>yeni</w:t></w:r><w:ins><w:r><w:t>+</w:t></w:r></w:ins><w:del><w:r><w:delText>eski</w:delText></w:r></w:del></w:p>)");
  EXPECT_EQ(body.text_of(0), "yeni+");
  EXPECT_EQ(body.paragraph(0).alignment, 1);
  const CharStyle& s = run_at(body, 0, 0).style;
  EXPECT_TRUE(s.bold);
  EXPECT_FALSE(s.italic);
  EXPECT_EQ(s.size, 14.0f);
}

// The box's own w:p and w:r end tags come while the outer ones are still open, so the walk must
// not take them for the end of the outer paragraph or run. If it did, " sonra" would be lost or
// land in another block.
TEST(Paragraph, TextBoxesInsideRunsDoNotEndTheParagraph) {
  // The usual Word shape: a text box as DrawingML with a VML fallback, each
  // with paragraphs of its own, in the middle of a run.
  const Body body = body_of(
      R"(<w:p><w:r><w:t>önce </w:t>)"
      R"(<mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><wps:txbx><w:txbxContent>)"
      R"(<w:p><w:r><w:t>şekil</w:t></w:r></w:p></w:txbxContent></wps:txbx></wp:anchor></w:drawing></mc:Choice>)"
      R"(<mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr>)"
      R"(<w:r><w:rPr><w:b/></w:rPr><w:t>kutu</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback>)"
      R"(</mc:AlternateContent><w:t> sonra</w:t></w:r><w:r><w:t>!</w:t></w:r></w:p><w:p><w:r><w:t>ikinci</w:t></w:r></w:p>)");
  ASSERT_EQ(body.blocks.size(), 2u);
  // Only the fallback's text is taken. Reading both branches would put the box's content in twice,
  // here as "şekil" and "kutu". The w:tab in the box's w:tabs is a tab stop and not a character,
  // so no tab shows up in the text.
  EXPECT_EQ(body.text_of(0), "önce kutu sonra!");
  EXPECT_EQ(body.text_of(1), "ikinci");
  EXPECT_FALSE(run_at(body, 0, 0).style.bold) << "the box's run properties are not the run's";
}

// Paragraph properties resolve one by one, not as a block: a direct value, else the style's, else
// the default. Table values are in points, while the XML indents are in twentieths of a point.
TEST(Paragraph, ParagraphPropertiesFromDefaultsStyleAndDirect) {
  Tables t;
  t.styles.default_para.after = 8;
  t.styles.default_para.line = 0.15f;
  docx_import::ParaProps& heading = t.styles.para_styles["Baslik"];
  heading.before = 12;
  heading.left = 20;
  heading.jc = 1;
  heading.line = 0.5f;
  const Body body = body_of(
      R"(<w:p><w:r><w:t>a</w:t></w:r></w:p>)"
      // Direct properties win over the style, even before the w:pStyle.
      R"(<w:p><w:pPr><w:ind w:left="720" w:right="360" w:firstLine="240"/><w:pStyle w:val="Baslik"/>)"
      R"(<w:spacing w:line="480" w:lineRule="exact"/><w:jc w:val="both"/></w:pPr><w:r><w:t>b</w:t></w:r></w:p>)"
      R"(<w:p><w:pPr><w:pStyle w:val="Baslik"/><w:ind w:left="abc" w:hanging="180"/><w:pageBreakBefore/>)"
      R"(<w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr><w:r><w:t>c</w:t></w:r></w:p>)",
      t);
  // No style and no direct properties, so both values come straight from the defaults.
  const auto& a = body.paragraph(0);
  EXPECT_EQ(a.space_below, 8.0f);
  EXPECT_EQ(a.line_spacing, 0.15f);
  const auto& b = body.paragraph(1);
  // 720, 360 and 240 twentieths of a point are 36, 18 and 12 points. The left indent replaces the
  // style's 20.
  EXPECT_EQ(b.left_indent, 36.0f);
  EXPECT_EQ(b.right_indent, 18.0f);
  EXPECT_EQ(b.first_line_indent, 12.0f);
  // Spacing above comes from the style. Spacing below is not set by the style, so the default 8
  // shows through.
  EXPECT_EQ(b.space_above, 12.0f);
  EXPECT_EQ(b.space_below, 8.0f);
  EXPECT_EQ(b.line_spacing, 0.5f) << "an exact line height leaves the style's spacing";
  // "both", justified text, is stored as 3 and replaces the style's centring.
  EXPECT_EQ(b.alignment, 3);
  const auto& c = body.paragraph(2);
  EXPECT_EQ(c.left_indent, 20.0f) << "a left indent that is no number leaves the style's";
  // 180 / 20 = 9. The unreadable left value beside it in the same w:ind does not stop the hanging
  // indent from being read.
  EXPECT_EQ(c.hanging, 9.0f);
  // The direct page break and tab stop are in the XML but do not reach the paragraph.
  EXPECT_FALSE(c.page_break_before);
  EXPECT_TRUE(c.tab_stops.empty());
  EXPECT_EQ(c.alignment, 1);
}

// Each case is one paragraph with a w:numPr, checked for the kind of item, the number type, the
// one-based level and the indents. A missing w:ilvl means level 0. Without a w:numId, or with
// numId 0, the paragraph is no list item at all.
TEST(Paragraph, ListItems) {
  Tables t;
  // Each level is format, level text, left indent and hanging indent, in points. Zeros stand for
  // indents the definition leaves open: a list item then gets 36 per level on the left and 18
  // hanging. The third level of numbering 2 so gets 3 * 36 = 108.
  t.numbering["1"] = docx_test::levels({{"decimal", "%1.", 36, 18}, {"bullet", "\xEF\x82\xB7", 72, 0}, {"none", "", 0, 0}});
  t.numbering["2"] = docx_test::levels({{"lowerRoman", "%1)", 0, 0}, {"upperLetter", "(%1)", 50, 25}, {"decimal", "%1.%2.", 0, 0}});
  struct Case {
    const char* numpr;
    bool bulleted, numbered;
    const char* number_type;  // "" when absent
    const char* list_level;   // "" when absent
    float left, hanging;
  };
  // Levels are forced into 0 to 8 before use. 12 and the twenty-digit number, too large for an
  // integer, both become 8, which gives ListLevel "9" and 9 * 36 = 324. -1 becomes 0, and +1 is
  // read as 1.
  const Case cases[] = {
      {R"(<w:ilvl w:val="0"/><w:numId w:val="1"/>)", false, true, "NUMBER_TYPE_NUMBER_DOT", "1", 36, 18},
      {R"(<w:ilvl w:val="1"/><w:numId w:val="1"/>)", true, false, "", "2", 72, 18},
      {R"(<w:ilvl w:val="2"/><w:numId w:val="1"/>)", false, false, "", "", 0, 0},  // format "none"
      {R"(<w:numId w:val="2"/>)", false, true, "NUMBER_TYPE_ROMAN_SMALL_PARANTHESE", "1", 36, 18},
      {R"(<w:ilvl w:val="1"/><w:numId w:val="2"/>)", false, true, "NUMBER_TYPE_CHAR_BIG_D_PARANTHESE", "2", 50, 25},
      {R"(<w:ilvl w:val="2"/><w:numId w:val="2"/>)", false, true, "NUMBER_TYPE_NUMBER_DOT_3", "3", 108, 18},
      // Past the definition's levels, or a numId nothing defines: a plain numbered item.
      {R"(<w:ilvl w:val="5"/><w:numId w:val="2"/>)", false, true, "NUMBER_TYPE_NUMBER_DOT", "6", 216, 18},
      {R"(<w:numId w:val="77"/>)", false, true, "NUMBER_TYPE_NUMBER_DOT", "1", 36, 18},
      {R"(<w:ilvl w:val="12"/><w:numId w:val="77"/>)", false, true, "NUMBER_TYPE_NUMBER_DOT", "9", 324, 18},
      {R"(<w:ilvl w:val="99999999999999999999"/><w:numId w:val="77"/>)", false, true, "NUMBER_TYPE_NUMBER_DOT", "9",
       324, 18},
      {R"(<w:ilvl w:val="-1"/><w:numId w:val="77"/>)", false, true, "NUMBER_TYPE_NUMBER_DOT", "1", 36, 18},
      {R"(<w:ilvl w:val="+1"/><w:numId w:val="77"/>)", false, true, "NUMBER_TYPE_NUMBER_DOT", "2", 72, 18},
      {R"(<w:ilvl w:val="1"/><w:numId w:val="0"/>)", false, false, "", "", 0, 0},
      {R"(<w:ilvl w:val="1"/>)", false, false, "", "", 0, 0},
  };
  for (const Case& c : cases) {
    const Body body = body_of(std::string("<w:p><w:pPr><w:numPr>") + c.numpr + "</w:numPr></w:pPr></w:p>", t);
    const auto& p = body.paragraph(0);
    // Turns a missing attribute into an empty string, so that the table can write "" for absent.
    const auto attr = [&](const char* key) {
      const auto found = p.attrs.find(key);
      return found == p.attrs.end() ? std::string() : found->second;
    };
    EXPECT_EQ(p.bulleted, c.bulleted) << c.numpr;
    EXPECT_EQ(p.numbered, c.numbered) << c.numpr;
    EXPECT_EQ(attr("NumberType"), c.number_type) << c.numpr;
    EXPECT_EQ(attr("ListLevel"), c.list_level) << c.numpr;
    EXPECT_EQ(p.left_indent, c.left) << c.numpr;
    EXPECT_EQ(p.hanging, c.hanging) << c.numpr;
  }
}

// With the format fixed to decimal, the level text alone picks the number type. What surrounds the
// placeholder counts, not its digits, so "%12)" is treated like "%1)". Two placeholders give the
// multi-level type. An empty text, or one with no known ending such as "Madde %1", falls back to
// the dotted type.
TEST(Paragraph, NumberTypesFromLevelTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"%1.", "NUMBER_TYPE_NUMBER_DOT"},     {"%1)", "NUMBER_TYPE_NUMBER_PARANTHESE"},
      {"(%1)", "NUMBER_TYPE_NUMBER_D_PARANTHESE"}, {"%1-", "NUMBER_TYPE_NUMBER_TRE"},
      {"%1.%2.", "NUMBER_TYPE_NUMBER_DOT_3"}, {"", "NUMBER_TYPE_NUMBER_DOT"},
      {"%12)", "NUMBER_TYPE_NUMBER_PARANTHESE"}, {"Madde %1", "NUMBER_TYPE_NUMBER_DOT"},
  };
  for (const auto& [lvl_text, want] : cases) {
    Tables t;
    t.numbering["1"] = docx_test::levels({{"decimal", lvl_text, 0, 0}});
    const Body body = body_of(R"(<w:p><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:p>)", t);
    EXPECT_EQ(body.paragraph(0).attrs.at("NumberType"), want) << lvl_text;
  }
}

// For list items the numbering level ranks above the paragraph style, and only a w:ind in the
// paragraph itself ranks above the level. The style's 99 is there to show up if the order is ever
// changed.
TEST(Paragraph, ListIndentsFromDirectPropertiesOnly) {
  Tables t;
  t.numbering["1"] = docx_test::levels({{"decimal", "%1.", 40, 20}});
  t.styles.para_styles["Liste"].left = 99;
  t.styles.para_styles["Liste"].hanging = 99;
  const Body body = body_of(
      R"(<w:p><w:pPr><w:pStyle w:val="Liste"/><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:p>)"
      R"(<w:p><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr><w:ind w:left="0" w:hanging="100"/></w:pPr></w:p>)",
      t);
  EXPECT_EQ(body.paragraph(0).left_indent, 40.0f) << "a style's indent does not count as direct";
  EXPECT_EQ(body.paragraph(0).hanging, 20.0f);
  // A direct zero is a real value and is kept. Only a zero in the level definition makes way for
  // the computed indent.
  EXPECT_EQ(body.paragraph(1).left_indent, 0.0f);
  // 100 twentieths of a point are 5 points, in place of the level's 20.
  EXPECT_EQ(body.paragraph(1).hanging, 5.0f);
}

// Only a relationship id that is in the table marks runs. A link with just an anchor, or with an
// unknown id, keeps its text unmarked. Run "d" shows that the link ends with its element and does
// not leak into what follows.
TEST(Paragraph, HyperlinksMarkTheirRuns) {
  Tables t;
  t.rels["rId7"] = "https://uyap.example/a?x=1&y=2";
  const Body body = body_of(
      R"(<w:p><w:r><w:t>a</w:t></w:r><w:hyperlink r:id="rId7"><w:r><w:t>b</w:t></w:r><w:r><w:t>c</w:t></w:r></w:hyperlink>)"
      R"(<w:r><w:t>d</w:t></w:r><w:hyperlink w:anchor="_Toc1"><w:r><w:t>e</w:t></w:r></w:hyperlink>)"
      R"(<w:hyperlink r:id="rId99"><w:r><w:t>f</w:t></w:r></w:hyperlink>)"
      R"(<w:hyperlink r:id="rId7"><w:r><w:t>g</w:t></w:r></w:hyperlink></w:p>)",
      t);
  const std::string link = "https://uyap.example/a?x=1&y=2";
  // The last run also covers the paragraph's newline, so the newline carries the link too.
  EXPECT_EQ(spans(body, 0), (std::vector<std::pair<std::string, std::string>>{
                                {"a", ""}, {"b", link}, {"c", link}, {"d", ""}, {"e", ""}, {"f", ""}, {"g\n", link}}));
}

// w:sdt and w:customXml are looked through, so their paragraphs become top-level blocks in place,
// and w:sectPr makes none. The table is a single block, but its cell's text goes into the same
// shared text and its paragraph counts in the statistics. That is why four blocks go with four
// paragraphs and one table.
TEST(Body, BlocksInsideWrappersInDocumentOrder) {
  const Body body = body_of(
      R"(<w:p><w:r><w:t>1</w:t></w:r></w:p><w:sdt><w:sdtPr/><w:sdtContent><w:p><w:r><w:t>2</w:t></w:r></w:p>)"
      R"(</w:sdtContent></w:sdt><w:tbl><w:tr><w:tc><w:p><w:r><w:t>hücre</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
      R"(<w:customXml><w:p><w:r><w:t>3</w:t></w:r></w:p></w:customXml><w:sectPr/>)");
  ASSERT_EQ(body.blocks.size(), 4u);
  EXPECT_NE(body.blocks[2].table(), nullptr);
  EXPECT_EQ(body.text, U"1\n2\nhücre\n3\n");
  EXPECT_EQ(body.stats.paragraphs, 4u);
  EXPECT_EQ(body.stats.tables, 1u);
}

// The flag acts only for the paragraph that carries it, and only towards a direct neighbour of the
// same style. The first paragraph drops its space below and the second its space above, each by
// its own flag, so with the flag on the first alone the result is 0 and 10.
TEST(Body, ContextualSpacing) {
  Tables t;
  t.styles.default_para.before = 10;
  t.styles.default_para.after = 10;
  // An empty style name leaves out the w:pStyle entirely, which is not the same as naming a style.
  const auto para = [](const char* style, bool contextual) {
    std::string p = "<w:p><w:pPr>";
    if (*style) p += std::string("<w:pStyle w:val=\"") + style + "\"/>";
    if (contextual) p += "<w:contextualSpacing/>";
    return p + "</w:pPr><w:r><w:t>x</w:t></w:r></w:p>";
  };
  const std::string table = "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>";
  struct Case {
    std::string xml;
    float first_below, second_above;
  };
  // With a table in between, the two paragraphs are no longer neighbours and keep their 10 points
  // although style and flag match.
  const Case cases[] = {
      {para("A", true) + para("A", true), 0, 0},
      {para("A", true) + para("A", false), 0, 10},
      {para("A", false) + para("A", true), 10, 0},
      {para("A", true) + table + para("A", true), 10, 10},
      {para("A", true) + para("B", true), 10, 10},
      {para("", true) + para("", true), 0, 0},  // two paragraphs without a style: one style
      {para("", true) + para("A", true), 10, 10},
  };
  for (const Case& c : cases) {
    const Body body = body_of(c.xml, t);
    // The index counts blocks, so the second paragraph is at 2 when a table lies between and at 1
    // otherwise.
    const std::size_t last = body.blocks.size() - 1;
    EXPECT_EQ(body.paragraph(0).space_below, c.first_below) << c.xml;
    EXPECT_EQ(body.paragraph(last).space_above, c.second_above) << c.xml;
  }
}

}  // namespace
