// Page images of a whole document, made side by side (natively only: the
// engine module paints strips on its one thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "base/result.h"
#include "layout/page.h"
#include "snapshot/fontset.h"

namespace snapshot {

// Takes one page's PNG file: its page index and bytes, valid during the
// call. Called on whichever thread made the page, possibly at the same time
// as for other pages. An error stops the pages not yet begun.
using PageImageSink =
    std::function<base::Result<base::Unit>(std::size_t page_index, std::span<const std::uint8_t> file)>;

// Pages first … first + count − 1 of `layout` (as many of them as it has) at
// `scale` pixels per point, rendered and encoded on up to `threads` threads,
// each with a PagePngWriter and a glyph cache of its own; faces and the
// picture caches are shared. Every file is render_page_png's bytes, whatever
// the threads; `take` sees each page once, in no fixed order. A failure (a
// page the renderer refuses, or take's own error) skips the pages after it
// not yet begun; every page before it is still made, so the error returned
// is the lowest failing page's, whatever the threads. Background modules
// registered with register_bg_module are seen on the calling thread only, so
// pages over such a background need threads = 1.
base::Result<base::Unit> write_page_images(const layout::LayoutResult& layout, const fontset::FontSet& fonts,
                                           std::size_t first, std::size_t count, float scale, unsigned threads,
                                           const PageImageSink& take);

}  // namespace snapshot
