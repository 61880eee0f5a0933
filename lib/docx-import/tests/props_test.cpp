// The property readers, one w:pPr or w:rPr child at a time.
#include <gtest/gtest.h>

#include "docx_import/paragraph.h"

namespace {

using docx_import::ParaProps;
using docx_import::RunProps;

// Reads every tag of `xml` into `props` with `read`.
template <class Props, class Read>
Props read_all(std::string_view xml, Props props, Read read) {
  // The snippets declare no namespace for the w prefix, so these tests rely on a reader that
  // accepts undeclared prefixes.
  docx_import::PartReader reader(xml);
  for (;;) {
    auto e = reader.next();
    // An error is recorded as a test failure and ends the loop. Whatever was read up to then is
    // still returned, so the caller's comparison runs too.
    if (!e.ok()) {
      ADD_FAILURE() << e.error();
      break;
    }
    if (e->kind == xml::EventKind::end_of_input) break;
    // Both forms carry attributes, so <w:b/> and <w:b></w:b> reach `read` alike; end tags and text
    // are skipped.
    if (e->kind == xml::EventKind::start_tag || e->kind == xml::EventKind::empty_tag) {
      read(*e, docx_import::local_name(e->name), props);
    }
  }
  return props;
}

// `start` stands for values that are already set. It is taken by value, so the caller's style
// stays as it was and can be compared against afterwards.
ParaProps para(std::string_view xml, ParaProps start = {}) {
  return read_all(xml, start, docx_import::read_paragraph_props);
}
RunProps run(std::string_view xml, RunProps start = {}) { return read_all(xml, start, docx_import::read_run_props); }

// Matching is exact about case: "Center" is not "center" and falls back to 0, the same as a
// missing value.
TEST(ParagraphProps, Alignment) {
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"<w:jc/>", 0},
      {R"(<w:jc w:val="left"/>)", 0},
      {R"(<w:jc w:val="start"/>)", 0},
      {R"(<w:jc w:val="center"/>)", 1},
      {R"(<w:jc w:val="right"/>)", 2},
      {R"(<w:jc w:val="end"/>)", 2},
      {R"(<w:jc w:val="both"/>)", 3},
      {R"(<w:jc w:val="distribute"/>)", 3},
      {R"(<w:jc w:val="Center"/>)", 0},
  };
  for (const auto& [xml, want] : cases) EXPECT_EQ(para(xml).jc, want) << xml;
}

TEST(ParagraphProps, IndentsAndSpacing) {
  ParaProps style;
  // These two values differ from each expected result below, so a field that was left alone,
  // overwritten or reset can be told apart.
  style.left = 10;
  style.line = 0.25f;
  // Each case: a tag and how it changes the style's values.
  struct Case {
    const char* xml;
    // A lambda without captures converts to this plain function pointer, so a case states just its
    // difference from the style.
    void (*change)(ParaProps&);
  };
  const auto same = [](ParaProps&) {};
  // Indents and distances are twentieths of a point: 720 / 20 = 36. Line spacing is kept as the
  // part above single: 360 / 240 - 1 = 0.5, while 200 gives a negative result and is held at 0.
  // w:left wins over w:start, and 1e39 is too big for a float.
  const Case cases[] = {
      {R"(<w:ind w:left="720"/>)", [](ParaProps& p) { p.left = 36; }},
      {R"(<w:ind w:start="360" w:end="200"/>)", [](ParaProps& p) { p.left = 18; p.right = 10; }},
      {R"(<w:ind w:left="720" w:start="360"/>)", [](ParaProps& p) { p.left = 36; }},
      // Present but no number: the field becomes unset, so the style's value stays.
      {R"(<w:ind w:left="abc"/>)", [](ParaProps& p) { p.left.reset(); }},
      {R"(<w:ind w:left="1e39"/>)", [](ParaProps& p) { p.left.reset(); }},
      {R"(<w:ind w:left="NaN"/>)", [](ParaProps& p) { p.left.reset(); }},
      {R"(<w:ind w:firstLine="240" w:hanging="120"/>)", [](ParaProps& p) { p.first_line = 12; p.hanging = 6; }},
      {R"(<w:spacing w:before="240" w:after="120"/>)", [](ParaProps& p) { p.before = 12; p.after = 6; }},
      {R"(<w:spacing w:line="360" w:lineRule="auto"/>)", [](ParaProps& p) { p.line = 0.5f; }},
      {R"(<w:spacing w:line="360"/>)", [](ParaProps& p) { p.line = 0.5f; }},
      {R"(<w:spacing w:line="200"/>)", [](ParaProps& p) { p.line = 0; }},
      {R"(<w:spacing w:line="360" w:lineRule="exact"/>)", same},
      {R"(<w:spacing w:line="360" w:lineRule="atLeast"/>)", same},
      {R"(<w:spacing w:line="x"/>)", [](ParaProps& p) { p.line.reset(); }},
      {R"(<w:contextualSpacing/>)", [](ParaProps& p) { p.contextual = true; }},
      {R"(<w:contextualSpacing w:val="0"/>)", [](ParaProps& p) { p.contextual = false; }},
      {R"(<w:keepNext/>)", same},
  };
  for (const Case& c : cases) {
    ParaProps want = style;
    c.change(want);
    // The whole struct is compared, so a tag that also touches some other field fails its case.
    EXPECT_EQ(para(c.xml, style), want) << c.xml;
  }
}

