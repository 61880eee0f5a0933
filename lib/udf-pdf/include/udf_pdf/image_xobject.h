// Pictures as PDF image objects: RGB samples, 8 bits each, with a separate
// grey soft mask when any pixel is not fully opaque. Samples are kept
// losslessly; when the export asks for smaller files, a large picture may be
// shrunk to its target size and stored as JPEG, if that is smaller.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/result.h"
#include "snapshot/image_decode.h"
#include "udf_pdf/writer.h"

namespace udf_pdf::export_ {

// The size, in pixels, a picture is shown at in the file's best use (its
// largest displayed size at the export's resolution).
struct ImageTarget {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The image object's number and how many objects were written: 1, or 2 when
// the soft mask follows as object number + 1.
struct ImageObjects {
  std::int32_t object = 0;
  std::int32_t count = 0;

  friend bool operator==(const ImageObjects&, const ImageObjects&) = default;
};

// Pictures of fewer pixels are never shrunk or stored as JPEG.
inline constexpr std::uint64_t kMinReducedPixels = 200'000;
inline constexpr int kJpegQuality = 85;

// Writes the picture as object `n` (and its soft mask as n + 1). A target
// allows the reduced form: when one side is more than 1.3 times the target's
// side, both sides are clamped to the target and the samples resized with a
// Catmull-Rom filter; the result is encoded as baseline JPEG at quality 85
// and kept only when it is shorter than the lossless data. A JPEG that
// cannot be made leaves the lossless form.
//
// Refused, with nothing written: a picture with no pixels, or whose buffer
// is not width × height × 4 bytes.
base::Result<ImageObjects> write_image_xobject(Writer& pdf, std::int32_t n, const snapshot::RgbaImage& image,
                                               std::optional<ImageTarget> target);

// A picture's objects made ready to write: the compressed samples (and
// mask) and the keys that describe them. Making them is the costly part and
// touches no file, so several pictures can be made side by side and then
// written in their order.
struct EncodedImage {
  std::vector<std::uint8_t> data;
  bool jpeg = false;
  bool filtered = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool has_mask = false;
  std::vector<std::uint8_t> mask;
  bool mask_filtered = false;
};

// What write_image_xobject writes, made ready; refused as it would be.
base::Result<EncodedImage> encode_image_xobject(const snapshot::RgbaImage& image, std::optional<ImageTarget> target);

// Writes a made picture as object `n` (and its mask as n + 1).
ImageObjects write_encoded_image(Writer& pdf, std::int32_t n, const EncodedImage& image);

// The reduced form's size for a picture and its target: the picture's own
// size unless a side exceeds 1.3 times its target.
ImageTarget reduced_size(std::uint32_t width, std::uint32_t height, ImageTarget target);

}  // namespace udf_pdf::export_
