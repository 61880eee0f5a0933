// The general scan, for outlines that cross the samples too often to hold
// all their crossings at once (a huge size, a hostile outline): bands of
// rows, each band visiting only the segments that reach into it, so that
// the work stays proportional to the segments and crossings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crossings.h"
#include "flatten.h"
#include "scratch.h"

namespace raster::detail {

// Crossings held at once; a glyph with more is scanned in bands of rows.
inline constexpr std::size_t kBandCrossings = std::size_t{1} << 18;

// Outlines that cross the samples more often than this in all are not
// drawn: such work (seconds) only a crafted outline asks for, a zigzag of
// thousands of points running the height of a huge bitmap. A real glyph
// 8192 pixels high crosses them a few million times.
inline constexpr std::size_t kMaxCrossings = std::size_t{1} << 26;

// Writes rows 0 .. box.height − 1 of the coverage of `lines` (in bitmap
// space, `above` counting the samples above each point), `box.width` bytes
// a row, to `out`, which has room for `room` bytes. False when the outline
// crosses the samples more than kMaxCrossings times.
bool cover_bands(const Polylines& lines, const std::uint32_t* above, const Bounds& box, std::uint8_t* out,
                 std::size_t room, Scratch& scratch);

}  // namespace raster::detail
