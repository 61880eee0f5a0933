/*
 * Checks the way from named styles to the measured style entries that layout works with. The first
 * tests look up attributes along a chain of parent styles and fill them into paragraphs and runs,
 * once for a whole list of elements and once element by element. The later tests intern character
 * styles into a table, where equal styles share one index, and take a paragraph's default style
 * from its runs. Each test builds its own styles and table, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "layout/style.h"
#include "test_fonts.h"

namespace {

using udf_model::CharStyle;
using udf_model::Element;
using udf_model::Inline;
using udf_model::NamedStyle;
using udf_model::Paragraph;

NamedStyle style(std::string name, std::optional<std::string> parent, udf_model::AttrMap attrs = {}) {
  return NamedStyle{std::move(name), std::move(parent), std::move(attrs)};
}

// s0 <- s1 <- ... <- s16 (s16 is the leaf); only s0 defines "SpaceAbove".
std::vector<NamedStyle> chain_of(int length) {
  std::vector<NamedStyle> styles;
  for (int i = 0; i < length; ++i) {
    styles.push_back(style("s" + std::to_string(i), i == 0 ? std::nullopt : std::optional("s" + std::to_string(i - 1))));
  }
  // The root holds the value, so a lookup from the leaf has to pass every style in the chain. The
  // length must be at least 1 for this line.
  styles[0].attrs["SpaceAbove"] = "6";
  return styles;
}

TEST(ResolveChainAttr, FollowsParentsUpToSixteenStyles) {
  // A and B name each other as parent. A lookup for a key that neither holds would go round
  // forever without a limit, while "Other" is found in B on the second style read.
  const std::vector<NamedStyle> loop = {style("A", "B"), style("B", "A", {{"Other", "1"}})};
  const std::vector<NamedStyle> twins = {style("x", std::nullopt, {{"k", "first"}}),
                                         style("x", std::nullopt, {{"k", "second"}})};
  const std::vector<NamedStyle> nearest = {style("base", std::nullopt, {{"size", "10"}, {"bold", "true"}}),
                                           style("child", "base", {{"size", "14"}}),
                                           style("orphan", "missing")};
  struct Case {
    const char* name;
    // A reference, so the style lists have to outlive the table of cases.
    const std::vector<NamedStyle>& styles;
    std::string style;
    std::string key;
    std::optional<std::string> expected;
  };
  // Read from the leaf s15, s0 is the 16th style and still counts. In the longer chain below the
  // leaf is s16, which makes s0 the 17th, one too far.
  const auto chain16 = chain_of(16);
  const auto chain17 = chain_of(17);
  const Case cases[] = {
      {"own value", nearest, "child", "size", "14"},
      {"inherited", nearest, "child", "bold", "true"},
      {"no such key", nearest, "child", "italic", std::nullopt},
      {"no such style", nearest, "nope", "size", std::nullopt},
      {"missing parent", nearest, "orphan", "size", std::nullopt},
      {"names are case-sensitive", nearest, "Child", "size", std::nullopt},
      {"cycle ends without a value", loop, "A", "Hanging", std::nullopt},
      {"cycle still finds a value", loop, "A", "Other", "1"},
      {"first of two equal names", twins, "x", "k", "first"},
      {"16th style of a chain is read", chain16, "s15", "SpaceAbove", "6"},
      {"17th style of a chain is not", chain17, "s16", "SpaceAbove", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layout::resolve_chain_attr(c.styles, c.style, c.key), c.expected) << c.name;
  }
}

Element paragraph_with(Paragraph p) { return Element{std::move(p)}; }

Inline run(CharStyle s, udf_model::AttrMap attrs = {}) {
  return Inline{Inline::Run{std::move(s), 0, 1, std::move(attrs)}};
}

TEST(ResolveElements, FillsOnlyFieldsAtTheirDefaults) {
  // "heading" sets its own size but no family, so one run can show both an own and an inherited
  // value. "nan", "x" and the alignment 7 are values that must not be taken over.
  const std::vector<NamedStyle> styles = {
      style("default", std::nullopt),
      style("hvl-default", std::nullopt,
            {{"family", "Arial"}, {"size", "11"}, {"LeftIndent", "20"}, {"Alignment", "2"}, {"bold", "TRUE"}}),
      style("heading", "hvl-default",
            {{"size", "16"}, {"bold", "true"}, {"foreground", "-65536"}, {"Hanging", "nan"}, {"SpaceBelow", "x"}}),
      style("wild", "hvl-default", {{"Alignment", "7"}, {"LineSpacing", "0.5"}}),
  };

  Paragraph plain;
  plain.inlines.push_back(run(CharStyle{}));
  CharStyle lower_family;
  // Differs from the default family in case alone, which is enough to count as set and keep a
  // style from replacing it.
  lower_family.family = "times new roman";
  plain.inlines.push_back(run(lower_family));
  plain.inlines.push_back(run(CharStyle{}, {{"resolver", "heading"}}));
  plain.inlines.push_back(Inline{Inline::Element{"image", 0, 1, {{"resolver", "heading"}}}});

  Paragraph heading;
  // The attribute picks the paragraph's style; a paragraph without it falls back to the name
  // passed to resolve_elements, here "hvl-default".
  heading.attrs["resolver"] = "heading";
  // Neither value is the default, so the inherited alignment 2 and indent 20 must not replace
  // them.
  heading.alignment = Paragraph::kAlignCentre;
  heading.left_indent = 5;
  heading.inlines.push_back(run(CharStyle{}));

  Paragraph wild;
  wild.attrs["resolver"] = "wild";
  Paragraph unknown;
  unknown.attrs["resolver"] = "nowhere";

  // The same paragraph is put into a table cell and into a container, to be compared at the end
  // with the one at the top level.
  udf_model::Table table;
  table.rows.resize(1);
  table.rows[0].cells.resize(1);
  table.rows[0].cells[0].children.push_back(paragraph_with(plain));
  udf_model::Element::Container header{"header", {paragraph_with(plain)}, {}};

  std::vector<Element> elements = {paragraph_with(plain), paragraph_with(heading), paragraph_with(wild),
                                   paragraph_with(unknown), Element{table}, Element{header}};
  layout::resolve_elements(elements, styles, "hvl-default");

  const Paragraph& p0 = *elements[0].paragraph();
  EXPECT_EQ(p0.alignment, Paragraph::kAlignRight);
  EXPECT_EQ(p0.left_indent, 20);
  const CharStyle& r0 = p0.inlines[0].run()->style;
  EXPECT_EQ(r0.family, "Arial");
  EXPECT_EQ(r0.size, 11);
  EXPECT_FALSE(r0.bold) << "only the lower-case text \"true\" sets a flag";
  EXPECT_EQ(p0.inlines[1].run()->style.family, "times new roman") << "not the default spelling: kept";
  const CharStyle& r2 = p0.inlines[2].run()->style;
  // The run names "heading" itself, and that goes before its paragraph's style, which would give
  // 11.
  EXPECT_EQ(r2.size, 16);
  EXPECT_TRUE(r2.bold);
  // -65536 is 0xFFFF0000 in 32 bits; the lower 24 bits are the colour, FF0000.
  EXPECT_EQ(r2.foreground, udf_model::Color(0xFF0000));
  EXPECT_EQ(r2.family, "Arial") << "each key is looked up along the whole chain";
  // An image is no text run: it keeps its one attribute and gains none from the style that names.
  EXPECT_EQ(p0.inlines[3].element()->attrs.size(), 1u);

  const Paragraph& p1 = *elements[1].paragraph();
  EXPECT_EQ(p1.alignment, Paragraph::kAlignCentre) << "a stored alignment wins";
  EXPECT_EQ(p1.left_indent, 5);
  EXPECT_EQ(p1.hanging, 0) << "NaN is not a usable length";
  EXPECT_EQ(p1.space_below, 0);
  EXPECT_EQ(p1.inlines[0].run()->style.size, 16) << "a run resolves against its paragraph's style";

  const Paragraph& p2 = *elements[2].paragraph();
  EXPECT_EQ(p2.alignment, 0) << "an alignment outside 0..3 reads as left";
  EXPECT_EQ(p2.line_spacing, 0.5f);

  EXPECT_EQ(*elements[3].paragraph(), unknown) << "a missing style changes nothing";

  EXPECT_EQ(*elements[4].table()->rows[0].cells[0].children[0].paragraph(), p0);
  EXPECT_EQ(*elements[5].container()->children[0].paragraph(), p0);
}

// The pass resolves one element at a time and leaves alone an element its
// styles change nothing in: every field a style can fill, alone, must still
// be filled as resolve_elements fills it, and only then is a copy made.
TEST(ElementStyleResolver, GivesWhatResolveElementsGivesAndCopiesOnlyWhatChanges) {
  struct Case {
    const char* key;
    const char* value;
    bool changes;
  };
  // A case changes nothing when the value equals the field's default (size 12, black as -16777216,
  // which is 0xFF000000, white as -1), cannot be used ("nan", "TRUE"), or has a key that fills no
  // field here (TabSet). "-0" does count as a change, although it is == to the default 0.
  const Case cases[] = {
      {"family", "Arial", true},          {"family", "Times New Roman", false},
      {"size", "11", true},               {"size", "12", false},
      {"bold", "true", true},             {"italic", "true", true},
      {"underline", "true", true},        {"strikethrough", "true", true},
      {"superscript", "true", true},      {"subscript", "true", true},
      {"bold", "false", false},           {"bold", "TRUE", false},
      {"foreground", "-65536", true},     {"foreground", "-16777216", false},
      {"background", "255", true},        {"background", "-1", false},
      {"Alignment", "2", true},           {"Alignment", "0", false},
      {"LeftIndent", "20", true},         {"RightIndent", "20", true},
      {"FirstLineIndent", "-10", true},   {"SpaceAbove", "6", true},
      {"SpaceBelow", "6", true},          {"LineSpacing", "0.5", true},
      {"Hanging", "8", true},             {"Hanging", "nan", false},
      {"SpaceAbove", "-0", true},         {"SpaceAbove", "0", false},
      {"TabSet", "36", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // The value sits in the parent while the elements use "leaf", so each case also goes through
    // the chain.
    const std::vector<NamedStyle> styles = {style("base", std::nullopt, {{c.key, c.value}}),
                                            style("leaf", "base")};
    Paragraph p;
    p.inlines.push_back(run(CharStyle{}));
    udf_model::Table table;
    table.rows.resize(1);
    // The paragraph goes into the second cell and the first stays empty, so the search for changes
    // has to go on past a cell without any.
    table.rows[0].cells.resize(2);
    table.rows[0].cells[1].children.push_back(paragraph_with(p));
    udf_model::Element::Container header{"header", {Element{table}}, {}};
    // The same field already set: a style never changes it.
    Paragraph set = p;
    set.attrs["resolver"] = "leaf";
    set.alignment = Paragraph::kAlignCentre;
    set.left_indent = set.right_indent = set.first_line_indent = 1;
    set.space_above = set.space_below = set.line_spacing = set.hanging = 1;
    CharStyle& s = set.inlines[0].run()->style;
    s.family = "Courier";
    s.size = 9;
    s.bold = s.italic = s.underline = s.strikethrough = s.superscript = s.subscript = true;
    s.foreground = udf_model::Color(0x123456);
    s.background = udf_model::Color(0x654321);

    const std::vector<Element> elements = {paragraph_with(p), Element{header}, paragraph_with(set)};
    std::vector<Element> expected = elements;
    layout::resolve_elements(expected, styles, "leaf");
    layout::ElementStyleResolver resolver(styles, "leaf");
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const Element& got = resolver.resolved(elements[i]);
      const bool changes = c.changes && i != 2;
      EXPECT_EQ(got, expected[i]) << "element " << i;
      // The same address means the element itself was handed back, not a copy. This catches a
      // needless copy, which comparing values would let pass.
      EXPECT_EQ(&got == &elements[i], !changes) << "element " << i << ": copied only when it changes";
      if (const Paragraph* gp = got.paragraph()) {
        // == takes 0 and -0 for equal, so the "-0" case needs the sign compared on its own. The
        // header element has no paragraph and is skipped.
        EXPECT_EQ(std::signbit(gp->space_above), std::signbit(expected[i].paragraph()->space_above));
      }
    }
  }
}

TEST(InternStyle, OneEntryPerDistinctStyleWithScaledMetrics) {
  layout_test::TestResolver resolver;
  layout_test::SyntheticFace spec;
  spec.units_per_em = 2000;
  spec.ascender = 1800;
  spec.descender = -400;
  spec.line_gap = 100;
  resolver.add("Times New Roman", false, false, layout_test::make_face(spec));

  layout::StyleTable table;
  CharStyle plain;
  CharStyle red = plain;
  red.foreground = udf_model::Color(0xFF0000);
  CharStyle sup = plain;
  sup.superscript = true;
  CharStyle both = sup;
  both.subscript = true;
  CharStyle sub = plain;
  sub.subscript = true;

  // Indexes are given in order of first use, and asking for plain again after red must find 0, not
  // add an entry.
  EXPECT_EQ(layout::intern_style(table, plain, resolver), 0u);
  EXPECT_EQ(layout::intern_style(table, red, resolver), 1u);
  EXPECT_EQ(layout::intern_style(table, plain, resolver), 0u);
  EXPECT_EQ(layout::intern_style(table, sup, resolver), 2u);
  EXPECT_EQ(layout::intern_style(table, both, resolver), 2u) << "superscript wins over subscript";
  EXPECT_EQ(layout::intern_style(table, sub, resolver), 3u);
  ASSERT_EQ(table.size(), 4u);

  // The face has 2000 units per em and the style size 12: 1800 / 2000 * 12 = 10.8, 400 / 2000 * 12
  // = 2.4 and 100 / 2000 * 12 = 0.6. The descent is positive though the face stores -400.
  EXPECT_FLOAT_EQ(table[0].ascent, 10.8f);
  EXPECT_FLOAT_EQ(table[0].descent, 2.4f);
  EXPECT_FLOAT_EQ(table[0].line_gap, 0.6f);
  EXPECT_EQ(table[0].baseline_shift, 0);
  // A superscript is set at 0.62 of its size, here 7.44, and the metrics shrink with it. The shift
  // is taken from the full size: 12 * -0.34 = -4.08 for superscript, 12 * 0.16 = 1.92 for
  // subscript.
  EXPECT_FLOAT_EQ(table[2].size, 12 * 0.62f);
  EXPECT_FLOAT_EQ(table[2].baseline_shift, 12 * -0.34f);
  EXPECT_FLOAT_EQ(table[2].ascent, 12 * 0.62f * 0.9f);
  EXPECT_FLOAT_EQ(table[3].baseline_shift, 12 * 0.16f);
}

// Past a few entries the table is indexed: lookups give what a scan of the
// table would (the first entry that matches, shifts within their
// tolerance, both zero sizes alike) while looking only at entries whose
// exactly compared fields are equal, so that thousands of distinct styles
// in one paragraph intern in linear time.
TEST(InternStyle, ManyDistinctStylesInternAsAScanWouldWithoutScanning) {
  layout_test::TestResolver resolver;
  resolver.add("Times New Roman", false, false, layout_test::make_face(layout_test::SyntheticFace{}));
  const auto styled = [](float size, std::uint32_t colour) {
    CharStyle s;
    s.size = size;
    s.foreground = udf_model::Color(colour);
    return s;
  };
  layout::StyleTable table;
  constexpr std::uint32_t kCount = 2000;
  for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(layout::intern_style(table, styled(1 + i, i), resolver), i);
  // Backwards from 1999 to 0; testing before the decrement keeps the unsigned counter from
  // wrapping inside the loop. Each lookup must find the old entry, so the table stays at 2000.
  for (std::uint32_t i = kCount; i-- > 0;) ASSERT_EQ(layout::intern_style(table, styled(1 + i, i), resolver), i);
  ASSERT_EQ(table.size(), kCount);

  // The shift is 0.02 * -0.34 = -0.0068, close enough to 0 that a plain style of the same reduced
  // size and colour must share the entry.
  CharStyle tiny_sup = styled(0.02f, 7);
  tiny_sup.superscript = true;
  const std::uint32_t sup = layout::intern_style(table, tiny_sup, resolver);
  EXPECT_EQ(layout::intern_style(table, styled(layout::effective_size(tiny_sup), 7), resolver), sup)
      << "a shift within the tolerance is the same style";
  const std::uint32_t zero = layout::intern_style(table, styled(0.0f, 9), resolver);
  // 0 and -0 are equal but have different bits, so an index keyed on the raw bits would part them.
  EXPECT_EQ(layout::intern_style(table, styled(-0.0f, 9), resolver), zero);
  EXPECT_EQ(table.size(), kCount + 2);

  std::size_t looked_at = 0;
  // Refuses every entry, so find() has to go through all its candidates and the count shows how
  // many there were. The first search has one entry with equal fields and the second has none, far
  // from the 2000 a scan would visit.
  const auto counting = [&](const layout::StyleEntry&) {
    ++looked_at;
    return false;
  };
  EXPECT_FALSE(table.find(styled(1 + 1500, 1500), 1 + 1500, counting));
  EXPECT_FALSE(table.find(styled(5000, 5000), 5000, counting));
  EXPECT_LE(looked_at, 2u);
}

TEST(InternStyle, FaceWithoutUnitsPerEmMeasuresAsEmpty) {
  layout_test::TestResolver resolver;
  layout_test::SyntheticFace spec;
  spec.units_per_em = 0;
  resolver.add("Times New Roman", false, false, layout_test::make_face(spec));
  layout::StyleTable table;
  const auto& entry = table[layout::intern_style(table, CharStyle{}, resolver)];
  // Scaling divides by the units per em, which are 0 here; the metrics must come out as 0 and not
  // as infinity or NaN, while the size stays as asked.
  EXPECT_EQ(entry.ascent, 0);
  EXPECT_EQ(entry.descent, 0);
  EXPECT_EQ(entry.size, 12);
}

TEST(ParagraphDefaultStyle, FirstTextRunElseTimesNewRoman12) {
  const auto& resolver = layout_test::debian_resolver();
  CharStyle arial;
  arial.family = "Arial";
  arial.size = 9;
  // The image comes first, so the style has to come from the first text run and not simply from
  // the first inline.
  const std::vector<Inline> image_then_arial = {Inline{Inline::Element{"image", 0, 1, {}}}, run(arial)};
  const std::vector<Inline> image_only = {Inline{Inline::Element{"image", 0, 1, {}}}};

  layout::StyleTable table;
  const layout::StyleEntry a = layout::paragraph_default_style(image_then_arial, resolver, table);
  EXPECT_EQ(a.family, "Arial");
  EXPECT_EQ(a.size, 9);
  const layout::StyleEntry b = layout::paragraph_default_style(image_only, resolver, table);
  EXPECT_EQ(b.family, "Times New Roman");
  EXPECT_EQ(b.size, 12);
  // Liberation Serif: ascender 1825, descender -443, line gap 87 per 2048.
  EXPECT_NEAR(b.ascent, 12 * 1825 / 2048.0, 1e-4);
  EXPECT_NEAR(b.descent, 12 * 443 / 2048.0, 1e-4);
  EXPECT_NEAR(b.line_gap, 12 * 87 / 2048.0, 1e-4);
  // One entry from each call: the default style is interned in the table like a run's style.
  EXPECT_EQ(table.size(), 2u);
}

}  // namespace
