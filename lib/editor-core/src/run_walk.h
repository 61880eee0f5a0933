// A walk over the text runs of a range that looks only into the top-level
// elements whose extent meets it.
#pragma once

#include <algorithm>

#include "editor_core/editor.h"
#include "editor_core/runs.h"

namespace editor_core::detail {

// The text runs overlapping [lo, hi) by a character, in walk order, looking
// only into the top-level elements whose extent meets the range: the ribbon
// asks after every key, and a whole-tree walk per question (or the spans an
// edit dropped) is too slow for long documents.
template <class F>
void runs_overlapping(const Editor& ed, Offset lo, Offset hi, F&& visit) {
  for (std::size_t i = 0; i < ed.doc.elements.size(); ++i) {
    const auto extent = ed.element_extent(i);
    if (!extent || std::max(extent->first, lo) >= std::min(extent->second, hi)) continue;
    element_ops::for_each_inline(ed.doc.elements[i], [&](const udf_model::Inline& in) {
      const auto* run = in.run();
      if (run != nullptr && std::max(lo, run->start) < std::min(hi, in.end())) visit(*run);
    });
  }
}

}  // namespace editor_core::detail
