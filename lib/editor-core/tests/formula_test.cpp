// Formula pictures in the document (inserting, replacing in place, reading
// back) and the `$...$` passages of typed text: which are found, and which a
// conversion may replace.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "base/utf8.h"
#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/media.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_model/testing/rng.h"

namespace editor_core {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// DollarSpan. With it a failed comparison of spans prints their fields rather than raw bytes.
void PrintTo(const DollarSpan& s, std::ostream* os) {
  *os << "{" << s.latex << ", " << s.start << ", " << s.end << ", " << (s.alone ? "alone" : "inline") << "}";
}
}  // namespace editor_core

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;
using editor_core::testing::ShadowHistory;

// The newline is added here, so callers pass the line without one. An empty line still gives a
// paragraph whose single run holds the newline.
udf_model::Document one_line(std::u32string_view line) {
  udf_model::Document doc = bare();
  Text t(doc);
  doc.elements = {t.para({std::u32string(line) + U"\n"})};
  return doc;
}

// Looks only at top-level paragraphs, not inside tables or containers, and answers null when no
// image is found. The pointer goes into the editor's own document, so the tests fetch it again
// after a change instead of keeping it.
const udf_model::Inline::Element* image_in(const Editor& ed) {
  for (const auto& element : ed.doc.elements)
    if (const auto* p = element.paragraph())
      for (const auto& in : p->inlines)
        if (const auto* e = in.element(); e != nullptr && e->name == "image") return e;
  return nullptr;
}

// Offsets count characters and take in the delimiters, with the end one past the closing one. In
// "Let $x^2$ be" the passage opens at 4 and its last "$" is at 8, so the end is 9. Trimming
// shortens the formula text but not the span: "$x" with a no-break space and "$" gives "x" over 0
// to 4.
TEST(DollarSpans, EdgeCases) {
  // 300 characters of content is the longest passage found. With the two "$" it ends at 302; one
  // character more and nothing is found.
  const std::u32string long_ok = U"$" + std::u32string(300, U'a') + U"$";
  const std::u32string too_long = U"$" + std::u32string(301, U'a') + U"$";
  const struct {
    std::u32string text;
    std::vector<DollarSpan> spans;
  } cases[] = {
      {U"Let $x^2$ be", {{"x^2", 4, 9, false}}},
      {U"$x$", {{"x", 0, 3, true}}},
      {U" \t$x$\t \nnext", {{"x", 2, 5, true}}},
      {U"a\n$x$ b", {{"x", 2, 5, false}}},
      {U"costs $5 and $6", {}},
      {U"a $ b$", {}},
      {U"\\$x$", {}},
      {U"$$\\frac{a}{b}$$", {{"\\frac{a}{b}", 0, 15, true}}},
      {U"$x\ny$", {}},
      {U"$a$, $b$ and $$c$$.", {{"a", 0, 3, false}, {"b", 5, 8, false}, {"c", 13, 18, false}}},
      {U"$x $", {}},          // the closing "$" after a space
      {U"$x\\$", {}},         // an escaped closing
      {U"$x$5", {}},          // a digit after the closing
      {U"$x$a", {{"x", 0, 3, false}}},
      {U"$", {}},
      {U"$$", {}},
      {U"$\u00a0$", {}},      // content that trims to nothing
      {U"$x\u00a0$", {{"x", 0, 4, true}}},
      {U"$$a$ b$$", {{"a$ b", 0, 8, true}}},
      {U"$$a$", {{"a", 1, 4, false}}},  // no "$$" closing: the second "$" opens
      {U"$ğ ış$", {{"ğ ış", 0, 6, true}}},
      {long_ok, {{std::string(300, 'a'), 0, 302, true}}},
      {too_long, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_dollar_spans(c.text), c.spans) << base::encode_utf8(c.text);
  }
}

