// The style sheet and the list definitions: inheritance along w:basedOn,
// document defaults, table styles, numbering levels, and parts that are
// broken or built to cost.
#include <gtest/gtest.h>

#include <string>

#include "docx_import/styles.h"
#include "support.h"

namespace {

using docx_import::NumberingLevel;
using docx_import::NumberingLevels;
using docx_import::ParaProps;
using docx_import::read_numbering;
using docx_import::read_styles;
using docx_import::RunProps;
using docx_import::StyleSheet;

// `inner` is pasted in as it is, which lets the tests for broken parts put malformed XML inside a
// proper root.
std::string styles_xml(const std::string& inner) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)" +
         inner + "</w:styles>";
}

// Nothing is escaped, so an id must not hold quotes, "&" or "<".
std::string style(const char* type, const char* id, const std::string& inner) {
  return std::string("<w:style w:type=\"") + type + "\" w:styleId=\"" + id + "\">" + inner + "</w:style>";
}

std::string based_on(const char* id) { return std::string("<w:basedOn w:val=\"") + id + "\"/>"; }

// B overrides one paragraph value of A and adds one run value, so each expected struct mixes
// inherited and own values.
TEST(Styles, BasedOnChainsResolve) {
  const StyleSheet sheet = read_styles(styles_xml(
      style("paragraph", "A",
            R"(<w:pPr><w:spacing w:after="200"/><w:jc w:val="center"/></w:pPr><w:rPr><w:b/><w:sz w:val="28"/></w:rPr>)") +
      style("paragraph", "B", based_on("A") + R"(<w:pPr><w:spacing w:after="0"/></w:pPr><w:rPr><w:i/></w:rPr>)") +
      style("paragraph", "Orphan", based_on("Missing") + R"(<w:pPr><w:ind w:left="720"/></w:pPr>)") +
      style("character", "Strong", R"(<w:rPr><w:b/><w:color w:val="FF0000"/></w:rPr>)") +
      style("character", "Stronger", based_on("Strong") + R"(<w:rPr><w:color w:val="00FF00"/></w:rPr>)")));

  ParaProps b;
  // B's own spacing of 0 must win over A's 200 / 20 = 10, so a zero that was given has to count as
  // set. The alignment comes from A.
  b.after = 0;
  b.jc = 1;
  EXPECT_EQ(sheet.para_styles.at("B"), b);
  RunProps b_run;
  b_run.bold = true;
  b_run.italic = true;
  // Bold and the size, 28 / 2 = 14, come from A; italic is B's own.
  b_run.size = 14;
  EXPECT_EQ(sheet.run_styles.at("B"), b_run) << "a paragraph style's run properties, under its own id";

  ParaProps orphan;
  orphan.left = 36;
  EXPECT_EQ(sheet.para_styles.at("Orphan"), orphan) << "a basedOn that names no style ends the chain";
  // The style has no w:rPr, yet the lookup needs an entry for it: an empty one is stored.
  EXPECT_EQ(sheet.run_styles.at("Orphan"), RunProps{});

  RunProps stronger;
  stronger.bold = true;
  stronger.color = 0x00FF00;
  EXPECT_EQ(sheet.run_styles.at("Stronger"), stronger);
  EXPECT_FALSE(sheet.para_styles.contains("Strong")) << "a character style is no paragraph style";
}

