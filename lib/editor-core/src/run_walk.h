// A walk over the text runs of a range that looks only into the top-level
// elements whose cached span meets it.
#pragma once

#include <algorithm>

#include "editor_core/editor.h"
#include "editor_core/runs.h"

namespace editor_core::detail {

// The text runs overlapping [lo, hi) by a character, in walk order, looking
// only into the top-level elements whose (cached) span meets the range: the
// ribbon asks after every key, and a whole-tree walk per question is too
// slow for long documents.
template <class F>
void runs_overlapping(const Editor& ed, Offset lo, Offset hi, F&& visit) {
  for (const TopSpan& top : ed.top_level_spans()) {
    if (top.empty || std::max(top.start, lo) >= std::min(top.end, hi)) continue;
    element_ops::for_each_inline(ed.doc.elements[top.index], [&](const udf_model::Inline& in) {
      const auto* run = in.run();
      if (run != nullptr && std::max(lo, run->start) < std::min(hi, in.end())) visit(*run);
    });
  }
}

}  // namespace editor_core::detail