TEST(DollarSpans, TheEditorScansTheWholeTextButConvertsOnlyItsRegion) {
  // Body "a $x$ b\n", footer "$y$\n": the footer's passage is in the text,
  // but a conversion from the body must not reach into the footer.
  udf_model::Document doc = bare();
  Text t(doc);
  Element body = t.para({U"a $x$ b\n"});
  Element footer = container("footer", {t.para({U"$y$\n"})});
  doc.elements = {body, footer};
  Editor ed(std::move(doc));
  ASSERT_EQ(ed.dollar_math_spans().size(), 2u);
  ASSERT_EQ(ed.convertible_dollar_spans().size(), 1u);
  EXPECT_EQ(ed.convertible_dollar_spans()[0].latex, "x");
  // Switching the region changes no text, only which of the two passages counts as convertible.
  ASSERT_TRUE(ed.enter_region(Editor::kRegionFooter));
  ASSERT_EQ(ed.convertible_dollar_spans().size(), 1u);
  EXPECT_EQ(ed.convertible_dollar_spans()[0].latex, "y");
}

TEST(DollarSpans, APassageAroundAnObjectIsNotConvertible) {
  // "$a¸b$ $¸$\n" where only the first "¸" is a picture: the second is a
  // typed character and its passage converts.
  udf_model::Document doc = bare();
  // The escape takes exactly four hex digits, so the "b" after it is a letter of its own. The
  // passages cover 0 to 5 and 6 to 9, with the same character inside at 2 and at 7. Only offset 2
  // has an object in the paragraph, so the inlines, not the character, must decide.
  doc.text = U"$a\u00b8b$ $\u00b8$\n";
  Paragraph p;
  p.inlines = {run_at(0, 2), object_at("image", 2), run_at(3, 8)};
  doc.elements = {Element{std::move(p)}};
  Editor ed(std::move(doc));
  ASSERT_EQ(ed.dollar_math_spans().size(), 2u);
  const auto spans = ed.convertible_dollar_spans();
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].start, 6u);
}

TEST(Formulas, InsertWritesTheSixAttributesAsOneUndoEntry) {
  Editor ed(one_line(U"ab"));
  // Built before the edit so that it starts from the same state as the editor; its verdict is read
  // after the undo.
  ShadowHistory shadow(ed);
  ed.set_caret(1);
  ed.insert_formula("iVBOR", 20.25f, 9.75f, "\\frac{1}{2}", 12.0f, 3.125f);
  const auto* image = image_in(ed);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->start, 1u);
  EXPECT_EQ(ed.doc.text, U"a\u00b8b\n");
  // The inputs are exact ties in binary, which round to the even digit: 20.25 gives "20.2", 9.75
  // gives "9.8" and 3.125 gives "3.12". Sizes keep one decimal, the descent two.
  const udf_model::AttrMap expected{{"imageData", "iVBOR"},      {"width", "20.2"},         {"height", "9.8"},
                                    {"latexSource", "\\frac{1}{2}"}, {"formulaSize", "12.0"}, {"formulaDescent", "3.12"}};
  EXPECT_EQ(image->attrs, expected);
  EXPECT_EQ(ed.caret, 2u);
  EXPECT_TRUE(ed.dirty);
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_EQ(check_invariants(ed), "");
  // The readers take the offset of the picture's own character, 1, not the caret behind it, 2.
  EXPECT_EQ(ed.formula_latex_at(1), "\\frac{1}{2}");
  EXPECT_EQ(ed.formula_size_at(1), 12.0f);
  ed.undo();
  EXPECT_EQ(ed.doc.text, U"ab\n");
  EXPECT_EQ(shadow.error(), "");
}