// Two things could keep a walk along w:basedOn from ending in reasonable time: styles that name
// each other and very long chains. Both must end and still give the values found on the way.
TEST(Styles, CyclesAndLongChainsEnd) {
  std::string chain;
  // S0 basedOn S1 ... basedOn S19: S0 sees itself and S1 to S15 only.
  for (int i = 0; i < 20; ++i) {
    std::string props;
    // The two markers sit on either side of the limit. S15 is the 16th style seen from S0 and sets
    // left to 140 / 20 = 7; S16 is the 17th and sets right to 160 / 20 = 8.
    if (i == 15) props = R"(<w:pPr><w:ind w:left="140"/></w:pPr>)";
    if (i == 16) props = R"(<w:pPr><w:ind w:right="160"/></w:pPr>)";
    const std::string id = "S" + std::to_string(i);
    const std::string parent = "S" + std::to_string(i + 1);
    // S19 gets no parent, so the chain itself is finite and it is the limit that hides S16 from
    // S0.
    chain += style("paragraph", id.c_str(), (i < 19 ? based_on(parent.c_str()) : "") + props);
  }
  const StyleSheet sheet = read_styles(styles_xml(
      chain +
      style("paragraph", "A", based_on("B") + R"(<w:pPr><w:ind w:left="20"/></w:pPr>)") +
      style("paragraph", "B", based_on("A") + R"(<w:pPr><w:ind w:left="40" w:right="60"/></w:pPr>)") +
      style("paragraph", "Self", based_on("Self") + R"(<w:pPr><w:jc w:val="right"/></w:pPr>)")));

  EXPECT_EQ(sheet.para_styles.at("S0").left, 7.0f);
  EXPECT_FALSE(sheet.para_styles.at("S0").right) << "the 17th style of the chain does not count";
  // From S1 the 16 styles are S1 to S16, so the same marker that S0 misses is in reach here.
  EXPECT_EQ(sheet.para_styles.at("S1").right, 8.0f);

  EXPECT_EQ(sheet.para_styles.at("A").left, 1.0f) << "a style's own value wins in a cycle";
  // A sets no right indent, so it takes B's: 60 / 20 = 3. Its left stays its own 20 / 20 = 1,
  // although B says 2.
  EXPECT_EQ(sheet.para_styles.at("A").right, 3.0f);
  EXPECT_EQ(sheet.para_styles.at("B").left, 2.0f);
  EXPECT_EQ(sheet.para_styles.at("Self").jc, 2);
}

// The defaults are kept apart from the styles, in default_para and default_run, so code that uses
// a sheet has to combine them itself.
TEST(Styles, DocumentDefaults) {
  const StyleSheet sheet = read_styles(styles_xml(
      R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/><w:sz w:val="22"/>)"
      R"(</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/>)"
      R"(<w:rPr><w:b/></w:rPr></w:pPr></w:pPrDefault></w:docDefaults>)" +
      style("paragraph", "Normal", R"(<w:qFormat/>)")));
  // The size is 22 / 2 = 11. Bold stays unset here although the paragraph defaults hold a w:b in a
  // nested w:rPr.
  RunProps run;
  run.family = "Calibri";
  run.size = 11;
  EXPECT_EQ(sheet.default_run, run) << "a w:rPr inside a w:pPr is read as paragraph properties, for nothing";
  EXPECT_EQ(sheet.default_para.after, 8.0f);
  // 259 / 240 - 1 is about 0.079 and has no exact float form, hence the tolerance; the spacing
  // above, 160 / 20 = 8, is exact and is compared directly.
  EXPECT_NEAR(*sheet.default_para.line, 259.0f / 240 - 1, 1e-6);
  EXPECT_EQ(sheet.para_styles.at("Normal"), ParaProps{}) << "the defaults are not folded into the styles";

  // A self-closing pPrDefault opens nothing: the styles after it keep their
  // own paragraph properties, and the defaults stay empty.
  const StyleSheet empty_default = read_styles(styles_xml(
      R"(<w:docDefaults><w:pPrDefault/><w:rPrDefault/></w:docDefaults>)" +
      style("paragraph", "P", R"(<w:pPr><w:jc w:val="center"/></w:pPr><w:rPr><w:i/></w:rPr>)")));
  // If the empty tags were taken as opened, the centring and italics of style P would end up in
  // these two defaults.
  EXPECT_EQ(empty_default.default_para, ParaProps{});
  EXPECT_EQ(empty_default.default_run, RunProps{});
  EXPECT_EQ(empty_default.para_styles.at("P").jc, 1);
  EXPECT_EQ(empty_default.run_styles.at("P").italic, true);
}

