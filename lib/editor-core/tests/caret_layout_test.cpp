// The caller's side of caret placement: offsets come from the real caret
// index of a laid-out generated document (clicks, Up and Down, Home and
// End), in whichever region is being edited, and the editor keeps the caret
// in that region whatever the index answers.
#include <gtest/gtest.h>

#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"
#include "layout/caret_index.h"
#include "layout/document.h"
#include "test_fonts.h"
#include "udf_model/testing/doc_generator.h"
#include "udf_model/testing/rng.h"

namespace {

using editor_core::Editor;
using editor_core::Offset;
using editor_core::testing::check_invariants;

using udf_model::testing::Rng;

struct Laid {
  layout::LayoutResult result;
  layout::CaretIndex index;
};

Laid lay_out(const Editor& ed) {
  layout::LayoutOptions options;
  options.active_region = ed.region;
  Laid laid{layout::layout_document_with(ed.doc, layout_test::debian_resolver(), options), {}};
  laid.index = laid.result.caret_index();
  return laid;
}

TEST(CaretFromLayout, ClicksAndLineMovesLandInTheCurrentRegion) {
  std::size_t steps = 0, clamped = 0;
  for (const std::uint64_t seed : {2, 3, 6}) {
    udf_model::testing::GeneratorOptions options;
    options.seed = seed;
    options.body_chars = 9000;
    options.text_lists = true;
    options.header_footer = seed != 3;  // seed 3 makes its header and footer when entered
    Editor ed(udf_model::testing::generate_document(options));
    Rng rng(seed);
    for (const std::uint8_t region : {Editor::kRegionBody, Editor::kRegionHeader, Editor::kRegionFooter,
                                      Editor::kRegionBody}) {
      ASSERT_TRUE(ed.enter_region(region)) << "seed " << seed;
      ed.set_caret(ed.caret);
      const Laid laid = lay_out(ed);
      const auto bounds = ed.region_caret_bounds().value_or(std::pair<Offset, Offset>{0, ed.doc.text.size()});
      for (int i = 0; i < 150; ++i) {
        Offset target = 0;
        switch (rng.below(4)) {
          case 0:  // a click anywhere on any page
            target = laid.index.hit_test(rng.below(laid.result.pages.size()), rng.unit() * laid.result.page_width,
                                         rng.unit() * laid.result.page_height);
            break;
          case 1:
          case 2: {  // Up or Down from the caret's place
            const auto place = laid.index.caret(ed.caret);
            target = laid.index.vertical_move(ed.caret, rng.below(2) == 0, place ? place->x : 0.0f);
            break;
          }
          default:  // Home or End
            target = rng.below(2) == 0 ? laid.index.line_start(ed.caret) : laid.index.line_end(ed.caret);
            break;
        }
        if (target < bounds.first || target > bounds.second) ++clamped;
        if (rng.below(3) == 0) {
          ed.extend_to(target);
        } else {
          ed.set_caret(target);
        }
        ++steps;
        ASSERT_GE(ed.caret, bounds.first) << "seed " << seed << ", region " << int(region) << ", to " << target;
        ASSERT_LE(ed.caret, bounds.second) << "seed " << seed << ", region " << int(region) << ", to " << target;
        ASSERT_GE(std::min(ed.anchor, ed.caret), bounds.first);
        ASSERT_LE(std::max(ed.anchor, ed.caret), bounds.second);
      }
      ASSERT_EQ(check_invariants(ed), "") << "seed " << seed;
    }
  }
  EXPECT_EQ(steps, 3u * 4 * 150);
  EXPECT_GT(clamped, 100u);  // the index often answered outside the region
}

}  // namespace
