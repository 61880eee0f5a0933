// Baseline JPEG encoding of RGB samples (libjpeg-turbo).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace udf_pdf::detail {

// The samples (3 bytes a pixel, rows top first) as a baseline JPEG with the
// library's default 4:2:0 sampling and Huffman tables; none when the library
// cannot encode them (a side beyond its limit, too little memory). The
// library's errors never end the process and print nothing.
std::optional<std::vector<std::uint8_t>> encode_jpeg_rgb(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                         std::uint32_t height, int quality);

}  // namespace udf_pdf::detail
