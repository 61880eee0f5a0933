// The rasterising algorithm written out step by step, as plainly as it can
// be: every edge tested against every sub-scanline, crossings in a list
// sorted with std::stable_sort, coverage added span by span. Slow, and kept
// that way on purpose: the tests compare raster::rasterize with it byte for
// byte, so that the fast code may be restructured freely but never change a
// single output byte.
//
// Of the real rasteriser's guards it has only the cut of a huge box to the
// largest bitmap; it does not refuse non-finite or far coordinates or
// outlines with too many points: give it only outlines of a sensible size.
#pragma once

#include <cstdint>
#include <span>

#include "font/outline.h"
#include "raster/raster.h"

namespace raster_reference {

raster::GlyphBitmap rasterize(std::span<const font::OutlinePoint> points, std::span<const std::uint32_t> contour_ends,
                              std::uint16_t units_per_em, float size_px);

}  // namespace raster_reference
