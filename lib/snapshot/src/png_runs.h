// PNG for mostly white pictures (formula images and the formula editor's
// view, redrawn on every keystroke): the rows filtered with Sub, which turns
// white into runs of zeros, and deflated with runs only, repeats of the
// previous byte sent as matches at distance 1 under the fixed code. No
// search, no tables: several times faster than general matching on such
// pictures, at a somewhat larger size. The file has the same layout as
// encode_png_rgb's (8-bit truecolour, IHDR, one IDAT, IEND).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "snapshot/canvas.h"

namespace snapshot {

std::vector<std::uint8_t> encode_png_rgb_runs(const Canvas& canvas);

// The raw deflate stream of `data` (one final block with the fixed code).
std::vector<std::uint8_t> deflate_runs(std::span<const std::uint8_t> data);

}  // namespace snapshot
