// Random edits composed from the primitives, with undo, redo and groups:
// invariants after every step, the shadow history of full copies agrees,
// undo to the start gives the original and redo the final state; the result
// saves and reopens as its canonical form.
#include "editor_core/testing/property.h"

#include <gtest/gtest.h>

#include "udf_io/read.h"
#include "udf_io/testing/canonical.h"
#include "udf_io/write.h"

namespace {

using editor_core::testing::PropertyOptions;
using editor_core::testing::run_property;

TEST(Property, RandomEditsUndoExactly) {
  for (std::uint64_t seed = 1; seed <= 24; ++seed) {
    PropertyOptions options;
    options.seed = seed;
    const auto result = run_property(options);
    ASSERT_EQ(result.error, "") << "seed " << seed;
    EXPECT_GT(result.snapshots, 50u);
    EXPECT_GT(result.undos, 0u);

    const auto saved = udf_io::write::write_udf(result.final_doc);
    ASSERT_TRUE(saved.ok()) << "seed " << seed;
    const auto reopened = udf_io::parse_udf(*saved);
    ASSERT_TRUE(reopened.ok()) << "seed " << seed;
    EXPECT_EQ(*reopened, udf_io::testing::canonical(result.final_doc)) << "seed " << seed;
  }
}

TEST(Property, SpansRecomputedForEveryQuestionGiveTheSameRun) {
  for (std::uint64_t seed : {3u, 8u}) {
    PropertyOptions options;
    options.seed = seed;
    options.shadow = false;
    const auto cached = run_property(options);
    options.recompute_spans_always = true;
    const auto fresh = run_property(options);
    ASSERT_EQ(cached.error, "");
    ASSERT_EQ(fresh.error, "");
    EXPECT_EQ(cached.final_xml, fresh.final_xml);
  }
}

}  // namespace