TEST(Styles, TableStylesAndTheDefaultOne) {
  struct Case {
    std::string sides;
    bool borders;
  };
  // One side with a real line style is enough, and insideH counts as a side. The values "none",
  // "nil" and the empty string, or no value, all mean no line. The third case writes the element
  // with a separate end tag.
  const Case cases[] = {
      {R"(<w:top w:val="single" w:sz="4"/>)", true},
      {R"(<w:top w:val="none"/><w:left w:val="nil"/><w:bottom w:val=""/><w:right/>)", false},
      {R"(<w:insideH w:val="dotted"></w:insideH>)", true},
      {"", false},
  };
  for (const Case& c : cases) {
    const StyleSheet sheet = read_styles(styles_xml(
        R"(<w:style w:type="table" w:default="1" w:styleId="Grid"><w:tblPr><w:tblBorders>)" + c.sides +
        R"(</w:tblBorders></w:tblPr></w:style>)"));
    // The style is the default one here, so its own entry and the sheet-wide flag must agree.
    EXPECT_EQ(sheet.table_borders.at("Grid"), c.borders) << c.sides;
    EXPECT_EQ(sheet.default_table_borders, c.borders) << c.sides;
  }

  // Borders of a table style that is not the default do not make tables
  // bordered; the default attribute also reads "true".
  const StyleSheet sheet = read_styles(styles_xml(
      R"(<w:style w:type="table" w:styleId="Plain" w:default="true"><w:tblPr/></w:style>)"
      R"(<w:style w:type="table" w:styleId="Lined"><w:tblPr><w:tblBorders><w:top w:val="single"/></w:tblBorders></w:tblPr></w:style>)"));
  EXPECT_FALSE(sheet.table_borders.at("Plain"));
  EXPECT_TRUE(sheet.table_borders.at("Lined"));
  // Lined has borders but is not the default, and Plain is the default but has none, so the flag
  // stays false.
  EXPECT_FALSE(sheet.default_table_borders);
  // A self-closing default style has no w:tblBorders at all and must not set the flag either.
  EXPECT_FALSE(read_styles(styles_xml(R"(<w:style w:type="table" w:styleId="T" w:default="1"/>)")).default_table_borders);
}

// The nested w:rPr inside w:rPrChange sets italic; if it were read like the outer one, P would be
// both bold and italic.
TEST(Styles, TrackedChangesAndOtherTypes) {
  const StyleSheet sheet = read_styles(styles_xml(
      style("paragraph", "P",
            R"(<w:rPr><w:b/><w:rPrChange w:id="1"><w:rPr><w:i/></w:rPr></w:rPrChange></w:rPr>)") +
      style("numbering", "N", R"(<w:pPr><w:ind w:left="720"/></w:pPr>)") +
      R"(<w:style w:type="paragraph"><w:pPr><w:jc w:val="center"/></w:pPr></w:style>)" +
      // A later style of the same id replaces the earlier one.
      style("character", "C", R"(<w:rPr><w:b/></w:rPr>)") + style("character", "C", R"(<w:rPr><w:u/></w:rPr>)")));
  RunProps p;
  p.bold = true;
  EXPECT_EQ(sheet.run_styles.at("P"), p) << "the formatting before a tracked change is dropped";
  EXPECT_EQ(sheet.para_styles.size(), 1u) << "numbering styles and styles without an id are not read";
  // The second C replaces the first outright: underline is set, and the bold of the earlier
  // definition is not merged in.
  RunProps c;
  c.underline = true;
  EXPECT_EQ(sheet.run_styles.at("C"), c);
}

