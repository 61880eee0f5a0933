// The page format from the section properties, the paper sizes, and the
// footer in its two forms.
#include <gtest/gtest.h>

#include <string>

#include "docx_import/page.h"
#include "docx_import/paragraph.h"
#include "support.h"

namespace {

using docx_import::FooterPiece;
using docx_import::PaperSize;
using udf_model::PageFormat;

// Reduces the sizes to their codes in the order returned, so the comparisons check the order of
// the list as well as which sizes it holds.
std::vector<int> codes(const std::vector<PaperSize>& sizes) {
  std::vector<int> out;
  for (const PaperSize& s : sizes) out.push_back(s.code);
  return out;
}

// The arguments are the page's width and height in points. Codes 1 to 6 are expected for each page
// tried here, while 0 and 7 join the list just for a page near their own size: 280 by 541 brings
// in 0, but 300 by 560 is too far from it and gets the general sizes alone.
TEST(PaperSizes, SpecialSizesOnlyWhenClose) {
  EXPECT_EQ(codes(docx_import::standard_paper_sizes(595.3, 841.9)), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(codes(docx_import::standard_paper_sizes(280, 541)), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(codes(docx_import::standard_paper_sizes(300, 560)), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // Code 7 goes behind the general sizes whereas code 0 goes before them, so the list stays in
  // ascending order of code.
  EXPECT_EQ(codes(docx_import::standard_paper_sizes(459, 649)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  // A page without a size still gets a list, with A4 at its head. The braces fill the fields in
  // the order width, code, height.
  EXPECT_EQ(docx_import::standard_paper_sizes(0, 0).front(), (PaperSize{595.28, 1, 841.89}));
}

// Puts the given markup into a w:sectPr behind one empty paragraph, so a case has to spell out
// nothing but the section's children.
std::string section(const std::string& inner) {
  return docx_test::document_xml("<w:p/><w:sectPr>" + inner + "</w:sectPr>");
}

// Page sizes in the markup are twentieths of a point: 11906 by 16838 is 595.3 by 841.9 pt, which
// is A4. The reader keeps no free size; it picks the code of a listed paper and a separate
// orientation.
TEST(SectionPage, PaperSizeAndOrientation) {
  struct Case {
    const char* what;
    // The whole w:pgSz element rather than two numbers, so that cases can also vary w:orient and
    // the form of the tags.
    std::string pg_sz;
    int code;
    // The sides decide this, not w:orient: a page wider than it is high is landscape even when the
    // attribute says portrait or is absent, and a square page is portrait.
    std::uint8_t orientation;
  };
  // Writes no w:orient, so a case built with it, such as the landscape Legal page, must get its
  // orientation from the two sides.
  const auto size = [](const char* w, const char* h) {
    return std::string(R"(<w:pgSz w:w=")") + w + R"(" w:h=")" + h + R"("/>)";
  };
  // The nearest size is the one with the smallest sum of both side differences. The square page is
  // 600 by 600 pt: A5 at 419.55 by 595.3 is 180.45 + 4.7 = 185.15 away, B5 at 515.9 by 728.5 is
  // 84.1 + 128.5 = 212.6 away, so A5 wins with code 2. By straight-line distance B5 would be
  // nearer.
  const Case cases[] = {
      {"A4", size("11906", "16838"), 1, PageFormat::kPortrait},
      {"A4 landscape", R"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)", 1, PageFormat::kLandscape},
      {"A4 landscape by its sides alone", R"(<w:pgSz w:w="16838" w:h="11906" w:orient="portrait"/>)", 1,
       PageFormat::kLandscape},
      {"A5", size("8391", "11906"), 2, PageFormat::kPortrait},
      {"Letter", size("12240", "15840"), 3, PageFormat::kPortrait},
      {"Legal", size("12240", "20160"), 5, PageFormat::kPortrait},
      {"Legal landscape", size("20160", "12240"), 5, PageFormat::kLandscape},
      {"B5", size("10318", "14570"), 4, PageFormat::kPortrait},
      {"600 by 850 pt: the nearest general size", size("12000", "17000"), 1, PageFormat::kPortrait},
      {"280 by 541 pt: a special size within 10 pt", size("5600", "10820"), 0, PageFormat::kPortrait},
      {"300 by 560 pt: the special size is 41 pt away", size("6000", "11200"), 2, PageFormat::kPortrait},
      {"a square page", size("12000", "12000"), 2, PageFormat::kPortrait},
      {"far from everything", size("40000", "60000"), 5, PageFormat::kPortrait},
      {"start and end tags", R"(<w:pgSz w:w="12240" w:h="15840"></w:pgSz>)", 3, PageFormat::kPortrait},
  };
  for (const Case& c : cases) {
    const PageFormat page = docx_import::read_section_page(section(c.pg_sz));
    EXPECT_EQ(page.media_size, c.code) << c.what;
    EXPECT_EQ(page.orientation, c.orientation) << c.what;
  }
}

// Margins are twentieths of a point too, so 1134 becomes 56.7. The four margins are taken together
// or not at all, while the header and footer offsets are read one by one: with w:bottom absent,
// left and top keep their default 42.52 but the header still becomes 35.45.
TEST(SectionPage, MarginsAndOffsets) {
  // A default-built format is what a document without usable page settings must give: A4 (code 1),
  // margins of 42.52 and offsets of 20, the values that the fallback cases below repeat.
  const PageFormat defaults;
  struct Case {
    const char* what;
    std::string xml;
    double left, top, header, footer;
    int code;
  };
  const std::string a4 = R"(<w:pgSz w:w="11906" w:h="16838"/>)";
  // Elements are applied in document order and a later one replaces an earlier one. A second
  // w:pgMar without w:header therefore puts the offset back to 20 instead of keeping 35.45, and
  // the last of three w:pgSz decides the paper. Values such as 1e39, inf and nan are treated as
  // absent, so they leave defaults behind rather than huge or undefined numbers.
  const Case cases[] = {
      {"all of them", a4 + R"(<w:pgMar w:left="1134" w:right="567" w:top="1417" w:bottom="850" w:header="709" w:footer="400"/>)",
       56.7, 70.85, 35.45, 20, 1},
      {"three margins leave the margins", a4 + R"(<w:pgMar w:left="1134" w:right="567" w:top="1417" w:header="709"/>)",
       42.52, 42.52, 35.45, 20, 1},
      {"a later pgMar without a header resets it",
       a4 + R"(<w:pgMar w:left="20" w:right="20" w:top="20" w:bottom="20" w:header="709"/>)"
            R"(<w:pgMar w:left="40" w:right="40" w:top="40" w:bottom="40"/>)",
       2, 2, 20, 20, 1},
      {"margins alone count as page settings",
       R"(<w:pgMar w:left="1440" w:right="1440" w:top="1440" w:bottom="1440" w:footer="0"/>)", 72, 72, 20, 0, 1},
      {"not finite or beyond 32 bits",
       R"(<w:pgSz w:w="1e39" w:h="16838"/><w:pgMar w:left="1e39" w:right="0" w:top="0" w:bottom="0" w:header="inf" w:footer="nan"/>)",
       42.52, 42.52, 20, 20, 1},
      {"zero and negative sizes are no sizes", R"(<w:pgSz w:w="0" w:h="16838"/><w:pgSz w:w="-12240" w:h="-15840"/>)",
       42.52, 42.52, 20, 20, 1},
      {"only the sizes of the last section count",
       R"(<w:pgSz w:w="12240" w:h="20160"/>)" + a4 + R"(<w:pgSz w:w="12240" w:h="15840"/>)", 42.52, 42.52, 20, 20, 3},
  };
  // The description is streamed into the checks because the cases share these lines, and a failure
  // would otherwise not tell which case it came from.
  for (const Case& c : cases) {
    const PageFormat page = docx_import::read_section_page(section(c.xml));
    EXPECT_DOUBLE_EQ(page.left_margin, c.left) << c.what;
    EXPECT_DOUBLE_EQ(page.top_margin, c.top) << c.what;
    EXPECT_DOUBLE_EQ(page.header_offset, c.header) << c.what;
    EXPECT_DOUBLE_EQ(page.footer_offset, c.footer) << c.what;
    EXPECT_EQ(page.media_size, c.code) << c.what;
    EXPECT_TRUE(page.attrs.empty());
  }
  // A document without a w:sectPr, and an empty string, are no errors for the reader: both give
  // the whole default format.
  EXPECT_EQ(docx_import::read_section_page(docx_test::document_xml("<w:p/>")), defaults);
  EXPECT_EQ(docx_import::read_section_page(""), defaults);
  // An XML error keeps what was read before it.
  const std::string broken = docx_test::document_xml(
      R"(<w:p><w:pPr><w:sectPr><w:pgSz w:w="12240" w:h="20160"/></w:sectPr></w:pPr></w:p><w:p><w:r></w:p>)");
  // The Legal size makes this telling: falling back to the defaults after the error would give
  // code 1, not 5.
  EXPECT_EQ(docx_import::read_section_page(broken).media_size, 5);
  // A tracked change's old section properties are not the current ones.
  const PageFormat changed = docx_import::read_section_page(section(
      R"(<w:pgSz w:w="12240" w:h="15840"/><w:sectPrChange w:id="1"><w:sectPr><w:pgSz w:w="12240" w:h="20160"/></w:sectPr></w:sectPrChange>)"));
  // Letter is the current size and Legal the old one. The old w:pgSz comes later in the text, so
  // without skipping w:sectPrChange the rule that the last size wins would give 5.
  EXPECT_EQ(changed.media_size, 3);
}

TEST(SectionPage, TheWellFormedPassReadsAsTheFullOne) {
  // Markup where a search for tags could go wrong: comments, CDATA and
  // processing instructions holding tag-like text, ">" and "/>" inside
  // attribute values, tracked changes (nested, self-closing), end tags with
  // spaces, and a document type whose entity a tag uses.
  const std::string sz = R"(<w:pgSz w:w="12240" w:h="20160"/>)";
  // Most cases set Legal as the real size and put an A4 landscape w:pgSz where it must not count,
  // so a tag read by mistake changes both the code and the orientation. The order matters, because
  // two cases are looked up by index after the loop.
  const std::string cases[] = {
      section(sz),
      section(sz + R"(<!-- <w:pgSz w:w="16838" w:h="11906"/> -->)"),
      section(sz + R"(<w:t><![CDATA[<w:pgSz w:w="16838" w:h="11906"/>]]></w:t>)"),
      section(sz + R"(<?pi <w:pgSz w:w="16838" w:h="11906"/> ?>)"),
      section(R"(<w:pgSz w:x="a>b/>" w:w='16838' w:h="11906" ><w:x/></w:pgSz >)"),
      section(R"(<w:pgMar w:left="1" w:right="2" w:top="3" w:bottom="4" w:header="a>"/>)"),
      section(sz + R"(<w:sectPrChange w:id="1"><w:sectPr><w:sectPrChange><w:pgSz w:w="1" w:h="2"/></w:sectPrChange>)"
                   R"(<w:pgSz w:w="16838" w:h="11906"/></w:sectPr></w:sectPrChange >)"),
      section(R"(<w:sectPrChange/>)" + sz + R"(<w:rPrChange w:a=">"><w:pgSz w:w="16838" w:h="11906"/></w:rPrChange>)"),
      section(R"(<w:pgMar w:left="1134" w:right="1134" w:top="1134" w:bottom="1134"/><w:pgMar w:header="9"/>)"),
      "<!DOCTYPE d [<!ENTITY w \"16838\">]>" + section(R"(<w:pgSz w:w="&w;" w:h="11906"/>)"),
      section(R"(<w:pgSz w:w="&#49;2240" w:h="15840"/>)"),
      docx_test::document_xml("<w:p/>"),
  };
  // The full reader serves as the reference here, so a new case needs no expected values. It must
  // be well-formed, though, since that is what the other reader is for.
  for (const std::string& xml : cases) {
    EXPECT_EQ(docx_import::read_well_formed_section_page(xml), docx_import::read_section_page(xml)) << xml;
  }
  // The loop shows agreement alone, and two readers that are wrong in the same way would pass it.
  // These two lines pin real results: the page of case 4 is read past the decoy attribute, and
  // case 6 keeps Legal although tracked changes are nested.
  EXPECT_EQ(docx_import::read_well_formed_section_page(cases[4]).orientation, PageFormat::kLandscape);
  EXPECT_EQ(docx_import::read_well_formed_section_page(cases[6]).media_size, 5);
}

// ---- footer ---------------------------------------------------------------------

std::string footer_xml(const std::string& inner) {
  // Declares the w prefix on the root element, which the fragments built by the helpers below rely
  // on.
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<w:ftr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)" +
         inner + "</w:ftr>";
}

// The text goes in unescaped, so callers can pass entities or CDATA but must escape a plain
// ampersand themselves. The xml:space attribute marks edge spaces as significant, which labels
// such as "Sayfa " depend on. Without rpr no w:rPr is written at all, which matters where the
// first one is looked for.
std::string run(const std::string& text, const std::string& rpr = "") {
  return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + R"(<w:t xml:space="preserve">)" + text +
         "</w:t></w:r>";
}

// A complex field as Word writes it (self-closing w:fldChar), or as
// LibreOffice does (start and end tags).
std::string field(const std::string& instruction, const std::string& shown, bool start_end_tags = false) {
  const auto fld = [&](const char* type) {
    return start_end_tags ? std::string(R"(<w:r><w:fldChar w:fldCharType=")") + type + R"("></w:fldChar></w:r>)"
                          : std::string(R"(<w:r><w:fldChar w:fldCharType=")") + type + R"("/></w:r>)";
  };
  // A complex field is spread over five runs: begin, instruction, separator, the last shown
  // result, end. A reader has to track where it is among them to tell the stored result from
  // ordinary text.
  return fld("begin") + R"(<w:r><w:instrText xml:space="preserve">)" + instruction + "</w:instrText></w:r>" +
         fld("separate") + run(shown) + fld("end");
}

// Here the instruction is an attribute of one element and the shown result is its content. The
// instruction must hold no double quote, as it would end the attribute.
std::string simple(const std::string& instruction, const std::string& shown) {
  return R"(<w:fldSimple w:instr=")" + instruction + R"(">)" + run(shown) + "</w:fldSimple>";
}

// The text before the page field, between the two fields and after the page count become three
// strings. The results stored in the fields belong to none of them: "Sayfa 3 / 9" gives "Sayfa ",
// " / " and "".
TEST(Footer, PageNumberSettings) {
  struct Case {
    const char* what;
    std::string paragraph;
    const char* fore;
    const char* separator;
    const char* after;
  };
  // In the last case a further PAGE field follows the page count. It starts no new part, and its
  // shown 4 is dropped, so "c" and "d" join to "cd".
  const Case cases[] = {
      {"complex fields", run("Sayfa ") + field(" PAGE ", "3") + run(" / ") + field(" NUMPAGES ", "9"), "Sayfa ", " / ", ""},
      {"start and end tags", run("Sayfa ") + field(" PAGE ", "3", true) + run(" / ") + field(" NUMPAGES ", "9", true),
       "Sayfa ", " / ", ""},
      {"simple fields", run("s. ") + simple(" PAGE ", "3") + run(" (") + simple("NUMPAGES", "9") + run(")"), "s. ",
       " (", ")"},
      {"self-closing simple fields",
       run("s. ") + R"(<w:fldSimple w:instr="PAGE"/>)" + run(" - ") + R"(<w:fldSimple w:instr="NUMPAGES"/>)", "s. ",
       " - ", ""},
      {"a format switch", field(R"( PAGE   \* Arabic )", "3") + run("/") + field(R"(NUMPAGES \* MERGEFORMAT)", "9"), "",
       "/", ""},
      {"PAGEREF in a simple field begins with PAGE", simple("PAGEREF _Toc1 \\h", "3") + run("/") + simple("NUMPAGES", "9"),
       "", "/", ""},
      {"texts join across runs, after the second marker too",
       run("a") + run("b") + field("PAGE", "3") + field("NUMPAGES", "9") + run("c") + field("PAGE", "4") + run("d"),
       "ab", "", "cd"},
  };
  for (const Case& c : cases) {
    const auto attrs = docx_import::read_footer_page_number(footer_xml("<w:p>" + c.paragraph + "</w:p>"));
    // An ASSERT ends the test at once, which keeps the next line from dereferencing an empty
    // optional.
    ASSERT_TRUE(attrs) << c.what;
    // The whole map is compared, so an extra or missing key fails as well. With no run properties
    // in the footer, the font entries are the defaults: Times New Roman, 11, neither bold nor
    // italic.
    EXPECT_EQ(*attrs, (udf_model::AttrMap{{"pageNumber-spec", "BSP32_2088"},
                                          {"pageNumber-color", "-16777216"},
                                          {"pageNumber-fontFace", "Times New Roman"},
                                          {"pageNumber-fontSize", "11"},
                                          {"pageNumber-foreStr", c.fore},
                                          {"pageNumber-seperator", c.separator},
                                          {"pageNumber-afterStr", c.after},
                                          {"pageNumber-fontBold", "false"},
                                          {"pageNumber-fontItalic", "false"}}))
        << c.what;
  }
}

// The form needs a page field followed by a page count, so one of them alone or the reverse order
// gives nothing. A complex PAGEREF field is no page field, although the same instruction in a
// simple field counts as one. Broken XML discards everything found, unlike the section reader,
// which keeps it.
TEST(Footer, NoPageNumberSettings) {
  const std::string cases[] = {
      run("Sayfa ") + field("PAGE", "3"),
      field("NUMPAGES", "9") + run(" / ") + field("PAGE", "3"),
      field("PAGEREF _Toc1", "3") + run("/") + field("NUMPAGES", "9"),
      run("yalnız metin"),
      run("a") + field("PAGE", "3") + run("b") + field("NUMPAGES", "9") + "<w:r></w:p>",  // broken
  };
  for (const std::string& c : cases) {
    EXPECT_FALSE(docx_import::read_footer_page_number(footer_xml("<w:p>" + c + "</w:p>"))) << c;
  }
}

// w:sz counts half points, so 20 gives "10" and 21 gives "10.5". A value that is not finite or too
// large leaves the default 11, while negative zero is a valid size and must print without its
// sign.
TEST(Footer, FontOfTheFirstRunProperties) {
  struct Case {
    std::string rpr;
    const char* size;
    const char* bold;
  };
  const Case cases[] = {
      {"<w:b/>", "11", "true"},
      {R"(<w:b w:val="0"/>)", "11", "false"},
      // LibreOffice writes an explicit "not bold" as val "false".
      {R"(<w:b w:val="false"/>)", "11", "false"},
      {R"(<w:b w:val="1"></w:b>)", "11", "true"},
      {R"(<w:sz w:val="20"/>)", "10", "false"},
      {R"(<w:sz w:val="21"></w:sz>)", "10.5", "false"},
      {R"(<w:sz w:val="inf"/>)", "11", "false"},
      {R"(<w:sz w:val="1e39"/>)", "11", "false"},
      {R"(<w:sz w:val="-0"/>)", "0", "false"},
  };
  for (const Case& c : cases) {
    // Only the first w:rPr counts: the second run's is not read.
    const auto attrs = docx_import::read_footer_page_number(footer_xml(
        "<w:p>" + run("s. ", c.rpr) + field("PAGE", "1") + run("/", R"(<w:b/><w:sz w:val="40"/>)") +
        field("NUMPAGES", "2") + "</w:p>"));
    ASSERT_TRUE(attrs) << c.rpr;
    EXPECT_EQ(attrs->at("pageNumber-fontSize"), c.size) << c.rpr;
    EXPECT_EQ(attrs->at("pageNumber-fontBold"), c.bold) << c.rpr;
  }
}

// An entity and a CDATA section both arrive as plain decoded text. The markers carry no text and
// the stored 3 and 9 are left out, so joining all pieces gives just "a & b" followed by "c".
TEST(Footer, PiecesAndJoin) {
  const auto scan = docx_import::scan_footer(footer_xml(
      "<w:p>" + run("a &amp; b") + field("PAGE", "3") + run("<![CDATA[c]]>") + simple("NUMPAGES", "9") + "</w:p>"));
  ASSERT_TRUE(scan);
  using K = FooterPiece::Kind;
  EXPECT_EQ(scan->pieces, (std::vector<FooterPiece>{{K::text, "a & b"}, {K::page, ""}, {K::text, "c"}, {K::num_pages, ""}}));
  EXPECT_EQ(docx_import::join_texts(scan->pieces), "a & bc");
}

// The footer converted as the conversion does it, after a body paragraph.
struct Converted {
  // Empty when the footer yields nothing to keep or cannot be read.
  std::optional<udf_model::Element> footer;
  // The text of the whole document, body included, because footer runs are offsets into that
  // shared text.
  std::u32string text;
  docx_import::ImportStats stats;
};

Converted convert_footer(const std::string& xml) {
  const docx_test::Tables t;
  docx_import::ConvertContext ctx(t.rels, t.media, t.numbering, t.styles);
  // Six code points stand for a converted body, so footer text must start at offset 6 and a failed
  // footer must leave exactly these behind. The paragraph count is set to match.
  ctx.text = U"gövde\n";
  ctx.paragraphs = 1;
  Converted out;
  out.footer = docx_import::convert_footer(xml, ctx);
  // Text and counts are copied after the conversion, since it appends to the context it is given.
  out.text = ctx.text;
  out.stats = ctx.stats();
  // A kept footer is also checked inside a full document. The body run covers 0 to 6 and the
  // footer follows it, so wrong footer offsets would not fit the joined text.
  if (out.footer) {
    udf_model::Document doc;
    doc.format_id = "1.8";
    doc.styles = udf_model::Document::base_styles();
    doc.text = ctx.text;
    udf_model::Paragraph body;
    body.inlines.push_back({udf_model::Inline::Run{{}, 0, 6, {}}});
    doc.elements = {{body}, *out.footer};
    docx_test::expect_sound(doc);
  }
  return out;
}

// With both fields present, the labels move into attributes and the footer's text shrinks to one
// paragraph holding a line break: a run at offset 6 of length 1. That paragraph is not counted, so
// the statistics stay at the one of the body.
TEST(Footer, ThePageNumberForm) {
  const Converted c = convert_footer(footer_xml("<w:p>" + run("Sayfa ") + field("PAGE", "1") + run(" / ") +
                                                field("NUMPAGES", "1") + "</w:p>"));
  ASSERT_TRUE(c.footer);
  const udf_model::Element::Container* footer = c.footer->container();
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->name, "footer");
  EXPECT_EQ(footer->attrs.at("pageNumber-foreStr"), "Sayfa ");
  ASSERT_EQ(footer->children.size(), 1u);
  udf_model::Paragraph want;
  want.inlines.push_back({udf_model::Inline::Run{udf_model::CharStyle::default_style(), 6, 1, {}}});
  EXPECT_EQ(*footer->children[0].paragraph(), want);
  EXPECT_EQ(c.text, U"gövde\n\n");
  EXPECT_EQ(c.stats.paragraphs, 1u);
}

// A page field without a page count does not qualify for the other form, so the paragraphs are
// converted as ordinary text and the container has no attributes.
TEST(Footer, TheParagraphForm) {
  // Tables of the footer are dropped with their text; what they held still counts.
  const Converted c = convert_footer(footer_xml(
      "<w:p>" + run("Sayfa ") + field("PAGE", "3") + "</w:p>" +
      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>hücre</w:t></w:r></w:p></w:tc></w:tr></w:tbl>" +
      R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr>)" + run("Gizli") + "</w:p>"));
  ASSERT_TRUE(c.footer);
  const udf_model::Element::Container* footer = c.footer->container();
  ASSERT_NE(footer, nullptr);
  EXPECT_TRUE(footer->attrs.empty());
  ASSERT_EQ(footer->children.size(), 2u);
  EXPECT_EQ(footer->children[1].paragraph()->alignment, 1);
  EXPECT_EQ(c.text, U"gövde\nSayfa 3\nGizli\n") << "the field shows its last result";
  // One from the body, two from the footer and one from the dropped table cell.
  EXPECT_EQ(c.stats.paragraphs, 4u);
  EXPECT_EQ(c.stats.tables, 1u);

  // Once its table is dropped, nothing remains here, so there is no footer and the text is back at
  // the body alone.
  const Converted tables_only =
      convert_footer(footer_xml("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"));
  EXPECT_FALSE(tables_only.footer);
  EXPECT_EQ(tables_only.text, U"gövde\n");

  // The first paragraph is complete and the error comes in the second, so this checks that text
  // and counts already added are taken back.
  const Converted broken = convert_footer(footer_xml("<w:p>" + run("a") + "</w:p><w:p><w:r><w:t>b</w:r></w:p>"));
  EXPECT_FALSE(broken.footer);
  EXPECT_EQ(broken.text, U"gövde\n") << "a footer that fails leaves nothing behind";
  EXPECT_EQ(broken.stats.paragraphs, 1u);

  // One empty paragraph is not enough to make a footer.
  EXPECT_FALSE(convert_footer(footer_xml("<w:p/>")).footer);
}

}  // namespace