TEST(Formulas, ReplacingKeepsTheEightPointFloorAndOneUndoEntry) {
  Editor ed(one_line(U"x"));
  ed.set_caret(0);
  ed.insert_formula("A", 30.0f, 12.0f, "y", 12.0f, 2.0f);
  // Created after the insertion, so the first formula belongs to its starting state. The undo
  // count below is a baseline for the same reason: the insertion has already left an entry.
  ShadowHistory shadow(ed);
  const std::size_t undo_before = ed.undo_count();
  // The floor holds for width and height separately. 2.3 and NaN both become "8.0", while 40.04
  // beside the NaN is only rounded to "40.0". Infinity is cut to the largest finite float, written
  // out in full. The formula size has no such floor and stays "4.0".
  const struct {
    float width, height;
    const char* w;
    const char* h;
  } cases[] = {
      {2.3f, 3.1f, "8.0", "8.0"},  // "." at 4 pt
      {std::numeric_limits<float>::quiet_NaN(), 40.04f, "8.0", "40.0"},
      {12.34f, std::numeric_limits<float>::infinity(), "12.3", "340282346638528859811704183484516925440.0"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ed.set_formula(0, "B", c.width, c.height, ".", 4.0f, 0.5f));
    const auto* image = image_in(ed);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->attrs.at("width"), c.w);
    EXPECT_EQ(image->attrs.at("height"), c.h);
    EXPECT_EQ(image->attrs.at("imageData"), "B");
    EXPECT_EQ(image->attrs.at("latexSource"), ".");
    EXPECT_EQ(image->attrs.at("formulaSize"), "4.0");
    EXPECT_EQ(image->attrs.at("formulaDescent"), "0.50");
  }
  // Replacements of the same picture in a row are not merged: three calls add three entries, and
  // three undos lead back to the inserted "y".
  EXPECT_EQ(ed.undo_count(), undo_before + 3);
  EXPECT_EQ(check_invariants(ed), "");
  ed.undo();
  ed.undo();
  ed.undo();
  EXPECT_EQ(image_in(ed)->attrs.at("latexSource"), "y");
  EXPECT_EQ(shadow.error(), "");
}

TEST(Formulas, NoPictureAtThePositionChangesNothing) {
  Editor ed(one_line(U"abc"));
  // 0 and 2 are letters, 99 lies far past the end of the four-character text. A refused
  // replacement must neither mark the document dirty nor leave an undo entry.
  for (Offset position : {Offset{0}, Offset{2}, Offset{99}}) {
    EXPECT_FALSE(ed.set_formula(position, "B", 10, 10, "x", 12, 1));
    EXPECT_EQ(ed.formula_latex_at(position), std::nullopt);
    EXPECT_EQ(ed.formula_size_at(position), std::nullopt);
  }
  EXPECT_FALSE(ed.dirty);
  EXPECT_EQ(ed.undo_count(), 0u);
}

TEST(Formulas, ReadersAnswerNothingForPlainPicturesAndUnreadableSizes) {
  udf_model::Document doc = bare();
  doc.text = U"\u00b8\u00b8\u00b8\u00b8\u00b8\n";
  Paragraph p;
  // Number parsers commonly accept "nan" and "inf", or stop after the digits of "12pt". The reader
  // must refuse non-finite values and trailing text alike; only the last entry is a usable size.
  const char* const sizes[] = {"nan", "inf", "-inf", "12pt", "9.5"};
  for (Offset i = 0; i < 5; ++i) {
    Inline in = object_at("image", i);
    in.element()->attrs = {{"imageData", "A"}, {"latexSource", "z"}, {"formulaSize", sizes[i]}};
    p.inlines.push_back(std::move(in));
  }
  // The run covers the closing newline at offset 5, behind the five picture characters at 0 to 4.
  p.inlines.push_back(run_at(5, 1));
  doc.elements = {Element{std::move(p)}};
  Editor ed(std::move(doc));
  for (Offset i = 0; i < 4; ++i) EXPECT_EQ(ed.formula_size_at(i), std::nullopt) << sizes[i];
  EXPECT_EQ(ed.formula_size_at(4), 9.5f);
  EXPECT_EQ(ed.formula_latex_at(4), "z");

  // A plain picture has no formula text and no size.
  Editor plain(one_line(U""));
  insert_image_exact(plain, "A", 10, 10);
  EXPECT_EQ(plain.formula_latex_at(0), std::nullopt);
  EXPECT_EQ(plain.formula_size_at(0), std::nullopt);
}

