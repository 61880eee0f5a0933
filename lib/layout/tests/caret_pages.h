// Hand-built pages for caret index and formatting mark tests: lines of
// equal-width glyphs, caret stops, cells and inline boxes placed where the
// expected answers are easy to work out.
#pragma once

#include <cstddef>
#include <vector>

#include "layout/page.h"

namespace caret_test {

using layout::Offset;

// `count` glyphs at consecutive offsets from `first`, each `advance` wide,
// the first at x. Glyph ids are 1.
inline layout::GlyphRun text_run(float baseline, Offset first, std::size_t count, float x = 0, float advance = 10,
                                 float size = 10) {
  layout::GlyphRun run;
  run.family = "Times New Roman";
  run.size = size;
  run.baseline = baseline;
  for (std::size_t i = 0; i < count; ++i) {
    run.glyphs.push_back({first + i, x + advance * static_cast<float>(i), advance, 1});
  }
  return run;
}

inline layout::CaretStop stop_at(float x, float top, float height, float baseline, Offset offset, float x1 = -1) {
  return {x, x1 < 0 ? x : x1, top, height, baseline, offset};
}

inline layout::LayoutResult one_page(layout::Page page) {
  layout::LayoutResult result;
  result.pages.push_back(std::move(page));
  return result;
}

}  // namespace caret_test
