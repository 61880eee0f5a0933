// Enter in the header and footer followed by keys in the body and the
// regions: the empty paragraph Enter leaves at a region's first position
// must stay inside that region, so that later keys elsewhere never reach
// its newline.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"
#include "udf_model/testing/doc_generator.h"
#include "udf_model/testing/rng.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;

// "H\n" | "ab\n" "cd\n" | "F\n": a header, two body paragraphs, a footer.
udf_model::Document with_header_footer() {
  udf_model::Document doc = bare();
  Text t(doc);
  Element header = container("header", {t.para({U"H\n"})});
  Element a = t.para({U"ab\n"});
  Element b = t.para({U"cd\n"});
  Element footer = container("footer", {t.para({U"F\n"})});
  doc.elements = {header, a, b, footer};
  return doc;
}

enum class Key { kEnter, kBackspace, kDelete, kType, kBody };

void press(Editor& ed, Key key) {
  switch (key) {
    case Key::kEnter: ed.press_enter(); break;
    case Key::kBackspace: ed.backspace(); break;
    case Key::kDelete: ed.delete_forward(); break;
    case Key::kType: ed.insert(U"xy"); break;
    case Key::kBody: ed.enter_region(Editor::kRegionBody); break;
  }
}

// Enter at the region's first position, then keys: the smallest sequences
// that tore the body's last paragraph (its newline taken, or text typed
// behind it) when the footer's new first paragraph had no run.
TEST(EnterInRegions, FirstPositionThenKeys) {
  struct Case {
    std::uint8_t region;
    std::vector<Key> keys;
    std::u32string text;
  };
  const Case cases[] = {
      {Editor::kRegionFooter, {Key::kEnter, Key::kBody, Key::kBackspace}, U"H\nab\nc\n\nF\n"},
      {Editor::kRegionFooter, {Key::kEnter, Key::kBody, Key::kDelete}, U"H\nab\ncd\n\nF\n"},
      {Editor::kRegionFooter, {Key::kEnter, Key::kEnter, Key::kBody, Key::kType}, U"H\nab\ncdxy\n\n\nF\n"},
      {Editor::kRegionFooter, {Key::kEnter, Key::kEnter, Key::kBackspace, Key::kType}, U"H\nab\ncd\n\nxyF\n"},
      {Editor::kRegionHeader, {Key::kEnter, Key::kBody, Key::kBackspace}, U"\nH\nab\ncd\nF\n"},
      {Editor::kRegionHeader, {Key::kEnter, Key::kBackspace, Key::kType}, U"xyH\nab\ncd\nF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "region " << int(c.region) << ", " << c.keys.size() << " keys");
    Editor ed(with_header_footer());
    ASSERT_TRUE(ed.enter_region(c.region));
    for (Key key : c.keys) {
      press(ed, key);
      ASSERT_EQ(check_invariants(ed), "");
    }
    EXPECT_EQ(ed.doc.text, c.text);
  }
}

// A newline or a letter typed at the footer's first position, then the
// whole body selected and deleted: the reset must leave the footer whole,
// its new first line included.
TEST(EnterInRegions, FooterStartThenWholeBodyDeleted) {
  struct Case {
    std::u32string typed;
    std::u32string text;
  };
  const Case cases[] = {
      {U"\n", U"H\n\n\nF\n"},
      {U"\n\n", U"H\n\n\n\nF\n"},
      {U"x", U"H\n\nxF\n"},
  };
  for (const Case& c : cases) {
    Editor ed(with_header_footer());
    ASSERT_TRUE(ed.enter_region(Editor::kRegionFooter));
    ed.insert(c.typed);
    ASSERT_EQ(check_invariants(ed), "");
    const auto bounds = ed.body_caret_bounds();
    ASSERT_TRUE(bounds.has_value());
    ed.exit_region();
    ed.set_selection(bounds->first, bounds->second);
    ed.backspace();
    EXPECT_EQ(check_invariants(ed), "");
    EXPECT_EQ(ed.doc.text, c.text);
    ed.insert(U"b");
    EXPECT_EQ(check_invariants(ed), "");
  }
}

// Random carets, selections and region switches with Enter, Backspace,
// Delete and typing on generated documents with a header and footer.
TEST(EnterInRegions, RandomKeys) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    udf_model::testing::GeneratorOptions gen;
    gen.seed = seed;
    gen.body_chars = 1200;
    gen.text_lists = true;
    gen.header_footer = seed % 3 != 0;
    Editor ed(udf_model::testing::generate_document(gen));
    ed.exit_region();
    udf_model::testing::Rng rng(seed);
    for (std::size_t step = 0; step < 200; ++step) {
      const std::size_t length = ed.doc.text.size();
      if (rng.below(3) == 0) {
        const std::size_t a = rng.below(length + 1);
        ed.set_selection(a, rng.below(length + 1));
      } else {
        ed.set_caret(rng.below(length + 1));
      }
      if (rng.below(12) == 0) ed.enter_region(static_cast<std::uint8_t>(rng.below(3)));
      // Nine of sixteen draws only move the caret; the last two draw a
      // number the keys do not use, as the sequences were first recorded.
      switch (rng.below(16)) {
        case 9: ed.press_enter(); break;
        case 10: ed.backspace(); break;
        case 11: ed.delete_forward(); break;
        case 12: ed.insert(rng.below(2) ? U"1. " : U"- "); break;
        case 13: ed.insert(U"ab\tç"); break;
        case 14: case 15: (void)rng.below(ed.region_spans().size() + 1); break;
        default: break;
      }
      const std::string fault = check_invariants(ed);
      ASSERT_EQ(fault, "") << "seed " << seed << " step " << step;
    }
  }
}

}  // namespace
