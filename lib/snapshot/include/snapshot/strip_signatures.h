// Strip signatures: a page image is cut into strips of 64 pixel rows, and
// each strip gets a 64-bit value computed from everything drawn in it. When
// an edit leaves a strip's signature as it was, the strip's pixels are as
// they were and it need not be painted again.
//
// Each drawn item (run, rule, border, picture or barcode, shading, overlay,
// background) is hashed once, every field the renderer reads and the bytes
// of picture data included, and its hash is fed, in page order, into every
// strip from the one holding its top row to the one holding its bottom row
// (for a text run: one em above the baseline to 0.4 em below it). What the
// renderer does not draw (caret stops, cells, table guides, line marks,
// text offsets) takes no part. The hash is SipHash-1-3 with a zero key;
// compare signatures only with signatures made by the same build.
#pragma once

#include <cstdint>
#include <vector>

#include "layout/page.h"

namespace snapshot {

inline constexpr std::uint32_t kStripRows = 64;

// One signature per strip of `strip_rows` rows (0 counts as 1) of a page
// ceil(page height × scale) rows high, strip 0 at the top; at least one.
// Rows past the tallest canvas (kMaxCanvasSide) are not divided further.
std::vector<std::uint64_t> strip_signatures(const layout::Page& page, const layout::LayoutResult& layout,
                                            float scale, std::uint32_t strip_rows = kStripRows);

}  // namespace snapshot
