// The characters that element inlines (pictures, barcodes, formulas)
// stand for: editing text across one would delete the object, so the
// operations that rewrite text in bulk leave them out.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "editor_core/runs.h"

namespace editor_core::detail {

// The parts inside [from, to) of every element inline's range, sorted and
// merged where they overlap or touch.
inline std::vector<std::pair<Offset, Offset>> object_ranges(const std::vector<udf_model::Element>& elements,
                                                            Offset from, Offset to) {
  std::vector<std::pair<Offset, Offset>> found;
  for (const udf_model::Element& element : elements) {
    element_ops::for_each_inline(element, [&](const udf_model::Inline& in) {
      if (in.is_run()) return;
      const Offset a = std::max(from, in.start());
      const Offset b = std::min(to, in.end());
      if (a < b) found.emplace_back(a, b);
    });
  }
  std::sort(found.begin(), found.end());
  std::vector<std::pair<Offset, Offset>> out;
  for (const auto& range : found) {
    if (!out.empty() && range.first <= out.back().second) {
      out.back().second = std::max(out.back().second, range.second);
    } else {
      out.push_back(range);
    }
  }
  return out;
}

// Whether [a, b) holds a character of the merged ranges.
inline bool touches_object(const std::vector<std::pair<Offset, Offset>>& ranges, Offset a, Offset b) {
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), a,
                                   [](Offset at, const std::pair<Offset, Offset>& r) { return at < r.second; });
  return it != ranges.end() && it->first < b;
}

}  // namespace editor_core::detail