// Texts made of the characters that matter to the scan.
std::u32string generated_text(udf_model::testing::Rng& rng) {
  // "$" is listed twice to make it more frequent. The Turkish letters take more than one byte in
  // UTF-8, so a mix-up of byte and character offsets would show.
  static const std::array<std::u32string_view, 16> pieces = {
      U"$", U"$$", U"$", U"\\", U" ", U"\t", U"\n", U"5", U"x", U"ğ", U"ş", U"\\frac{a}{b}", U"İ", U"0", U"a b", U"^2"};
  std::u32string text;
  const std::size_t count = rng.below(60);
  for (std::size_t i = 0; i < count; ++i) {
    if (rng.chance(2)) {
      // Up to 319 letters in one go, enough to carry some passages over the limit of 300.
      text.append(std::u32string(rng.below(320), U'y'));
    } else {
      text.append(rng.pick(pieces));
    }
  }
  return text;
}

// Newline is left out because it bounds the line in the test for a passage standing alone.
bool blank(char32_t c) { return c == U' ' || c == U'\t'; }

TEST(DollarSpans, PropertiesOverGeneratedTexts) {
  // A fixed seed repeats the same texts on every run, so a failure can be reproduced.
  udf_model::testing::Rng rng(5011);
  std::size_t found = 0, alone = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::u32string text = generated_text(rng);
    const auto spans = find_dollar_spans(text);
    found += spans.size();
    const std::string where = base::encode_utf8(text);
    Offset previous_end = 0;
    for (const DollarSpan& s : spans) {
      // Passages come in text order and may touch but not overlap, hence "greater or equal".
      ASSERT_GE(s.start, previous_end) << where;
      ASSERT_LT(s.start, s.end) << where;
      ASSERT_LE(s.end, text.size()) << where;
      previous_end = s.end;
      // The delimiter's length is read back from the text. For "$$a$" the span starts at 1, where
      // "$a" follows, so the length is 1; for "$$a$ b$$" it is 2.
      const Offset delimiter = text.compare(s.start, 2, U"$$") == 0 ? 2 : 1;
      ASSERT_EQ(text.substr(s.end - delimiter, delimiter), std::u32string(delimiter, U'$')) << where;
      // The closing delimiter starts within 301 characters of the content.
      EXPECT_LE(s.end - delimiter - (s.start + delimiter), 300u) << where;
      const std::u32string inside = text.substr(s.start, s.end - s.start);
      EXPECT_EQ(inside.find(U'\n'), std::u32string::npos) << where;
      EXPECT_FALSE(s.latex.empty()) << where;
      // The formula text is UTF-8 and the document UTF-32, so it is decoded before being looked up
      // in the passage.
      const std::u32string latex = base::decode_utf8(s.latex);
      EXPECT_FALSE(blank(latex.front()) || blank(latex.back()) || latex.front() == U'\n') << where;
      EXPECT_NE(inside.find(latex), std::u32string::npos) << where;
      EXPECT_TRUE(s.start == 0 || text[s.start - 1] != U'\\') << where;
      // The end is already one past the closing delimiter, so this looks at the character right
      // behind it, the "5" in "$x$5".
      EXPECT_TRUE(s.end == text.size() || text[s.end] < U'0' || text[s.end] > U'9') << where;
      // Alone, by its definition.
      Offset a = s.start;
      while (a > 0 && blank(text[a - 1])) --a;
      Offset b = s.end;
      while (b < text.size() && blank(text[b])) ++b;
      // Both walks stop at the first character that is not blank, which must be a line break or an
      // edge of the text. For "a\n$x$ b" the left side stops at the newline, but the right side
      // meets "b", so the passage is not alone.
      const bool is_alone = (a == 0 || text[a - 1] == U'\n') && (b == text.size() || text[b] == U'\n');
      EXPECT_EQ(s.alone, is_alone) << where;
      alone += s.alone;
    }
  }
  // The texts exercised the scan: many passages, some alone on their line.
  EXPECT_GT(found, 1000u);
  EXPECT_GT(alone, 20u);
}

}  // namespace