TEST(Styles, BrokenPartsKeepWhatCameBefore) {
  const std::string good = style("paragraph", "A", R"(<w:pPr><w:jc w:val="center"/></w:pPr>)");
  const std::string whole = styles_xml(good);
  // The three breaks are an end tag that does not match, an input that stops while B is still
  // open, and an attribute given twice on one tag.
  const std::string cases[] = {
      styles_xml(good + style("paragraph", "B", R"(<w:pPr><w:jc w:val="right"/></w:rPr>)")),
      whole.substr(0, whole.size() - std::string("</w:styles>").size()) +
          R"(<w:style w:type="paragraph" w:styleId="B"><w:pPr><w:jc w:val="right"/></w:pPr>)",
      styles_xml(good + R"(<w:style w:type="paragraph" w:styleId="B" w:styleId="C">)"),
  };
  for (const std::string& xml : cases) {
    const StyleSheet sheet = read_styles(xml);
    // B must be absent in each case, even where its alignment was read before the error: a style
    // counts only once it is complete.
    EXPECT_EQ(sheet.para_styles.size(), 1u) << xml;
    EXPECT_EQ(sheet.para_styles.at("A").jc, 1) << xml;
  }
  const StyleSheet none = read_styles("");
  EXPECT_TRUE(none.para_styles.empty() && none.run_styles.empty() && none.table_borders.empty());
  EXPECT_FALSE(none.default_table_borders);
  // The escape ends after 89, since P is not a hexadecimal digit. Bytes that are not XML give an
  // empty sheet, not a failure of the caller.
  EXPECT_TRUE(read_styles("\x89PNG garbage").para_styles.empty());
}

TEST(Styles, AHundredThousandStylesInOneChain) {
  // Each style resolves through at most 16 of its chain, so the work grows
  // with the number of styles alone; a quadratic walk would run into the test's time limit.
  constexpr int kStyles = 100000;
  std::string inner;
  // A style takes roughly 120 characters, so this avoids most of the copying while the text grows.
  inner.reserve(kStyles * 120);
  // Each style is based on the next one. The last names s100000, which does not exist, so the
  // chain ends there as it does for Orphan above.
  for (int i = 0; i < kStyles; ++i) {
    inner += R"(<w:style w:type="paragraph" w:styleId="s)" + std::to_string(i) + R"("><w:basedOn w:val="s)" +
             std::to_string(i + 1) + R"("/><w:pPr><w:ind w:left=")" + std::to_string(i) + R"("/></w:pPr></w:style>)";
  }
  const StyleSheet sheet = read_styles(styles_xml(inner));
  // This stops the test before the lookups below if styles are missing.
  ASSERT_EQ(sheet.para_styles.size(), static_cast<std::size_t>(kStyles));
  // The own 0 of s0 must hold against the 1 / 20 of its parent s1; s99999 has 99999 / 20 =
  // 4999.95.
  EXPECT_EQ(sheet.para_styles.at("s0").left, 0.0f);
  EXPECT_EQ(sheet.para_styles.at("s99999").left, 99999.0f / 20);
}

// ---- numbering ---------------------------------------------------------------

std::string numbering_xml(const std::string& inner) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)" +
         inner + "</w:numbering>";
}

// The level number is a string so that LevelNumbers can pass text that is no valid number. `ind`
// goes inside the w:pPr, and nothing is escaped.
std::string lvl(const std::string& ilvl, const char* fmt, const char* text, const std::string& ind = "") {
  return R"(<w:lvl w:ilvl=")" + ilvl + R"("><w:start w:val="1"/><w:numFmt w:val=")" + fmt + R"("/><w:lvlText w:val=")" +
         text + R"("/><w:lvlJc w:val="left"/><w:pPr>)" + ind + "</w:pPr></w:lvl>";
}

