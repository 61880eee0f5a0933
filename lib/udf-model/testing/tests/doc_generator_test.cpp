/*
 * Tests the generator against the invariant checker, and the checker against documents damaged on
 * purpose. The generator tests run over fixed seeds, so a failure can be repeated from the seed in
 * its message. The count and size limits leave room for random variation, but changing the order
 * of draws can still move them.
 */
#include "udf_model/testing/doc_generator.h"

#include <gtest/gtest.h>

namespace {

using udf_model::testing::GeneratorOptions;

TEST(DocGenerator, DocumentsKeepTheTextInvariants) {
  // The different moduli mix the options across seeds. Seed 5, for example, has header, awkward
  // values and text lists on, but unknown nodes and page setup off.
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    GeneratorOptions options;
    options.seed = seed;
    options.body_chars = 3000;
    options.unknown_nodes = seed % 2 == 0;
    options.header_footer = seed % 3 != 0;
    options.awkward_values = seed % 4 == 1;
    options.page_setup = seed % 5 != 0;
    options.text_lists = seed % 3 != 1;
    const auto doc = udf_model::testing::generate_document(options);
    EXPECT_EQ(udf_model::testing::check_text_invariants(doc), "") << "seed " << seed;
  }
}

TEST(DocGenerator, IsDeterministicAndSizedByPages) {
  const auto a = udf_model::testing::generate_pages(3, 7);
  const auto b = udf_model::testing::generate_pages(3, 7);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, udf_model::testing::generate_pages(3, 8));
  EXPECT_GE(a.text.size(), 3u * 3400u);
  // The allowance of 3000 covers what comes on top of the 10200 body characters: the overshoot of
  // the last block, the header and the footer.
  EXPECT_LT(a.text.size(), 3u * 3400u + 3000u);
  EXPECT_TRUE(a.uyap_sicil().has_value());
}

TEST(DocGenerator, TextListsReachEveryPlaceAParagraphCanBe) {
  // Paragraphs whose text starts with a marker's TAB (within the first
  // five characters), by where they are.
  std::size_t top = 0, cell = 0, header = 0, footer = 0;
  const auto item = [&](const udf_model::Document& doc, const udf_model::Element& e) {
    const auto* p = e.paragraph();
    if (p == nullptr || p->inlines.empty()) return false;
    const std::u32string_view head = std::u32string_view(doc.text).substr(p->inlines.front().start(), 5);
    // Leaves out the near-item "-" with a TAB. Finding the TAB first also proves that `head` is
    // not empty before its first character is read.
    return head.find(U'\t') != std::u32string_view::npos && head[0] != U'-';
  };
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    GeneratorOptions options;
    options.seed = seed;
    options.body_chars = 20000;
    options.text_lists = true;
    const auto doc = udf_model::testing::generate_document(options);
    ASSERT_EQ(udf_model::testing::check_text_invariants(doc), "") << "seed " << seed;
    for (const auto& e : doc.elements) {
      top += item(doc, e);
      if (const auto* t = e.table())
        for (const auto& row : t->rows)
          for (const auto& c : row.cells)
            for (const auto& x : c.children) cell += item(doc, x);
      if (const auto* c = e.container())
        for (const auto& x : c->children) (c->name == "header" ? header : footer) += item(doc, x);
    }
  }
  EXPECT_GT(top, 50u);
  EXPECT_GT(cell, 5u);
  EXPECT_GT(header, 3u);
  EXPECT_GT(footer, 3u);
}

TEST(DocGenerator, InvariantCheckFindsGapsAndMissingNewlines) {
  auto doc = udf_model::testing::generate_pages(1, 3);
  ASSERT_EQ(udf_model::testing::check_text_invariants(doc), "");
  // The tree stays intact; the extra character is caught by the final length comparison.
  doc.text.push_back(U'x');
  EXPECT_NE(udf_model::testing::check_text_invariants(doc), "");

  auto shifted = udf_model::testing::generate_pages(1, 3);
  for (auto& e : shifted.elements) {
    if (auto* p = e.paragraph(); p && p->inlines.size() > 1) {
      auto& in = p->inlines[1];
      // Moves the second inline one character on, leaving a gap after the first.
      in.set_span(in.start() + 1, in.length());
      break;
    }
  }
  EXPECT_NE(udf_model::testing::check_text_invariants(shifted), "");
}

}  // namespace