TEST(RunProps, OnOffValues) {
  const std::pair<const char*, bool> cases[] = {
      {"<w:b/>", true},
      {R"(<w:b w:val="1"/>)", true},
      {R"(<w:b w:val="true"/>)", true},
      {R"(<w:b w:val="off"/>)", true},  // only "0" and "false" turn it off
      {R"(<w:b w:val="no"/>)", true},
      {R"(<w:b w:val="0"/>)", false},
      {R"(<w:b w:val="false"/>)", false},
  };
  for (const auto& [xml, want] : cases) EXPECT_EQ(run(xml).bold, want) << xml;
  // One case each for italic and strike: an explicit "0" turns the property off, and a tag without
  // w:val turns it on.
  EXPECT_EQ(run(R"(<w:i w:val="0"/>)").italic, false);
  EXPECT_EQ(run(R"(<w:strike/>)").strike, true);
}

TEST(RunProps, Values) {
  // The preset values show what a bad tag does here: w:sz="x" must leave the size at 11, whereas a
  // bad w:ind resets its field.
  RunProps style;
  style.size = 11;
  style.color = 0x123456;
  style.family = "Arial";
  struct Case {
    const char* xml;
    void (*change)(RunProps&);
  };
  const auto same = [](RunProps&) {};
  // Sizes are half-points: 21 / 2 = 10.5. Colours are hexadecimal in either case, after any
  // leading "#" and "+" as in the third colour case, where 1FF0000 keeps its low 24 bits, FF0000.
  // For fonts, w:ascii is preferred to w:hAnsi.
  const Case cases[] = {
      {R"(<w:sz w:val="21"/>)", [](RunProps& p) { p.size = 10.5f; }},
      {R"(<w:sz w:val="x"/>)", same},
      {R"(<w:sz w:val="1e39"/>)", same},
      {R"(<w:sz/>)", same},
      {R"(<w:color w:val="#FF0000"/>)", [](RunProps& p) { p.color = 0xFF0000; }},
      {R"(<w:color w:val="00ff7F"/>)", [](RunProps& p) { p.color = 0x00FF7F; }},
      {R"(<w:color w:val="##+1FF0000"/>)", [](RunProps& p) { p.color = 0xFF0000; }},
      {R"(<w:color w:val="AUTO"/>)", [](RunProps& p) { p.color = 0; }},
      {R"(<w:color w:val="zz"/>)", same},
      {R"(<w:color w:val=""/>)", same},
      {R"(<w:color w:val="1FFFFFFFF"/>)", same},  // beyond 32 bits
      {R"(<w:color/>)", same},
      {R"(<w:u/>)", [](RunProps& p) { p.underline = true; }},
      {R"(<w:u w:val="double"/>)", [](RunProps& p) { p.underline = true; }},
      {R"(<w:u w:val="none"/>)", [](RunProps& p) { p.underline = false; }},
      {R"(<w:rFonts w:ascii="Liberation Mono" w:hAnsi="X"/>)", [](RunProps& p) { p.family = "Liberation Mono"; }},
      {R"(<w:rFonts w:hAnsi="Carlito"/>)", [](RunProps& p) { p.family = "Carlito"; }},
      {R"(<w:rFonts w:asciiTheme="minorHAnsi"/>)", same},
      {R"(<w:highlight w:val="yellow"/>)", [](RunProps& p) { p.highlight = 0xFFFF00; }},
      {R"(<w:highlight w:val="lightGray"/>)", [](RunProps& p) { p.highlight = 0xC0C0C0; }},
      {R"(<w:highlight w:val="darkBlue"/>)", same},
      {R"(<w:highlight w:val="none"/>)", same},
      {R"(<w:vertAlign w:val="superscript"/>)", [](RunProps& p) { p.vert_align = 1; }},
      {R"(<w:vertAlign w:val="subscript"/>)", [](RunProps& p) { p.vert_align = -1; }},
      {R"(<w:vertAlign w:val="baseline"/>)", [](RunProps& p) { p.vert_align = 0; }},
      {R"(<w:vertAlign/>)", [](RunProps& p) { p.vert_align = 0; }},
  };
  for (const Case& c : cases) {
    RunProps want = style;
    c.change(want);
    EXPECT_EQ(run(c.xml, style), want) << c.xml;
  }

  // A family name no font can have is not copied into every run.
  const std::string huge = R"(<w:rFonts w:ascii=")" + std::string(4096, 'F') + R"("/>)";
  // The case only shows that 4096 characters are too many; it does not pin down the exact limit.
  EXPECT_EQ(run(huge, style).family, "Arial");
}

}  // namespace