std::string num(const char* id, const char* abstract) {
  return std::string(R"(<w:num w:numId=")") + id + R"("><w:abstractNumId w:val=")" + abstract + R"("/></w:num>)";
}

// The result refers into `table`, which must outlive it. If the id is missing or its pointer is
// null, a failure is recorded and a static empty list is returned, so the reference stays valid
// and the caller's check still runs.
const NumberingLevels& levels_of(const docx_import::NumberingTable& table, const char* num_id) {
  static const NumberingLevels none;
  const auto found = table.find(num_id);
  if (found == table.end() || !found->second) {
    ADD_FAILURE() << "no numId " << num_id;
    return none;
  }
  return *found->second;
}

// Paragraphs name a w:num, and that names a w:abstractNum. The table is keyed by the id of the num
// and leads straight to the levels of the definition.
TEST(Numbering, DefinitionsThroughTheirNums) {
  const auto table = read_numbering(numbering_xml(
      R"(<w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="hybridMultilevel"/>)" +
      lvl("0", "decimal", "%1.", R"(<w:ind w:left="720" w:hanging="360"/>)") +
      lvl("1", "lowerLetter", "%2)", R"(<w:ind w:start="1440" w:hanging="abc"/>)") + "</w:abstractNum>" +
      R"(<w:abstractNum w:abstractNumId="1">)" + lvl("3", "bullet", "•", R"(<w:ind w:left="inf" w:start="99"/>)") +
      "</w:abstractNum>" + num("1", "0") + num("2", "1") + num("3", "7") + num("4", "0") +
      // A later w:num of the same id replaces the earlier; overrides are not read.
      R"(<w:num w:numId="4"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0">)" + lvl("0", "upperRoman", "%1.") +
      R"(</w:lvlOverride></w:num>)"));

  // An entry's position is its level number, and its fields are format, text, left and hanging:
  // 720 / 20 = 36 and 360 / 20 = 18. The hanging "abc" reads as 0. The outer parentheses keep the
  // macro from splitting its arguments at the commas in the braces.
  EXPECT_EQ(levels_of(table, "1"), (NumberingLevels{{"decimal", "%1.", 36, 18}, {"lowerLetter", "%2)", 72, 0}}));
  // Defining only level 3 makes a list of four, with three empty entries before it. Had start been
  // used in place of "inf", left would be 99 / 20 = 4.95.
  EXPECT_EQ(levels_of(table, "2"), (NumberingLevels{{}, {}, {}, {"bullet", "•", 0, 0}}))
      << "levels no w:lvl defines are empty; a left that is no number is not replaced by start";
  EXPECT_FALSE(table.contains("3")) << "a num whose definition does not exist";
  EXPECT_EQ(levels_of(table, "4"), levels_of(table, "2"));
  // This compares the pointers, not the lists: both entries must point to one object.
  EXPECT_EQ(table.at("4"), table.at("2")) << "nums of one definition share its levels";
}

TEST(Numbering, LevelNumbers) {
  struct Case {
    std::string ilvl;
    std::size_t levels;  // the definition's length; 0: the level is ignored
  };
  // Levels 0 to 8 are accepted and a list reaches up to the level defined, so "+2" gives 3
  // entries. Numbers above 8, even those too big for an integer type, drop the level. Text that is
  // no whole number counts as level 0: "1.5" gives one entry, where level 1 would give two.
  const Case cases[] = {
      {"0", 1},           {"+2", 3},
      {"8", 9},           {"9", 0},
      {"4294967295", 0},  // would otherwise grow a list of four billion levels
      {"99999999999999999999", 0},
      {"-1", 1},          {"", 1},
      {"1.5", 1},         {" 1", 1},
  };
  for (const Case& c : cases) {
    const auto table = read_numbering(numbering_xml(R"(<w:abstractNum w:abstractNumId="0">)" +
                                                    lvl(c.ilvl, "decimal", "%1.") + "</w:abstractNum>" + num("1", "0")));
    // When the level is ignored, the num must still be found, with an empty list; levels_of
    // reports a missing one as a failure.
    EXPECT_EQ(levels_of(table, "1").size(), c.levels) << c.ilvl;
  }
  const auto absent = read_numbering(numbering_xml(
      R"(<w:abstractNum w:abstractNumId="0"><w:lvl><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>)" + num("1", "0")));
  // Without w:ilvl the level is 0, and a missing w:lvlText or indent leaves an empty text or 0.
  EXPECT_EQ(levels_of(absent, "1"), (NumberingLevels{{"bullet", "", 0, 0}}));
}

