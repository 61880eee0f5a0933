// MATH constants and vertical constructions: DejaVu Math TeX Gyre against
// fontTools' reading of its MATH table, the fixture face of
// make_math_fixtures.py, and that face damaged byte by byte.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "font/font.h"
#include "sfnt_builder.h"
#include "support.h"

namespace {

using font::Font;
using font::MathConstants;
using fonttest::Bytes;

// Ties a value in the ttx dump to its field. The flag picks the divisor: percentages are divided
// by 100, lengths by the units per em.
struct Named {
  const char* ttx;  // the element ttx writes for the value
  float MathConstants::*field;
  bool percentage;
};

const Named kNamed[] = {
    {"ScriptPercentScaleDown", &MathConstants::script_percent_scale_down, true},
    {"ScriptScriptPercentScaleDown", &MathConstants::script_script_percent_scale_down, true},
    {"AxisHeight", &MathConstants::axis_height, false},
    {"SubscriptShiftDown", &MathConstants::subscript_shift_down, false},
    {"SubscriptTopMax", &MathConstants::subscript_top_max, false},
    {"SubscriptBaselineDropMin", &MathConstants::subscript_baseline_drop_min, false},
    {"SuperscriptShiftUp", &MathConstants::superscript_shift_up, false},
    {"SuperscriptBottomMin", &MathConstants::superscript_bottom_min, false},
    {"SuperscriptBaselineDropMax", &MathConstants::superscript_baseline_drop_max, false},
    {"SubSuperscriptGapMin", &MathConstants::sub_superscript_gap_min, false},
    {"SuperscriptBottomMaxWithSubscript", &MathConstants::superscript_bottom_max_with_subscript, false},
    {"UpperLimitGapMin", &MathConstants::upper_limit_gap_min, false},
    {"UpperLimitBaselineRiseMin", &MathConstants::upper_limit_baseline_rise_min, false},
    {"LowerLimitGapMin", &MathConstants::lower_limit_gap_min, false},
    {"LowerLimitBaselineDropMin", &MathConstants::lower_limit_baseline_drop_min, false},
    {"StackTopShiftUp", &MathConstants::stack_top_shift_up, false},
    {"StackBottomShiftDown", &MathConstants::stack_bottom_shift_down, false},
    {"StackGapMin", &MathConstants::stack_gap_min, false},
    {"FractionNumeratorShiftUp", &MathConstants::fraction_numerator_shift_up, false},
    {"FractionDenominatorShiftDown", &MathConstants::fraction_denominator_shift_down, false},
    {"FractionNumeratorGapMin", &MathConstants::fraction_numerator_gap_min, false},
    {"FractionRuleThickness", &MathConstants::fraction_rule_thickness, false},
    {"FractionDenominatorGapMin", &MathConstants::fraction_denominator_gap_min, false},
    {"OverbarVerticalGap", &MathConstants::overbar_vertical_gap, false},
    {"OverbarRuleThickness", &MathConstants::overbar_rule_thickness, false},
    {"OverbarExtraAscender", &MathConstants::overbar_extra_ascender, false},
    {"RadicalVerticalGap", &MathConstants::radical_vertical_gap, false},
    {"RadicalRuleThickness", &MathConstants::radical_rule_thickness, false},
    {"RadicalExtraAscender", &MathConstants::radical_extra_ascender, false},
    {"RadicalKernBeforeDegree", &MathConstants::radical_kern_before_degree, false},
    {"RadicalKernAfterDegree", &MathConstants::radical_kern_after_degree, false},
    {"RadicalDegreeBottomRaisePercent", &MathConstants::radical_degree_bottom_raise_percent, true},
};
// Compares the number of rows with the number of floats in the struct, so a field added without a
// row here stops the build. This relies on MathConstants holding nothing but floats.
static_assert(std::size(kNamed) == sizeof(MathConstants) / sizeof(float));

// The number in the first value="..." after <name (as an attribute of the
// element itself, or of its <Value> child).
std::optional<int> ttx_value(const std::string& xml, const std::string& name) {
  // The opening bracket and the character after the name make the match exact: a search for
  // ScriptPercentScaleDown does not stop inside ScriptScriptPercentScaleDown.
  const std::size_t at = xml.find("<" + name + ">");
  const std::size_t inline_at = xml.find("<" + name + " value=\"");
  // std::string::npos is the largest size_t, so the minimum picks whichever form was found and is
  // npos just when neither was.
  const std::size_t from = std::min(at, inline_at);
  if (from == std::string::npos) return std::nullopt;
  const std::size_t value = xml.find("value=\"", from);
  // Skips the 7 characters of value=" and lets std::stoi stop at the closing quote; a minus sign
  // is read too.
  return std::stoi(xml.substr(value + 7));
}

TEST(MathConstants, DejaVuMathAgainstTtx) {
  const auto path = fonttest::system_font("dejavu/DejaVuMathTeXGyre.ttf");
  const auto dump = fonttest::output_dir() / "DejaVuMathTeXGyre.MATH.ttx";
  ASSERT_TRUE(fonttest::run("ttx -q -t MATH -o " + dump.string() + " " + path.string()));
  std::stringstream xml;
  xml << std::ifstream(dump).rdbuf();

  auto face = Font::from_file(path.string());
  ASSERT_TRUE(face) << face.error().message();
  const auto constants = face->math_constants();
  ASSERT_TRUE(constants);
  // Kept as a float so that the divisions below are not integer divisions, which would turn most
  // lengths into 0.
  const float upem = face->units_per_em();
  for (const Named& n : kNamed) {
    SCOPED_TRACE(n.ttx);
    const auto raw = ttx_value(xml.str(), n.ttx);
    ASSERT_TRUE(raw);
    EXPECT_FLOAT_EQ((*constants).*n.field, n.percentage ? *raw / 100.0f : *raw / upem);
  }
  // This kern is negative in the font, so reading the value as unsigned would show up here.
  EXPECT_LT(constants->radical_kern_after_degree, 0);
}

// A face with a MATH table of `length` bytes whose MathConstants begin
// `offset` bytes in; the values are 1, 2, 3, ... by int16 position.
Bytes with_math(std::uint16_t offset, std::size_t length, std::uint16_t units_per_em = 1000) {
  Bytes math(length, 0);
  // The offset of the constants sits in bytes 4 and 5, so a table shorter than 6 bytes has no room
  // for it.
  if (length >= 6) fonttest::set16(math, 4, offset);
  // Numbers the int16 positions from 1, counted from the constants' own start, so a value read
  // back tells which position it came from. Nothing is written when the offset lies at or past the
  // table's end, as with 0xFFF0 in 300 bytes.
  for (std::size_t i = offset; i + 1 < length; i += 2) fonttest::set16(math, i, static_cast<std::uint32_t>((i - offset) / 2 + 1));
  fonttest::FaceSpec spec;
  spec.glyphs = {{}};
  spec.advances = {500};
  spec.units_per_em = units_per_em;
  spec.extra = {{"MATH", math}};
  return fonttest::build_face(spec);
}

TEST(MathConstants, NoneUnlessTheConstantsFit) {
  EXPECT_FALSE(fonttest::fixture("basic.ttf").math_constants());

  // The constants take 214 bytes: four 16-bit numbers, 51 records of 4 bytes and a final 16-bit
  // percentage, 8 + 204 + 2. They start at 10, right after the MATH header, so this table has
  // exactly the room needed.
  auto fits = Font::parse(with_math(10, 10 + 214));
  ASSERT_TRUE(fits);
  const auto constants = fits->math_constants();
  ASSERT_TRUE(constants);
  EXPECT_FLOAT_EQ(constants->script_percent_scale_down, 0.01f);  // int16 #1, a percentage
  EXPECT_FLOAT_EQ(constants->axis_height, 7 / 1000.0f);          // int16 #7: the value of the second record
  // The last of the 214 / 2 = 107 positions, read as a percentage: 107 / 100.
  EXPECT_FLOAT_EQ(constants->radical_degree_bottom_raise_percent, 1.07f);

  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes past_data = with_math(10, 10 + 214);
  // The table directory still states the full length, so the constants fit the table as declared
  // but not the bytes that are there.
  past_data.resize(past_data.size() - 4);  // MATH is the last table: cut into it
  // The face itself parses in each case; what must come back empty is the constants alone. With
  // zero units per em there is nothing to divide the lengths by.
  const Case cases[] = {
      {"one byte short of the table", with_math(10, 10 + 213)},
      {"offset past the table", with_math(0xFFF0, 300)},
      {"header cut", with_math(0, 5)},
      {"past the data", past_data},
      {"no units per em", with_math(10, 10 + 214, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto face = Font::parse(c.bytes);
    ASSERT_TRUE(face) << face.error().message();
    EXPECT_FALSE(face->math_constants());
  }
}

// ---- vertical constructions --------------------------------------------------

std::uint16_t get16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); }

TEST(MathVertVariants, DejaVuMathAgainstFontTools) {
  const auto path = fonttest::system_font("dejavu/DejaVuMathTeXGyre.ttf");
  const auto dump = fonttest::output_dir() / "DejaVuMathTeXGyre.variants.txt";
  ASSERT_TRUE(fonttest::run("/usr/bin/python3 " + std::string(TAVRIN_SOURCE_DIR) + "/lib/font/tests/math_reference.py " +
                            path.string() + " > " + dump.string()));
  // Reads the dump record by record, the first word of each telling which numbers follow.
  std::ifstream in(dump);
  std::string kind;
  // Set by the "overlap" record, which has to come before the "glyph" records that use it.
  int overlap = -1;
  std::map<int, font::MathVertVariants> expected;
  auto face = Font::from_file(path.string());
  ASSERT_TRUE(face) << face.error().message();
  const float upem = face->units_per_em();
  while (in >> kind) {
    int gid = 0;
    if (kind == "overlap") {
      in >> overlap;
    } else if (kind == "glyph") {
      in >> gid;
      // The lookup also creates the entry, so a glyph announced here counts as having a
      // construction even if no variant or part follows.
      expected[gid].min_connector_overlap = overlap / upem;
    } else if (kind == "variant") {
      int glyph = 0, advance = 0;
      in >> gid >> glyph >> advance;
      // The dump has font units while the face answers in fractions of an em, hence the division.
      // Appending keeps the dump's order, and the comparison below depends on that order.
      expected[gid].variants.push_back({advance / upem, static_cast<font::GlyphId>(glyph)});
    } else if (kind == "part") {
      int glyph = 0, start = 0, end = 0, full = 0, flags = 0;
      in >> gid >> glyph >> start >> end >> full >> flags;
      expected[gid].parts.push_back(
          {start / upem, end / upem, full / upem, static_cast<font::GlyphId>(glyph), static_cast<std::uint8_t>(flags)});
    } else {
      // Stops at a word it does not know instead of skipping it, since the numbers after it would
      // be taken for record names.
      FAIL() << "unknown record " << kind;
    }
  }
  // Guards against an empty or partial dump, with which the loop below would have too little to
  // compare.
  ASSERT_EQ(expected.size(), 95u);  // the vertical constructions of DejaVu Math TeX Gyre

  std::size_t with_parts = 0;
  // Goes through the glyphs of the whole font and not just the expected ones, so that a
  // construction reported for a glyph without one is caught as well.
  for (int gid = 0; gid < face->num_glyphs(); ++gid) {
    SCOPED_TRACE(gid);
    const auto got = face->math_vert_variants(static_cast<font::GlyphId>(gid));
    const auto it = expected.find(gid);
    ASSERT_EQ(got.has_value(), it != expected.end());
    if (!got) continue;
    EXPECT_EQ(got->variants, it->second.variants);
    EXPECT_EQ(got->parts, it->second.parts);
    EXPECT_FLOAT_EQ(got->min_connector_overlap, 40 / upem);
    if (!got->parts.empty()) ++with_parts;
  }
  // Makes sure that the comparison of parts above was not mostly between empty lists.
  EXPECT_GT(with_parts, 20u);
}

// Where the fixture's MathVariants pieces lie, read from its bytes.
struct VariantsLayout {
  // Positions are counted from the start of the file, so the tests can patch bytes at them
  // directly.
  std::size_t table = 0;     // the MATH table in the file
  std::size_t variants = 0;  // MathVariants
  std::size_t coverage = 0;
  std::vector<std::size_t> constructions;  // in coverage order: ( { | [
  std::size_t paren_assembly = 0;

