// Names, attribute values, numbers and the part reader's filter.
#include <gtest/gtest.h>

#include <cmath>

#include "docx_import/package.h"
#include "docx_import/paragraph.h"
#include "docx_import/xml.h"

namespace {

using docx_import::PartReader;

// The first start or empty tag of `xml`.
xml::Event first_tag(PartReader& reader) {
  // Text and other events before the tag are passed over. The end of input arrives as a successful
  // event, so it needs its own check for the loop to stop; the empty event returned then lets the
  // caller's checks go on.
  for (;;) {
    auto e = reader.next();
    if (!e.ok() || e->kind == xml::EventKind::end_of_input) {
      ADD_FAILURE() << "no tag";
      return {};
    }
    if (e->kind == xml::EventKind::start_tag || e->kind == xml::EventKind::empty_tag) return *e;
  }
}

TEST(LocalName, TakesThePartAfterTheFirstColonAndReplacesBrokenUtf8) {
  EXPECT_EQ(docx_import::local_name("w:p"), "p");
  EXPECT_EQ(docx_import::local_name("p"), "p");
  EXPECT_EQ(docx_import::local_name("a:b:c"), "b:c");
  // The byte FF cannot occur in UTF-8 and becomes U+FFFD, the three bytes EF BF BD; the x after it
  // is kept.
  EXPECT_EQ(docx_import::local_name("w:\xFFx"), "\xEF\xBF\xBDx");
}

TEST(Attr, MatchesLocalNamesAndDecodesReferences) {
  PartReader reader(
      R"(<w:x w:val="a&amp;b&#x130;&lt;" r:id="rId1" id="second" plain="z" bad="&#65;&#x1F600;"/>)");
  const xml::Event tag = first_tag(reader);
  EXPECT_EQ(docx_import::attr(tag, "val"), "a&bİ<");
  EXPECT_EQ(docx_import::attr(tag, "id"), "rId1") << "the first attribute of that local name wins";
  EXPECT_EQ(docx_import::attr(tag, "plain"), "z");
  // Decimal and hexadecimal references both work, and one beyond the 16-bit range becomes a single
  // four-byte UTF-8 character.
  EXPECT_EQ(docx_import::attr(tag, "bad"), "A\xF0\x9F\x98\x80");
  // An absent attribute is told apart from one with an empty value.
  EXPECT_EQ(docx_import::attr(tag, "missing"), std::nullopt);
}

TEST(Attr, ReplacesInvalidUtf8InValues) {
  // C3 opens a two-byte character, but "(" cannot continue it: only the C3 is replaced, and the
  // bracket stays.
  const std::string xml = std::string("<x v=\"a") + "\xC3(" + "\"/>";
  PartReader reader(xml);
  EXPECT_EQ(docx_import::attr(first_tag(reader), "v"), "a\xEF\xBF\xBD(");
}

TEST(ParseNumber, TakesOnlyFinite32BitNumbers) {
  struct Case {
    const char* text;
    std::optional<float> want;
  };
  // The whole text has to be the number, so a leading blank is refused. A leading plus is
  // accepted, which std::from_chars alone would not do. Infinity and NaN are refused even though
  // the usual parsers know these words.
  const Case cases[] = {
      {"720", 720.0f}, {"-1.5", -1.5f}, {"1e3", 1000.0f}, {"+2", 2.0f},
      {"1e39", std::nullopt},  // beyond the 32-bit range
      {"inf", std::nullopt},  {"-Infinity", std::nullopt}, {"nan", std::nullopt},
      {"", std::nullopt},     {"abc", std::nullopt},     {" 5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(docx_import::parse_number(c.text), c.want) << c.text;
}

TEST(FormatPt, WholeNumbersBareOthersWithTwoDecimals) {
  struct Case {
    float value;
    const char* want;
  };
  // Rounding to two decimals comes before the choice of form: 2.996 rounds to 3.00 and is written
  // bare, 2.994 stays 2.99. What rounds to zero loses its sign, and values that are not finite
  // become 0.
  const Case cases[] = {
      {1440.0f, "1440"},
      {1440.5f, "1440.50"},
      {150.0f, "150"},
      {113.4f, "113.40"},
      {2.996f, "3"},  // within 0.005 of 3
      {2.994f, "2.99"},
      {0.004f, "0"},
      {-0.001f, "0"},  // never "-0"
      {-12.25f, "-12.25"},
      {NAN, "0"},
      {INFINITY, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(docx_import::format_pt(c.value), c.want) << c.value;

  // Far beyond any integer type a cast could use: written in full.
  for (const float huge : {9e18f / 12700.0f, 3.4028235e38f, -3.4028235e38f}) {
    const std::string text = docx_import::format_pt(huge);
    // Digits and a minus sign only: neither an exponent nor decimals.
    EXPECT_EQ(text.find_first_not_of("-0123456789"), std::string::npos) << text;
    // Reading the text back must give exactly the same value; a double holds every float without
    // loss.
    EXPECT_EQ(std::stod(text), static_cast<double>(huge)) << text;
  }
}

TEST(ResolveTarget, TargetsAreArchiveNamesRelativeToWord) {
  struct Case {
    const char* target;
    std::optional<std::string> want;
  };
  // A target starts from "word", or from the archive's root after a leading slash, and each ".."
  // takes one segment away. In "../../etc/passwd" the first removes "word" and the second finds
  // nothing left, so there is no result. A bare "/" names nothing, while an empty target gives the
  // base itself.
  const Case cases[] = {
      {"media/image1.png", "word/media/image1.png"},
      {"../customXml/item1.xml", "customXml/item1.xml"},
      {"/word/media/a.png", "word/media/a.png"},
      {"./media//a.png", "word/media/a.png"},
      {"media/../media/b.png", "word/media/b.png"},
      {"../../etc/passwd", std::nullopt},  // above the root
      {"/../x", std::nullopt},
      {"..", std::nullopt},
      {"/", std::nullopt},
      {"", "word"},
  };
  for (const Case& c : cases) EXPECT_EQ(docx_import::resolve_target(c.target), c.want) << c.target;
}

TEST(ReadRelationships, KeepsWhatCameBeforeAnErrorAndMarksExternalTargets) {
  const std::string xml =
      R"(<Relationships>)"
      R"(<Relationship Id="rId1" Target="media/a.png"/>)"
      R"(<Relationship Id="rId2" Target="https://x.example/?a=1&amp;b=2" TargetMode="External"/>)"
      R"(<Relationship Id="rId3"/>)"  // no target: left out
      R"(<Relationship Target="media/c.png"/>)"  // no id: left out
      R"(<Relationship id="rId5" target="lower.png"/>)"  // names are exact
      R"(<Relationship Id="rId4" Target="media/d.png"></Wrong>)"
      R"(<Relationship Id="rId6" Target="after-the-error.png"/>)";
  // rId4 counts because its start tag is read before the mismatched end tag stops the reader; rId6
  // comes after that error and is lost. The lower-case id and target do not match, so rId5 is left
  // out like the entries without them.
  const std::vector<docx_import::Relationship> want{
      {"rId1", "media/a.png", false},
      {"rId2", "https://x.example/?a=1&b=2", true},
      {"rId4", "media/d.png", false},
  };
  EXPECT_EQ(docx_import::read_relationships(xml), want);
}

TEST(PartReader, DropsTheOldFormattingOfTrackedChanges) {
  // A dropped element goes with its whole content: the w:i inside rPrChange must not show up
  // beside the current w:b. Both the empty and the start-and-end forms are covered.
  PartReader reader(
      "<w:r><w:rPr><w:b/><w:rPrChange w:id=\"1\"><w:rPr><w:i/></w:rPr></w:rPrChange>"
      "<w:pPrChange/><w:sectPrChange><w:x/></w:sectPrChange><w:tblPrChange/><w:trPrChange/>"
      "<w:tcPrChange><w:tcPr/></w:tcPrChange><w:numberingChange/></w:rPr></w:r>");
  std::vector<std::string> names;
  for (;;) {
    auto e = reader.next();
    ASSERT_TRUE(e.ok()) << e.error();
    if (e->kind == xml::EventKind::end_of_input) break;
    // End tags are left out so that each element is listed once.
    if (e->kind != xml::EventKind::end_tag) names.push_back(docx_import::local_name(e->name));
  }
  // numberingChange is still there because the filter does not cover it.
  EXPECT_EQ(names, (std::vector<std::string>{"r", "rPr", "b", "numberingChange"}));
}

}  // namespace
