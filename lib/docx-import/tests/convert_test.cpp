// Whole packages: the entry's errors, relationships and their targets,
// assembly, and hostile packages that must end in an error or a bounded
// result.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "docx_import/convert.h"
#include "docx_import/package.h"
#include "zip/archive.h"
#include "support.h"

namespace {

using docx_import::DocxError;
using docx_test::package;
using docx_test::Rel;

// Runs a conversion that must succeed. A failure is recorded without stopping the test and an
// empty Converted is returned, so the caller's own expectations still run and fail with it.
docx_import::Converted converted(const std::vector<std::uint8_t>& docx,
                                 const docx_import::Limits& limits = docx_import::kDefaultLimits) {
  auto result = docx_import::convert(docx, nullptr, limits);
  if (!result) {
    ADD_FAILURE() << result.error().display();
    return {};
  }
  // The document is checked here for each successful conversion of this file, and before the next
  // line moves it out of the result.
  docx_test::expect_sound(result->document);
  return std::move(result).value();
}

// The counterpart of converted() for input that must be refused. If the conversion succeeds after
// all, the failure is recorded and an error with an empty message is returned, which the callers'
// message checks then reject too.
DocxError failure(const std::vector<std::uint8_t>& docx,
                  const docx_import::Limits& limits = docx_import::kDefaultLimits) {
  auto result = docx_import::convert(docx, nullptr, limits);
  if (result) {
    ADD_FAILURE() << "the conversion succeeded";
    return {DocxError::Kind::Container, ""};
  }
  return std::move(result).error();
}

// A run that shows the picture of relationship id. The id goes into the attribute unescaped, so it
// must hold no quote or markup character.
std::string drawing(const char* id) {
  return std::string(R"(<w:r><w:drawing><wp:inline><a:blip r:embed=")") + id + R"("/></wp:inline></w:drawing></w:r>)";
}

// One paragraph of one run. The text goes in as it stands, so markup characters in it would have
// to be escaped by the caller.
std::string text_para(std::string_view text) { return "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>"; }

TEST(ReadPart, TheWholeEntryOfExactlyThatNameWithinItsCap) {
  const auto bytes = docx_test::zip_of({{"word/a.xml", "0123456789"}, {"word/b.bin", std::string(100, 'b')}});
  auto archive = zip::Archive::open(bytes);
  ASSERT_TRUE(archive.ok());
  // The entry is 10 bytes long and the cap is 10: a part that just fills its cap is still read
  // whole.
  const auto a = docx_import::read_part(*archive, "word/a.xml", 10);
  ASSERT_TRUE(a);
  EXPECT_EQ(std::string(a->begin(), a->end()), "0123456789");
  EXPECT_FALSE(docx_import::read_part(*archive, "word/A.xml", 100)) << "names compare exactly";
  EXPECT_FALSE(docx_import::read_part(*archive, "word/c.xml", 100));
  // The entry has 100 bytes, one more than the cap. The result is no part at all, not the first 99
  // bytes.
  EXPECT_FALSE(docx_import::read_part(*archive, "word/b.bin", 99)) << "over its cap";
}

// A self-closed w:p gives no paragraph: the one between the two texts leaves neither an element
// nor an empty line, and is not counted in the statistics.
TEST(Convert, AssemblesTheDocument) {
  const auto docx = package(text_para("Merhaba") + "<w:p/>" + text_para("dünya") + "<w:sectPr/>");
  const docx_import::Converted c = converted(docx);
  const udf_model::Document& doc = c.document;
  EXPECT_EQ(doc.format_id, "1.8");
  // The document keeps its text in one string, with a newline after each paragraph. Here that is 7
  // + 1 and 5 + 1 characters, 14 in all.
  EXPECT_EQ(doc.text, U"Merhaba\ndünya\n");
  EXPECT_EQ(doc.elements.size(), 2u);
  // A w:sectPr that says nothing about size or margins leaves the page at its defaults.
  EXPECT_EQ(doc.page, udf_model::PageFormat{});
  EXPECT_EQ(doc.styles, udf_model::Document::base_styles());
  EXPECT_EQ(doc.resolver, "hvl-default");
  EXPECT_FALSE(doc.page.bg_image);
  EXPECT_TRUE(doc.extra_entries.empty());
  EXPECT_TRUE(doc.raw_extras.empty());
  EXPECT_EQ(c.stats.paragraphs, 2u);
  EXPECT_FALSE(c.stats.footer);
}

// A body without paragraphs is valid input: the result is an empty document, not an error.
TEST(Convert, ADocumentWithoutParagraphsIsEmpty) {
  const docx_import::Converted c = converted(package("<w:sectPr/>"));
  EXPECT_TRUE(c.document.elements.empty());
  EXPECT_TRUE(c.document.text.empty());
}

TEST(Convert, ContainerErrors) {
  // These bytes begin with the signature of a ZIP entry, but no archive follows, so opening fails
  // before any part is looked for.
  const DocxError not_zip = failure(std::vector<std::uint8_t>{'P', 'K', 3, 4, 'x'});
  EXPECT_EQ(not_zip.kind, DocxError::Kind::Container);
  // Just the prefix is compared, since what follows it is the detail of the particular failure.
  // display() puts the name of the error's kind before the same message.
  EXPECT_TRUE(not_zip.message.starts_with("ZIP açılamadı: ")) << not_zip.message;
  EXPECT_TRUE(not_zip.display().starts_with("docx konteyner: ZIP açılamadı: "));

  // Two near misses, one with a letter too many and one with a capital W. Neither may stand in for
  // the document part, as part names compare exactly.
  const DocxError missing = failure(docx_test::zip_of({{"word/documents.xml", "<x/>"}, {"Word/document.xml", "<x/>"}}));
  EXPECT_EQ(missing, DocxError::container("word/document.xml yok"));
  EXPECT_EQ(missing.display(), "docx konteyner: word/document.xml yok");

  // Present but unreadable: damaged data (a flipped byte fails the checksum).
  std::vector<std::uint8_t> damaged = docx_test::zip_of({{"word/document.xml", docx_test::document_xml("")}}, 0);
  // A local ZIP header has 30 fixed bytes and is followed by the name, here the 17 characters of
  // word/document.xml. Offset 107 therefore lies 60 bytes into what comes after the name, and the
  // XOR changes a single bit there.
  damaged[30 + 17 + 60] ^= 0x20;
  const DocxError unreadable = failure(damaged);
  EXPECT_EQ(unreadable.kind, DocxError::Kind::Container);
  // An absent part's message ends after "yok". A part that is there but cannot be read has a colon
  // and the reason after it, which keeps the two cases apart.
  EXPECT_TRUE(unreadable.message.starts_with("word/document.xml yok: ")) << unreadable.message;
}

// A fault in the document part ends the conversion. Contrast the relationships, styles and
// numbering below, where a fault costs just what comes after it.
TEST(Convert, XmlErrorsOfTheDocumentPart) {
  const char* cases[] = {
      "<w:p><w:r><w:t>a</w:r></w:p>",    // mismatched end tag
      "<w:p><w:r><w:t>&nbsp;</w:t></w:r></w:p>",  // an entity XML does not define
      "<w:p><w:r><w:t>a</w:t></w:r>",    // cut short
      "<w:p w:x=\"1\" w:x=\"2\"></w:p>",  // an attribute written twice
  };
  // Each body holds a single fault and is printed with a failed expectation, so the case at fault
  // can be told from the output.
  for (const char* body : cases) {
    const DocxError e = failure(package(body));
    EXPECT_EQ(e.kind, DocxError::Kind::Xml) << body;
    EXPECT_TRUE(e.display().starts_with("docx xml: ")) << e.display();
  }
}

// Ten references at each of nine levels would make lol9 stand for 10^9 copies of "lol", about 3 GB
// of text. The conversion has to refuse the reference instead of following it.
TEST(Convert, BillionLaughsIsAnErrorWithNothingExpanded) {
  std::string doctype = "<!DOCTYPE w:document [<!ENTITY lol \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    doctype += "<!ENTITY lol" + std::to_string(i) + " \"";
    // The innermost entity has no digit in its name, so level 1 refers to lol, level 2 to lol1,
    // and so on up to level 9, which refers to lol8.
    for (int j = 0; j < 10; ++j) doctype += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    doctype += "\">";
  }
  doctype += "]>";
  // The document is written out here because the DOCTYPE has to stand between the XML declaration
  // and the root element.
  const std::string xml = "<?xml version=\"1.0\"?>" + doctype +
                          "<w:document><w:body><w:p><w:r><w:t>&lol9;</w:t></w:r></w:p></w:body></w:document>";
  const DocxError e = failure(docx_test::zip_of({{"word/document.xml", xml}}));
  EXPECT_EQ(e.kind, DocxError::Kind::Xml);
  // The message must name lol9, the entity used in the text. That shows the parser stopped at this
  // reference and not at some other fault, or at a deeper level after it had begun to expand.
  EXPECT_NE(e.message.find("lol9"), std::string::npos) << e.message;
}

TEST(Convert, RelationshipTargetsAreArchiveNames) {
  // Each picture names its part in another way; only parts inside the
  // archive, named from word/ or from the root, are ever read.
  const std::string png = docx_test::tiny_png();
  // Relative targets start from word/, so "../customXml/b.png" leads to customXml/b.png, while a
  // leading slash starts from the root of the archive.
  const std::vector<Rel> rels{
      {"rRel", "media/a.png"},
      {"rUp", "../customXml/b.png"},
      {"rRoot", "/media/c.png"},
      {"rEsc", "media/d&amp;e.png"},  // written escaped once more: the name holds "&amp;"
      {"rAbove", "../../c.png"},
      {"rExternal", "media/a.png", true},
      {"rHttp", "https://example.com/a.png", true},
  };
  // There is one drawing for each relationship, so the image count below tells how many of the
  // seven led to a picture.
  std::string body = "<w:p>";
  for (const Rel& r : rels) body += drawing(r.id.c_str());
  body += "</w:p>";
  const auto docx = package(body, rels,
                            {{"word/media/a.png", png},
                             {"customXml/b.png", png},
                             {"media/c.png", png},
                             {"word/media/d&amp;e.png", png},
                             {"c.png", png}});
  const docx_import::Converted c = converted(docx);
  // rExternal names the same target as rRel, whose part is loaded: a
  // relationship marked external is still never read itself.
  EXPECT_EQ(c.stats.images, 5u);
}

// The target is given with a plain "&", which package() escapes when it writes the relationships.
// The link has to come out with the plain "&" again, neither left escaped nor decoded twice.
TEST(Convert, AttributeReferencesAreDecodedInLinks) {
  const std::vector<Rel> rels{{"rId1", "https://e.example/q?a=1&b=2", true}};
  const auto docx = package(R"(<w:p><w:hyperlink r:id="rId1"><w:r><w:t>x</w:t></w:r></w:hyperlink></w:p>)", rels);
  const docx_import::Converted c = converted(docx);
  // The link is an attribute of the run itself, so a hyperlink leaves no element of its own around
  // its runs.
  EXPECT_EQ(c.document.elements[0].paragraph()->inlines[0].run()->attrs.at("urlLinkData"),
            "https://e.example/q?a=1&b=2");
}

// The second relationship writes Id twice, which is not well-formed XML. Reading stops there: r1
// is kept, and r2 is lost although nothing is wrong with it. The document still converts.
TEST(Convert, BrokenRelationshipsKeepWhatCameBefore) {
  const std::string rels =
      R"(<Relationships><Relationship Id="r1" Target="media/a.png"/><Relationship Id="r3" Target="x" Id="r4"/>)"
      R"(<Relationship Id="r2" Target="media/a.png"/></Relationships>)";
  // The archive is built by hand because the relationships have to be broken, whereas package()
  // writes them from a list.
  const auto docx = docx_test::zip_of({{"word/document.xml", docx_test::document_xml("<w:p>" + drawing("r1") + drawing("r2") + "</w:p>")},
                                       {"word/_rels/document.xml.rels", rels},
                                       {"word/media/a.png", docx_test::tiny_png()}});
  // Both drawings name the same good picture, so the missing second image can come from nothing
  // but the lost relationship r2.
  EXPECT_EQ(converted(docx).stats.images, 1u);
}

TEST(Convert, PartsBeyondTheirCapsAreAbsentOrFail) {
  // Two caps are lowered and the others keep their defaults. The document part may have 4096 bytes
  // and a picture 1000, which the 5000 bytes used below exceed in both cases.
  docx_import::Limits limits;
  limits.max_document_xml = 4096;
  limits.max_media_part = 1000;
  const std::string big_picture(5000, 'x');
  const auto docx = package("<w:p>" + drawing("rBig") + drawing("rSmall") + "</w:p>",
                            {{"rBig", "media/big.png"}, {"rSmall", "media/small.png"}},
                            {{"word/media/big.png", big_picture}, {"word/media/small.png", docx_test::tiny_png()}});
  // converted() also demands that the conversion succeeds, so an oversized picture costs that
  // picture and nothing else.
  EXPECT_EQ(converted(docx, limits).stats.images, 1u) << "the picture over its cap is absent";

  // The 5000 spaces are harmless as XML, so size is the one reason to refuse this document part.
  const auto big_document = package(std::string(5000, ' ') + text_para("a"));
  const DocxError e = failure(big_document, limits);
  EXPECT_EQ(e.kind, DocxError::Kind::Container);
  // A document part over its cap is reported like an unreadable one, with the reason after the
  // colon. Unlike a picture it cannot be left out, so the conversion ends.
  EXPECT_TRUE(e.message.starts_with("word/document.xml yok: ")) << e.message;
}

TEST(Convert, ZipBombsStopAtTheHardLimits) {
  // The limits scaled down 128-fold (a 1 MiB part, 2.5 MiB in all) prove the
  // same bound as the defaults. 1.25 MiB of zeros deflate to about a
  // thousandth: the document part stops at its inflated limit and the
  // conversion fails.
  docx_import::Limits limits;
  // 1u << 20 is 1 MiB for one part and 5u << 19 is 2.5 MiB for all of them together.
  limits.zip = {1u << 20, 5u << 19, 10000};
  limits.max_document_xml = 1u << 20;
  // 5u << 18 is 1,310,720 bytes, a quarter more than the limit of 1,048,576 for one part.
  const std::string zeros(5u << 18, '\0');
  const std::vector<std::uint8_t> bomb = docx_test::zip_of({{"word/document.xml", zeros}}, 1);
  // Checks the test's own input: if the zeros did not shrink at least a hundredfold, the package
  // would be no bomb and the rest would prove little.
  EXPECT_LT(bomb.size(), zeros.size() / 100);
  const DocxError e = failure(bomb, limits);
  EXPECT_EQ(e.kind, DocxError::Kind::Container);
  // 1048576 is 1u << 20, the value given above to both the ZIP part limit and max_document_xml.
  // Changing either means looking at this text again.
  EXPECT_EQ(e.message, "word/document.xml yok: girdi açıldığında 1048576 bayt sınırını aşıyor");

  // The same bomb as a picture named by many relationships: each read that
  // fails is charged what it could have inflated, so after two failures the
  // reading budget is spent and nothing more is inflated; a good picture
  // named after them is not read either.
  std::vector<Rel> rels;
  std::string body = "<w:p>";
  for (int i = 0; i < 64; ++i) {
    // The targets differ in their number of trailing slashes, from none for r0 to 63 for r63, so
    // no two of the 64 are equal as text and a lookup by the written target would not find an
    // earlier one.
    rels.push_back({"r" + std::to_string(i), "media/../media/bomb.png" + std::string(i, '/')});
    body += drawing(rels.back().id.c_str());
  }
  // The good picture has to come last. Named earlier, it would be read while there was still
  // budget left, and the count below would not be zero.
  rels.push_back({"rOk", "media/ok.png"});
  body += drawing("rOk");
  body += "</w:p>";
  docx_import::Limits pictures;
  // 256 KiB for one part and 512 KiB in all: two failed reads, each charged 256 KiB, use up the
  // whole budget.
  pictures.zip = {256u << 10, 512u << 10, 10000};
  const std::string picture_zeros(512u << 10, '\0');
  const auto many =
      package(body, rels, {{"word/media/bomb.png", picture_zeros}, {"word/media/ok.png", docx_test::tiny_png()}});
  // No picture is loaded, yet the conversion itself succeeds: a spent budget loses pictures, not
  // the document.
  EXPECT_EQ(converted(many, pictures).stats.images, 0u);

  // The good picture alone, under the same limits, is read.
  const auto good = package("<w:p>" + drawing("rOk") + "</w:p>", {{"rOk", "media/ok.png"}},
                            {{"word/media/bomb.png", picture_zeros}, {"word/media/ok.png", docx_test::tiny_png()}});
  // The bomb is still in this archive, but no relationship names it. An entry that is never read
  // costs nothing, so the budget is there for the good picture.
  EXPECT_EQ(converted(good, pictures).stats.images, 1u);
}

// Each case goes past one cap. The XML is well-formed, yet the error is of the Xml kind, and its
// message names the cap that was passed.
TEST(Convert, CountCapsEndTheConversion) {
  struct Case {
    std::string body;
    docx_import::Limits limits;
    const char* what;
  };
  // Each set of limits lowers a single cap, so no other cap can end the conversion first.
  docx_import::Limits blocks, inlines, text, links;
  blocks.max_blocks = 100;
  inlines.max_inlines = 100;
  text.max_text = 1000;
  links.max_link_text = 1000;
  std::string many_paragraphs, many_runs, link_runs;
  // The paragraphs have a separate end tag because a self-closed w:p would not become a paragraph.
  // 101 of them are one more than the cap allows.
  for (int i = 0; i < 101; ++i) many_paragraphs += "<w:p></w:p>";
  for (int i = 0; i < 101; ++i) many_runs += "<w:r><w:t>a</w:t></w:r>";
  // Each run in a link carries the link's target. With the 20-character target given below, 60
  // runs hold 60 × 20 = 1200 characters, over the cap of 1000, although the target is written once
  // in the package.
  for (int i = 0; i < 60; ++i) link_runs += "<w:r><w:t>a</w:t></w:r>";
  const Case cases[] = {
      {many_paragraphs, blocks, "blok sayısı > 100"},
      {"<w:p>" + many_runs + "</w:p>", inlines, "satıriçi öğe sayısı > 100"},
      {text_para(std::string(1001, 'a')), text, "karakter sayısı > 1000"},
      {R"(<w:p><w:hyperlink r:id="rL">)" + link_runs + "</w:hyperlink></w:p>", links, "bağlantı metni > 1000"},
  };
  for (const Case& c : cases) {
    // The relationship is added to all the cases, though just the link case refers to it.
    const auto docx = package(c.body, {{"rL", std::string(20, 'u'), true}});
    const DocxError e = failure(docx, c.limits);
    EXPECT_EQ(e.kind, DocxError::Kind::Xml);
    // The whole message is compared, including the cap's number, so the numbers in the case table
    // have to follow the limits set above.
    EXPECT_EQ(e.message, std::string("belge dönüştürme sınırını aşıyor (") + c.what + ") — bozuk dosya olabilir");
  }
}

TEST(Convert, OneParagraphThatDeflatesAThousandFoldIsBounded) {
  // Empty paragraphs compress about 1000:1, so a small package holds a
  // great many of them. The block cap (here 10 000 instead of 1 000 000)
  // ends the conversion.
  docx_import::Limits limits;
  // Each paragraph takes 11 bytes of XML, so 512 KiB hold about 47,600 of them, well over four
  // times this cap.
  limits.max_blocks = 10'000;
  std::string many;
  many.reserve(512u << 10);
  while (many.size() < (512u << 10)) many += "<w:p></w:p>";
  const auto docx = package(many);
  // Keeps the input honest: the package must really be a hundred times smaller than its XML.
  EXPECT_LT(docx.size(), many.size() / 100);
  const DocxError e = failure(docx, limits);
  EXPECT_EQ(e.kind, DocxError::Kind::Xml);
  EXPECT_NE(e.message.find("blok sayısı > 10000"), std::string::npos) << e.message;
}

// One small part can be shown many times, and each use puts its own base64 copy into the result.
// The budget therefore has to count uses, not parts.
TEST(Convert, APictureAHundredThousandTimesSpendsOnlyTheBudget) {
  std::string body = "<w:p>";
  for (int i = 0; i < 100000; ++i) body += drawing("rP");
  body += "</w:p>";
  const std::string picture(300000, 'p');
  const auto docx = package(body, {{"rP", "media/p.png"}}, {{"word/media/p.png", picture}});
  const docx_import::Converted c = converted(docx);
  // Base64 turns 3 bytes into 4 characters, so the 300,000 bytes become 400,000 characters. The
  // encoder is asked for the length so that the test follows its exact output.
  const std::uint64_t one = base::base64_encode(std::vector<std::uint8_t>(picture.begin(), picture.end())).size();
  // The division rounds down: as many whole copies as fit into the budget are kept, and none is
  // cut.
  EXPECT_EQ(c.stats.images, docx_import::kDefaultLimits.max_picture_base64 / one);
  // Each use ends up either as an image or in skipped_images, so no picture disappears without a
  // record.
  EXPECT_EQ(c.stats.images + c.stats.skipped_images.size(), 100000u);
}

TEST(Convert, StylesNumberingPageAndFooterFromTheirParts) {
  const std::string styles =
      R"(<w:styles><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults>)"
      R"(<w:style w:type="paragraph" w:styleId="Baslik"><w:pPr><w:jc w:val="center"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>)"
      R"(<w:style w:type="table" w:default="1" w:styleId="Izgara"><w:tblPr><w:tblBorders><w:top w:val="single"/>)"
      R"(</w:tblBorders></w:tblPr></w:style></w:styles>)";
  // A paragraph names w:num 5, which leads to abstract list 0, whose first level is a bullet. Both
  // steps must work for the paragraph to count as bulleted.
  const std::string numbering =
      R"(<w:numbering><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/>)"
      R"(<w:lvlText w:val="-"/></w:lvl></w:abstractNum><w:num w:numId="5"><w:abstractNumId w:val="0"/></w:num></w:numbering>)";
  const std::string footer =
      R"(<w:ftr><w:p><w:r><w:t xml:space="preserve">Sayfa </w:t></w:r><w:fldSimple w:instr="PAGE"><w:r><w:t>1</w:t></w:r>)"
      R"(</w:fldSimple><w:r><w:t>/</w:t></w:r><w:fldSimple w:instr="NUMPAGES"/></w:p></w:ftr>)";
  const std::string header = R"(<w:hdr><w:p><w:r><w:t>ÜST</w:t></w:r></w:p></w:hdr>)";
  // The body refers to the header through rH but has no reference to a footer. footer1.xml is read
  // all the same, and the header is not.
  const auto docx = package(
      R"(<w:p><w:pPr><w:pStyle w:val="Baslik"/></w:pPr><w:r><w:t>Başlık</w:t></w:r></w:p>)"
      R"(<w:p><w:pPr><w:numPr><w:numId w:val="5"/></w:numPr></w:pPr><w:r><w:t>madde</w:t></w:r></w:p>)"
      R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>hücre</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
      R"(<w:sectPr><w:headerReference r:id="rH"/><w:pgSz w:w="16838" w:h="11906"/>)"
      R"(<w:pgMar w:left="1134" w:right="1134" w:top="1134" w:bottom="1134" w:header="500" w:footer="600"/></w:sectPr>)",
      {{"rH", "header1.xml"}},
      {{"word/styles.xml", styles},
       {"word/numbering.xml", numbering},
       {"word/footer1.xml", footer},
       {"word/footer2.xml", "<w:ftr><w:p><w:r><w:t>ikinci</w:t></w:r></w:p></w:ftr>"},
       {"word/header1.xml", header}});
  const docx_import::Converted c = converted(docx);
  const udf_model::Document& doc = c.document;
  // The last newline belongs to the empty paragraph inside the page-number footer. The words
  // around the numbers are kept as attributes of the footer and do not appear in the text.
  EXPECT_EQ(doc.text, U"Başlık\nmadde\nhücre\n\n") << "the header and the second footer are not read";
  // Heading, list item, table and footer. The accesses below use these four positions, so the test
  // has to stop here if the count is wrong.
  ASSERT_EQ(doc.elements.size(), 4u);
  const udf_model::Paragraph& heading = *doc.elements[0].paragraph();
  EXPECT_EQ(heading.alignment, 1);
  EXPECT_TRUE(heading.inlines[0].run()->style.bold);
  // w:sz counts half-points, so the 22 of the document defaults is 11 pt. The heading's style sets
  // no size of its own and inherits it.
  EXPECT_EQ(heading.inlines[0].run()->style.size, 11.0f);
  EXPECT_TRUE(doc.elements[1].paragraph()->bulleted);
  EXPECT_EQ(doc.elements[2].table()->attrs.at("border"), "borderCell") << "the default table style has borders";
  const udf_model::Element::Container* foot = doc.elements[3].container();
  ASSERT_NE(foot, nullptr);
  EXPECT_EQ(foot->name, "footer");
  // The space after "Sayfa" is kept, as it separates the word from the page number.
  EXPECT_EQ(foot->attrs.at("pageNumber-foreStr"), "Sayfa ");
  EXPECT_EQ(foot->attrs.at("pageNumber-seperator"), "/");
  EXPECT_EQ(doc.page.media_size, 1);
  // No orientation is written in w:pgSz. It follows from the page being wider than it is tall,
  // 16838 against 11906.
  EXPECT_EQ(doc.page.orientation, udf_model::PageFormat::kLandscape);
  // The lengths are written in twentieths of a point: 1134 / 20 = 56.7 for the margin, 500 / 20 =
  // 25 for the header and 600 / 20 = 30 for the footer.
  EXPECT_DOUBLE_EQ(doc.page.left_margin, 56.7);
  EXPECT_DOUBLE_EQ(doc.page.header_offset, 25);
  EXPECT_DOUBLE_EQ(doc.page.footer_offset, 30);
  // Heading, list item and table cell. The empty paragraph made for the page-number footer is not
  // counted.
  EXPECT_EQ(c.stats.paragraphs, 3u);
  EXPECT_EQ(c.stats.tables, 1u);
  EXPECT_TRUE(c.stats.footer);
}

TEST(Convert, BrokenOptionalPartsKeepWhatTheyHold) {
  // Styles and numbering broken half-way keep what came before the fault;
  // a footer that cannot be read is dropped; the body converts.
  const std::string styles =
      R"(<w:styles><w:style w:type="paragraph" w:styleId="A"><w:rPr><w:i/></w:rPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="B"><w:rPr><w:b/></w:rPr></w:styl>)";
  // The part ends inside w:num 2, which is never closed. The link to its abstract list has been
  // read by then, so the list can be used.
  const std::string numbering =
      R"(<w:numbering><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl>)"
      R"(</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="0"/>)";
  // The first paragraph uses the style and list that come before the faults, the second those in
  // which the faults lie. Each outcome can then be checked on its own.
  const auto docx = package(
      R"(<w:p><w:pPr><w:pStyle w:val="A"/><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>a</w:t></w:r></w:p>)"
      R"(<w:p><w:pPr><w:pStyle w:val="B"/><w:numPr><w:numId w:val="2"/></w:numPr></w:pPr><w:r><w:t>b</w:t></w:r></w:p>)",
      {},
      {{"word/styles.xml", styles},
       {"word/numbering.xml", numbering},
       {"word/footer1.xml", "<w:ftr><w:p><w:r><w:t>x</w:t></w:p></w:ftr>"}});
  const docx_import::Converted c = converted(docx);
  const udf_model::Document& doc = c.document;
  ASSERT_EQ(doc.elements.size(), 2u);
  EXPECT_EQ(doc.text, U"a\nb\n");
  EXPECT_TRUE(doc.elements[0].paragraph()->inlines[0].run()->style.italic);
  EXPECT_TRUE(doc.elements[0].paragraph()->bulleted);
  EXPECT_FALSE(doc.elements[1].paragraph()->inlines[0].run()->style.bold) << "the style open at the fault is dropped";
  EXPECT_TRUE(doc.elements[1].paragraph()->bulleted) << "its w:abstractNumId came before the fault";
  // Unlike styles and numbering, a broken footer is not kept in part: no footer is made from the
  // text read before the fault.
  EXPECT_FALSE(c.stats.footer);
  EXPECT_EQ(c.stats.paragraphs, 2u);
}

// A footer without page and page-count fields becomes a container with its paragraphs as children
// and no page-number attributes.
TEST(Convert, AFooterOfParagraphsAndTables) {
  const auto docx = package(
      text_para("gövde"), {},
      {{"word/footer1.xml", "<w:ftr>" + text_para("birinci") +
                                "<w:tbl><w:tr><w:tc>" + text_para("tablo") + "</w:tc></w:tr></w:tbl>" +
                                text_para("ikinci") + "</w:ftr>"}});
  const docx_import::Converted c = converted(docx);
  EXPECT_EQ(c.document.text, U"gövde\nbirinci\nikinci\n") << "the footer's table goes with its text";
  ASSERT_EQ(c.document.elements.size(), 2u);
  EXPECT_EQ(c.document.elements[1].container()->children.size(), 2u);
  EXPECT_TRUE(c.document.elements[1].container()->attrs.empty());
  // The statistics count what was read: the paragraph in the footer's table is the fourth, and the
  // table is counted too, although neither reaches the document.
  EXPECT_EQ(c.stats.paragraphs, 4u);
  EXPECT_EQ(c.stats.tables, 1u);
}

// 1e39 is an ordinary double but too large for a float, so a check made before narrowing would let
// it through as infinity.
TEST(Convert, HostileNumbersInThePageAndFooter) {
  const auto docx = package(
      text_para("a") +
          R"(<w:sectPr><w:pgSz w:w="1e39" w:h="1e39"/><w:pgMar w:left="1e39" w:right="1e39" w:top="1e39" w:bottom="1e39")"
          R"( w:header="inf" w:footer="-nan"/></w:sectPr>)",
      {},
      {{"word/footer1.xml",
        R"(<w:ftr><w:p><w:r><w:rPr><w:sz w:val="1e39"/></w:rPr><w:t>s</w:t></w:r><w:fldSimple w:instr="PAGE"/>)"
        R"(<w:fldSimple w:instr="NUMPAGES"/></w:p></w:ftr>)"}});
  const docx_import::Converted c = converted(docx);
  // With no usable number in the section, the page equals the default format in all its fields.
  EXPECT_EQ(c.document.page, udf_model::PageFormat{});
  ASSERT_EQ(c.document.elements.size(), 2u);
  // The run's size is unusable, so the page numbers get 11, the same size that the styles fixture
  // expects when the footer names none.
  EXPECT_EQ(c.document.elements[1].container()->attrs.at("pageNumber-fontSize"), "11");
}

// The same rule for paragraphs and runs: infinity, NaN and values beyond the range of a float are
// treated as if they had not been written.
TEST(Convert, NumbersMustBeFinite) {
  const auto docx = package(
      R"(<w:p><w:pPr><w:ind w:left="1e39" w:right="nan" w:firstLine="-inf"/><w:spacing w:before="inf" w:line="1e39"/></w:pPr>)"
      R"(<w:r><w:rPr><w:sz w:val="NaN"/></w:rPr><w:t>a</w:t></w:r></w:p>)");
  const docx_import::Converted c = converted(docx);
  const udf_model::Paragraph& p = *c.document.elements[0].paragraph();
  EXPECT_EQ(p.left_indent, 0.0f);
  EXPECT_EQ(p.right_indent, 0.0f);
  EXPECT_EQ(p.first_line_indent, 0.0f);
  EXPECT_EQ(p.space_above, 0.0f);
  EXPECT_EQ(p.line_spacing, 0.0f);
  // A font size does not fall back to zero but to 12 pt, the size used when neither the run nor a
  // style gives one.
  EXPECT_EQ(p.inlines[0].run()->style.size, 12.0f);
}

}  // namespace
