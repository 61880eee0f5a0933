#include "udf_model/testing/doc_generator.h"

#include <gtest/gtest.h>

namespace {

using udf_model::testing::GeneratorOptions;

TEST(DocGenerator, DocumentsKeepTheTextInvariants) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    GeneratorOptions options;
    options.seed = seed;
    options.body_chars = 3000;
    options.unknown_nodes = seed % 2 == 0;
    options.header_footer = seed % 3 != 0;
    options.awkward_values = seed % 4 == 1;
    options.page_setup = seed % 5 != 0;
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
  EXPECT_LT(a.text.size(), 3u * 3400u + 3000u);
  EXPECT_TRUE(a.uyap_sicil().has_value());
}

TEST(DocGenerator, InvariantCheckFindsGapsAndMissingNewlines) {
  auto doc = udf_model::testing::generate_pages(1, 3);
  ASSERT_EQ(udf_model::testing::check_text_invariants(doc), "");
  doc.text.push_back(U'x');
  EXPECT_NE(udf_model::testing::check_text_invariants(doc), "");

  auto shifted = udf_model::testing::generate_pages(1, 3);
  for (auto& e : shifted.elements) {
    if (auto* p = e.paragraph(); p && p->inlines.size() > 1) {
      auto& in = p->inlines[1];
      in.set_span(in.start() + 1, in.length());
      break;
    }
  }
  EXPECT_NE(udf_model::testing::check_text_invariants(shifted), "");
}

}  // namespace