  // Follows the offsets down from the MATH table. Each offset counts from the table that holds it:
  // MathVariants from MATH, the coverage and the constructions from MathVariants, the assembly
  // from its construction.
  explicit VariantsLayout(const Bytes& b) {
    table = fonttest::table_offset(b, "MATH");
    variants = table + get16(b, table + 8);
    coverage = variants + get16(b, variants + 2);
    const std::uint16_t count = get16(b, variants + 6);
    // The MathVariants header is 10 bytes long and the offsets of the vertical constructions
    // follow it, 2 bytes each.
    for (std::uint16_t i = 0; i < count; ++i) constructions.push_back(variants + get16(b, variants + 10 + 2 * i));
    // A construction begins with the offset of its assembly. The parenthesis comes first in
    // coverage order, so the fixture must hold at least that one construction.
    paren_assembly = constructions[0] + get16(b, constructions[0]);
  }
};

// The fixture's glyph ids (make_math_fixtures.py's order).
constexpr font::GlyphId kParen = 3, kBrace = 4, kBar = 5, kBracket = 6, kParenV1 = 7, kParenV2 = 8, kParenBot = 9,
                        kParenExt = 10, kParenTop = 11;

TEST(MathVertVariants, FixtureFace) {
  const Bytes bytes = fonttest::math_fixture_bytes("math.ttf");
  const VariantsLayout at(bytes);
  // The test is meant to go through a range coverage, format 2. If the fixture were built with a
  // plain glyph list instead, the lookups would still succeed but leave that path untried.
  EXPECT_EQ(get16(bytes, at.coverage), 2) << "the glyph run is to be written as a range";
  auto face = Font::parse(bytes);
  ASSERT_TRUE(face) << face.error().message();

  const auto paren = face->math_vert_variants(kParen);
  ASSERT_TRUE(paren);
  EXPECT_FLOAT_EQ(paren->min_connector_overlap, 0.02f);
  // The list starts with the glyph itself at its normal size and goes on to the larger ones.
  const std::vector<font::MathGlyphVariant> variants = {{0.8f, kParen}, {0.9f, kParenV1}, {1.3f, kParenV2}};
  EXPECT_EQ(paren->variants, variants);
  // Fields are start connector, end connector, full advance, glyph and flags. The parts run from
  // bottom to top, and bit 0 of the flags marks the extender, the part that may be repeated.
  const std::vector<font::MathGlyphPart> parts = {
      {0, 0.15f, 0.5f, kParenBot, 0}, {0.15f, 0.15f, 0.4f, kParenExt, 1}, {0.15f, 0, 0.5f, kParenTop, 0}};
  EXPECT_EQ(paren->parts, parts);
  EXPECT_TRUE(paren->parts[1].extender());

  const auto bar = face->math_vert_variants(kBar);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->variants.size(), 2u);
  // A glyph may have larger variants and no assembly; it is still reported, with an empty list of
  // parts.
  EXPECT_TRUE(bar->parts.empty());
  ASSERT_TRUE(face->math_vert_variants(kBrace));
  EXPECT_EQ(face->math_vert_variants(kBrace)->parts.size(), 5u);
  EXPECT_TRUE(face->math_vert_variants(kBracket));
  // kParenV1 is listed as a variant of the parenthesis but has no construction of its own, so
  // being named by another glyph does not make it covered.
  for (font::GlyphId uncovered : {font::GlyphId{0}, font::GlyphId{1}, kParenV1, font::GlyphId{17}, font::GlyphId{9999}}) {
    EXPECT_FALSE(face->math_vert_variants(uncovered)) << uncovered;
  }
  EXPECT_FALSE(fonttest::fixture("basic.ttf").math_vert_variants(1));
}