TEST(Numbering, OneLongLevelTextForManyParagraphs) {
  // A level text as long as its part allows, used by every paragraph: its
  // number type is worked out once, not once a paragraph (which took
  // minutes for 200 000 paragraphs).
  std::string text;
  // Three characters repeated 700000 times make a text of 2.1 million characters.
  for (int i = 0; i < 700000; ++i) text += "%1.";
  docx_test::Tables t;
  // The table is filled directly, so read_numbering plays no part in the time this test takes.
  t.numbering["1"] = docx_test::levels({{"decimal", text, 0, 0}, {"lowerRoman", "%2)", 0, 0}});
  std::string body;
  for (int i = 0; i < 50000; ++i) {
    // Even paragraphs use level 0 with the long text and odd ones level 1, so a result kept for
    // one level must not be handed to the other.
    body += R"(<w:p><w:pPr><w:numPr><w:ilvl w:val=")" + std::to_string(i % 2) +
            R"("/><w:numId w:val="1"/></w:numPr></w:pPr></w:p>)";
  }
  const docx_test::Body converted = docx_test::body_of(body, t);
  ASSERT_EQ(converted.blocks.size(), 50000u);
  // The last two paragraphs cover both levels: 49998 is even and 49999 is odd.
  EXPECT_EQ(converted.paragraph(49998).attrs.at("NumberType"), "NUMBER_TYPE_NUMBER_DOT_3");
  EXPECT_EQ(converted.paragraph(49999).attrs.at("NumberType"), "NUMBER_TYPE_ROMAN_SMALL_PARANTHESE");
}

TEST(Numbering, UnfinishedAndBrokenDefinitions) {
  // Self-closing elements and a definition without an id store nothing.
  const auto table = read_numbering(numbering_xml(
      R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"/>)" + lvl("1", "decimal", "%2.") + "</w:abstractNum>" +
      R"(<w:abstractNum w:abstractNumId="1"/><w:abstractNum>)" + lvl("0", "decimal", "%1.") + "</w:abstractNum>" +
      num("1", "0") + num("2", "1") + R"(<w:num><w:abstractNumId w:val="0"/></w:num><w:num w:numId="3"/>)" +
      R"(<w:num w:numId="5"><w:abstractNumId/></w:num>)"));
  // The self-closing level 0 leaves its place empty, and level 1 keeps its own position.
  EXPECT_EQ(levels_of(table, "1"), (NumberingLevels{{}, {"decimal", "%2.", 0, 0}}));
  // Only num 1 survives: num 2 names a definition that stored nothing, one num has no id, num 3 is
  // self-closing and num 5 gives no value for its definition.
  EXPECT_EQ(table.size(), 1u);

  // Broken half-way: what was stored before the error is used, the
  // definition open at the error is dropped.
  const std::string whole =
      numbering_xml(R"(<w:abstractNum w:abstractNumId="0">)" + lvl("0", "bullet", "o") + "</w:abstractNum>" +
                    num("1", "0") + R"(<w:abstractNum w:abstractNumId="1">)" + lvl("0", "decimal", "%1.") +
                    "</w:abstractNum>" + num("2", "1"));
  // Searching for the end tag together with num 2 finds the second definition's end, not the
  // first's. The cut leaves that definition open, so the closing root tag does not match and the
  // reader meets an error there.
  const std::string broken = whole.substr(0, whole.find("</w:abstractNum>" + num("2", "1"))) + "</w:numbering>";
  const auto partial = read_numbering(broken);
  // Definition 0 and num 1 were complete before the error, so they can still be joined.
  EXPECT_EQ(levels_of(partial, "1"), (NumberingLevels{{"bullet", "o", 0, 0}}));
  EXPECT_FALSE(partial.contains("2"));
  EXPECT_TRUE(read_numbering("").empty());
}

}  // namespace
