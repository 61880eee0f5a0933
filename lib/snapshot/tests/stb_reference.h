// stb_image's own JPEG and PNG decoding, in one call, as the engine's decoder
// started from: the reference its staged decoding must match byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "snapshot/image_decode.h"

namespace snapshot_test {

// RGBA as stbi_load_from_memory gives it (its working memory zeroed, as the
// engine's is), or nothing when it fails.
std::optional<snapshot::RgbaImage> stb_reference_rgba(std::span<const std::uint8_t> bytes);

}  // namespace snapshot_test