TEST(MathVertVariants, DamagedFixtures) {
  const Bytes original = fonttest::math_fixture_bytes("math.ttf");
  // Taken once from the undamaged bytes. The patches overwrite fields in place or append at the
  // end, so these positions hold in the damaged copies too.
  const VariantsLayout at(original);
  const std::size_t math_record = fonttest::table_record(original, "MATH");

  // The paren's assembly given `count` parts, the table extended over zero
  // bytes appended to the file so that every record can be read.
  auto with_parts = [&](std::uint32_t count) {
    // The count is captured by value because the returned function is called after with_parts has
    // returned. The layout and the record position are locals of the test and outlive the cases,
    // so references do for them.
    return [&, count](Bytes& b) {
      // The part count follows the assembly's 4-byte italics correction.
      fonttest::set16(b, at.paren_assembly + 4, count);
      // A part record takes 10 bytes, so 65535 parts need 655350. Appending that much leaves room
      // for the records wherever the assembly lies, and the patched count is not refused for want
      // of data.
      b.resize(b.size() + 10 * std::size_t{count}, 0);
      // Rewrites the table's length in the directory, at byte 12 of its record, so that MATH
      // reaches from its start to the new end of the file.
      fonttest::set32(b, math_record + 12, static_cast<std::uint32_t>(b.size() - at.table));
    };
  };
  // Nothing at all, the variants without the assembly, or both.
  enum class Want { None, VariantsOnly, Whole };
  struct Case {
    const char* name;
    std::function<void(Bytes&)> patch;
    Want want;
  };
  // An assembly that cannot be read in full drops the variants too, whereas one that is readable
  // but has too many parts costs just the parts. A table length that runs past the data is cut to
  // the data and the construction is still read whole.
  const Case cases[] = {
      {"intact", [](Bytes&) {}, Want::Whole},
      {"no MathVariants", [&](Bytes& b) { fonttest::set16(b, at.table + 8, 0); }, Want::None},
      {"MathVariants past the table", [&](Bytes& b) { fonttest::set16(b, at.table + 8, 0xFFF0); }, Want::None},
      {"table cut inside the MathVariants header",
       [&](Bytes& b) { fonttest::set32(b, math_record + 12, static_cast<std::uint32_t>(at.variants - at.table + 6)); },
       Want::None},
      {"coverage past the table", [&](Bytes& b) { fonttest::set16(b, at.variants + 2, 0xFFF0); }, Want::None},
      {"unknown coverage format", [&](Bytes& b) { fonttest::set16(b, at.coverage, 3); }, Want::None},
      {"vertical glyph count below the index", [&](Bytes& b) { fonttest::set16(b, at.variants + 6, 0); }, Want::None},
      {"construction past the table", [&](Bytes& b) { fonttest::set16(b, at.variants + 10, 0xFFF0); }, Want::None},
      {"variant count past the table", [&](Bytes& b) { fonttest::set16(b, at.constructions[0] + 2, 0x7FFF); },
       Want::None},
      {"part count past the table", [&](Bytes& b) { fonttest::set16(b, at.paren_assembly + 4, 0x7FFF); }, Want::None},
      {"assembly past the table", [&](Bytes& b) { fonttest::set16(b, at.constructions[0], 0xFFF0); }, Want::None},
      {"table length past the data",
       [&](Bytes& b) { fonttest::set32(b, math_record + 12, static_cast<std::uint32_t>(b.size())); }, Want::Whole},
      // 65 535 parts whose records all lie inside the table: read as no
      // assembly rather than 65 535 parts for every delimiter drawn.
      {"65535 parts", with_parts(0xFFFF), Want::VariantsOnly},
      {"one part past the bound", with_parts(font::kMaxAssemblyParts + 1), Want::VariantsOnly},
      {"parts up to the bound", with_parts(font::kMaxAssemblyParts), Want::Whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that one patch does not carry over into the next.
    Bytes bytes = original;
    c.patch(bytes);
    auto face = Font::parse(bytes);
    ASSERT_TRUE(face) << face.error().message();
    const auto paren = face->math_vert_variants(kParen);
    switch (c.want) {
      case Want::None:
        EXPECT_FALSE(paren);
        break;
      case Want::VariantsOnly:
        ASSERT_TRUE(paren);
        EXPECT_EQ(paren->variants.size(), 3u);
        EXPECT_TRUE(paren->parts.empty());
        break;
      case Want::Whole:
        ASSERT_TRUE(paren);
        EXPECT_EQ(paren->variants.size(), 3u);
        // At least three rather than exactly three: the intact assembly has 3 parts, the one
        // filled up to the bound has more.
        EXPECT_GE(paren->parts.size(), 3u);
        break;
    }
  }
}

// Coverage tables written by hand: glyph arrays, ranges, and what is not one.
TEST(MathVertVariants, CoverageIndex) {
  Bytes format1;
  for (std::uint32_t v : {1u, 4u, 5u, 9u, 300u, 301u}) fonttest::put16(format1, v);  // format, count, glyphs
  Bytes format2;
  // A range is first glyph, last glyph and the index of the first. Glyph 17 gives 17 - 10 + 0 = 7
  // and glyph 41 gives 41 - 40 + 10 = 11.
  for (std::uint32_t v : {2u, 2u, 10u, 19u, 0u, 40u, 41u, 10u}) fonttest::put16(format2, v);  // 10-19 -> 0.., 40-41 -> 10..
  Bytes wide;
  // Glyph 115 gives 65520 + 15 = 65535, the largest index that fits. Glyph 116 would give 65536,
  // which must be refused rather than wrap round to 0.
  for (std::uint32_t v : {2u, 1u, 100u, 200u, 0xFFF0u}) fonttest::put16(wide, v);  // indices 65 520 and up
  Bytes cut = format1;
  // Leaves half of the last glyph id, so glyph 301 can no longer be matched although the count
  // still includes it.
  cut.resize(cut.size() - 1);
  Bytes other;
  for (std::uint32_t v : {3u, 1u, 5u}) fonttest::put16(other, v);

  struct Case {
    const char* name;
    const Bytes& table;
    font::GlyphId glyph;
    std::optional<std::uint16_t> index;
  };
  const Case cases[] = {
      {"format 1 first", format1, 5, 0},       {"format 1 last", format1, 301, 3},
      {"format 1 missing", format1, 6, {}},    {"format 2 start", format2, 10, 0},
      {"format 2 inside", format2, 17, 7},     {"format 2 second range", format2, 41, 11},
      {"format 2 between", format2, 20, {}},   {"format 2 below", format2, 3, {}},
      {"index 65535", wide, 115, 0xFFFF},      {"index past 16 bits", wide, 116, {}},
      {"format 1 middle", format1, 9, 1},      {"cut", cut, 301, {}},
      {"unknown format", other, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filler before the table shows whether positions inside it are counted from the given offset;
    // a read from the start of the data would meet 0xEEEE as the format. The 7 passed below is the
    // length of this filler and has to change with it.
    Bytes padded(7, 0xEE);  // the table does not start at 0
    fonttest::append(padded, c.table);
    EXPECT_EQ(font::coverage_index(base::ByteView(padded.data(), padded.size()), 7, c.glyph), c.index);
  }
}

}  // namespace
