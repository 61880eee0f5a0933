// The decoders behind decode_picture, one per format. Each answers the whole
// picture or an error, never a part of one, and checks width × height ×
// bytes per pixel against the limit before it allocates the pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "imgopt/picture.h"

namespace tavrin_app::imgopt::detail {

using Decoded = base::Result<Picture, DecodeError>;
using Bytes = std::span<const std::uint8_t>;

Decoded decode_png(Bytes bytes, const DecodeOptions& options);
Decoded decode_jpeg(Bytes bytes, const DecodeOptions& options);
Decoded decode_gif(Bytes bytes, const DecodeOptions& options);
Decoded decode_tiff(Bytes bytes, const DecodeOptions& options);
Decoded decode_bmp(Bytes bytes, const DecodeOptions& options);

// Width and height of a JPEG from its header, without decoding it.
std::optional<std::pair<std::uint32_t, std::uint32_t>> jpeg_size(Bytes bytes);

// About how many bytes decoding the picture takes, from its header alone;
// none when the header does not tell (then assume the limit).
std::optional<std::uint64_t> estimate_decoded_bytes(Bytes bytes);

// width × height × bytes per pixel within `max_bytes`, without overflow.
inline bool fits(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel, std::uint64_t max_bytes) {
  if (width == 0 || height == 0) return true;
  return width * bytes_per_pixel <= max_bytes / height;
}

}  // namespace tavrin_app::imgopt::detail
