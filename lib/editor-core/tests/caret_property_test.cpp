// Random caret, selection and region operations on generated documents with
// text lists, in every region (see caret_property.h for what is checked
// after each step).
#include "editor_core/testing/caret_property.h"

#include <gtest/gtest.h>

namespace {

TEST(CaretProperty, RandomCaretOperationsKeepTheRules) {
  std::size_t created = 0, rectangles = 0, markers = 0;
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    editor_core::testing::CaretPropertyOptions options;
    options.seed = seed;
    options.steps = 500;
    const auto result = editor_core::testing::run_caret_property(options);
    ASSERT_EQ(result.error, "") << "seed " << seed;
    created += result.regions_created;
    rectangles += result.rectangles;
    markers += result.marker_steps;
  }
  // The runs reach what they are about.
  EXPECT_GT(created, 4u);
  EXPECT_GT(rectangles, 50u);
  EXPECT_GT(markers, 100u);
}

}  // namespace
