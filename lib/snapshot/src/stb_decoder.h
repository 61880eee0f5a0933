// The one place that calls the PNG and JPEG decoders of stb_image, natively
// and in the engine module alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "snapshot/image_decode.h"

namespace snapshot::detail {

enum class StbOutcome { ok, corrupt, over_budget };

// Decodes PNG or JPEG bytes to 8-bit RGBA into `out`. The decoder may hold at
// most `budget` bytes of working memory at a time; asking for more fails the
// decoding with over_budget.
StbOutcome stb_decode_rgba(std::span<const std::uint8_t> bytes, std::size_t budget, RgbaImage& out);

}  // namespace snapshot::detail
