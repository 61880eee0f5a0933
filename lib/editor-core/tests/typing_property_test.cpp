// Random keys on generated documents: invariants and the text model after
// every step, undo to the start and redo to the end exact; the result saves,
// reopens as its canonical form, and a new editor over it is sound.
#include "editor_core/testing/typing_property.h"

#include <gtest/gtest.h>

#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"
#include "udf_io/read.h"
#include "udf_io/testing/canonical.h"
#include "udf_io/write.h"

namespace {

using editor_core::testing::run_typing_property;
using editor_core::testing::TypingPropertyOptions;

TEST(TypingProperty, RandomKeysKeepTheModel) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    TypingPropertyOptions options;
    options.seed = seed;
    const auto result = run_typing_property(options);
    ASSERT_EQ(result.error, "") << "seed " << seed;
    EXPECT_GT(result.edits, 50u) << "seed " << seed;

    const auto saved = udf_io::write::write_udf(result.final_doc);
    ASSERT_TRUE(saved.ok()) << "seed " << seed;
    const auto reopened = udf_io::parse_udf(*saved);
    ASSERT_TRUE(reopened.ok()) << "seed " << seed;
    EXPECT_EQ(*reopened, udf_io::testing::canonical(result.final_doc)) << "seed " << seed;
    const editor_core::Editor again(*reopened);
    EXPECT_EQ(editor_core::testing::check_invariants(again), "") << "seed " << seed;
  }
}

// The spans kept through a deletion's cut and joins equal the spans
// computed afresh for every question.
TEST(TypingProperty, KeptSpansGiveTheSameRun) {
  for (std::uint64_t seed = 31; seed <= 40; ++seed) {
    TypingPropertyOptions options;
    options.seed = seed;
    options.shadow = false;
    const auto kept = run_typing_property(options);
    options.recompute_spans_always = true;
    const auto fresh = run_typing_property(options);
    ASSERT_EQ(kept.error, "") << "seed " << seed;
    ASSERT_EQ(fresh.error, "") << "seed " << seed;
    EXPECT_EQ(kept.final_xml, fresh.final_xml) << "seed " << seed;
  }
}

}  // namespace
