// Resampling of 8-bit samples with a Catmull-Rom filter (stb_image_resize).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace udf_pdf::detail {

// `channels` bytes a pixel, each channel filtered on its own (no alpha
// weighting: a soft mask is resized as samples of its own), edges clamped.
// None when the sizes do not fit the resampler or memory runs out.
std::optional<std::vector<std::uint8_t>> resize_catmull_rom(std::span<const std::uint8_t> samples,
                                                            std::uint32_t width, std::uint32_t height,
                                                            std::uint32_t channels, std::uint32_t new_width,
                                                            std::uint32_t new_height);

}  // namespace udf_pdf::detail
