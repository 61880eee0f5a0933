// The registry-number watermark of documents laid out with the court-system
// verification footer: the number, in bold Arial at 22 pt, repeated over the
// whole page in lines rising at 40 degrees, in blue at a very low opacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "snapshot/canvas.h"
#include "snapshot/fontset.h"

namespace snapshot {

// Blends the watermark of `sicil` with opacity `alpha` over a canvas that
// holds page rows first_row … end_row − 1 of a page_w_pt × page_h_pt page at
// `scale` pixels per point. The turned text is built once per text and pixel
// size and kept in a small process-wide cache (emptied when a fifth one
// arrives). Text that gives no pixels, or a face without units per em, draws
// nothing. Safe to call from several threads.
void draw_sicil_watermark(Canvas& canvas, const fontset::FontSet& fonts, std::string_view sicil, float alpha,
                          float scale, std::int64_t first_row, std::int64_t end_row, float page_w_pt,
                          float page_h_pt);

// Entries of the cache of turned texts (for tests).
std::size_t sicil_tile_cache_size();

}  // namespace snapshot
