/*
 * Turns RGBA pixels into one PDF image object, or two when some pixel is not fully opaque: the
 * colours, then a grey soft mask. Encoding needs no Writer; write_encoded_image later puts the
 * result out under n and n + 1. Colours are first compressed without loss, and the length of that
 * is what a JPEG has to beat. The size of the form chosen is also the size of the mask.
 */
#include "udf_pdf/image_xobject.h"

#include <algorithm>
#include <vector>

#include "jpeg_encode.h"
#include "resize.h"
#include "udf_pdf/compress.h"

namespace udf_pdf::export_ {

namespace {

struct Planes {
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> alpha;
  bool transparent = false;
};

Planes split(const snapshot::RgbaImage& image, std::size_t pixels) {
  Planes out;
  out.rgb.resize(pixels * 3);
  out.alpha.resize(pixels);
  const std::uint8_t* in = image.pixels.data();
  std::uint8_t* rgb = out.rgb.data();
  // Gathers the alpha values with a bitwise and: it stays 0xFF only when every pixel is opaque,
  // and a single 0xFE is enough to change it.
  std::uint8_t any_below = 0xFF;
  for (std::size_t i = 0; i < pixels; ++i, in += 4, rgb += 3) {
    rgb[0] = in[0];
    rgb[1] = in[1];
    rgb[2] = in[2];
    out.alpha[i] = in[3];
    any_below &= in[3];
  }
  out.transparent = any_below != 0xFF;
  return out;
}

// The picture as it will be stored: JPEG or compressed samples, and the
// size the samples have.
struct Stored {
  std::vector<std::uint8_t> data;
  bool jpeg = false;
  // Set when the samples went through row prediction, which a reader can undo only with the
  // DecodeParms entry.
  bool filtered = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The JPEG of the picture at the reduced size, when it is allowed and
// shorter than `lossless_size`.
std::optional<Stored> reduced_form(const Planes& planes, std::uint32_t width, std::uint32_t height,
                                   std::optional<ImageTarget> target, std::size_t lossless_size) {
  if (!target || target->width == 0 || target->height == 0) return std::nullopt;
  if (std::uint64_t{width} * height < kMinReducedPixels) return std::nullopt;
  const ImageTarget size = reduced_size(width, height, *target);
  std::optional<std::vector<std::uint8_t>> resized;
  if (size.width != width || size.height != height) {
    resized = detail::resize_catmull_rom(planes.rgb, width, height, 3, size.width, size.height);
    if (!resized) return std::nullopt;
  }
  auto jpeg = detail::encode_jpeg_rgb(resized ? *resized : planes.rgb, size.width, size.height, kJpegQuality);
  // A JPEG of equal length is turned down too, as it would lose quality and save nothing.
  if (!jpeg || jpeg->size() >= lossless_size) return std::nullopt;
  return Stored{std::move(*jpeg), true, false, size.width, size.height};
}

// Predictor 15 is the PNG kind, where each row names its own filter. Colors and Columns give the
// row length, so columns must be the stored width, not the original one.
void write_predicted_params(Dict& dict, std::int64_t colors, std::uint32_t columns) {
  dict.dict("DecodeParms")
      .integer("Predictor", 15)
      .integer("Colors", colors)
      .integer("BitsPerComponent", 8)
      .integer("Columns", columns);
}

// The soft mask's number. Numbers near the top of the range wrap to a
// negative one, which the writer refuses, rather than overflow.
Ref mask_ref(std::int32_t n) { return Ref{static_cast<std::int32_t>(std::int64_t{n} + 1)}; }

}  // namespace

// A picture up to 30 percent over the target stays as it is. For a target of 100 by 100, 130 by 90
// is kept, while 131 by 90 becomes 100 by 90: once one side is over, both are held to the target,
// and neither is enlarged or falls to 0.
ImageTarget reduced_size(std::uint32_t width, std::uint32_t height, ImageTarget target) {
  const std::uint64_t width_limit = std::uint64_t{target.width} * 13 / 10;
  const std::uint64_t height_limit = std::uint64_t{target.height} * 13 / 10;
  if (width <= width_limit && height <= height_limit) return {width, height};
  return {std::max<std::uint32_t>(1, std::min(width, target.width)),
          std::max<std::uint32_t>(1, std::min(height, target.height))};
}

base::Result<EncodedImage> encode_image_xobject(const snapshot::RgbaImage& image, std::optional<ImageTarget> target) {
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  if (pixels == 0) return base::Err{std::string("PDF resmi yazılamadı: resmin pikseli yok")};
  // The limit is tested first so that pixels * 4 cannot overflow in the second test.
  if (pixels > SIZE_MAX / 4 || image.pixels.size() != pixels * 4) {
    return base::Err{std::string("PDF resmi yazılamadı: piksel verisi genişlik × yükseklik × 4 bayt değil")};
  }
  const Planes planes = split(image, static_cast<std::size_t>(pixels));

  PredictedData lossless = png_predict_deflate(planes.rgb, 3, image.width);
  Stored stored;
  if (auto reduced = reduced_form(planes, image.width, image.height, target, lossless.data.size())) {
    stored = std::move(*reduced);
  } else {
    stored = Stored{std::move(lossless.data), false, lossless.filtered, image.width, image.height};
  }
  EncodedImage out{std::move(stored.data), stored.jpeg, stored.filtered, stored.width, stored.height, false, {}, false};
  if (!planes.transparent) return out;

  std::optional<std::vector<std::uint8_t>> resized_alpha;
  if (stored.width != image.width || stored.height != image.height) {
    resized_alpha =
        detail::resize_catmull_rom(planes.alpha, image.width, image.height, 1, stored.width, stored.height);
    // The colour samples were resized with the same filter a moment ago;
    // should this fail all the same, the mask stays opaque rather than
    // taking a size that differs from the picture's.
    if (!resized_alpha) resized_alpha.emplace(std::size_t{stored.width} * stored.height, 0xFF);
  }
  // The mask is stored without loss even beside a JPEG, and its row width is that of the stored
  // picture.
  PredictedData mask = png_predict_deflate(resized_alpha ? *resized_alpha : planes.alpha, 1, stored.width);
  out.has_mask = true;
  out.mask = std::move(mask.data);
  out.mask_filtered = mask.filtered;
  return out;
}

// The result tells the caller how many object numbers were used, 1 or 2, so that numbering can go
// on after them.
ImageObjects write_encoded_image(Writer& pdf, std::int32_t n, const EncodedImage& image) {
  {
    Dict dict = pdf.stream(Ref{n}, image.data);
    dict.name("Type", "XObject").name("Subtype", "Image").name("Filter", image.jpeg ? "DCTDecode" : "FlateDecode");
    if (image.filtered) write_predicted_params(dict, 3, image.width);
    dict.integer("Width", image.width)
        .integer("Height", image.height)
        .name("ColorSpace", "DeviceRGB")
        .integer("BitsPerComponent", 8);
    if (image.has_mask) dict.ref("SMask", mask_ref(n));
  }
  if (!image.has_mask) return ImageObjects{n, 1};
  {
    Dict dict = pdf.stream(mask_ref(n), image.mask);
    dict.name("Type", "XObject").name("Subtype", "Image").name("Filter", "FlateDecode");
    if (image.mask_filtered) write_predicted_params(dict, 1, image.width);
    dict.integer("Width", image.width)
        .integer("Height", image.height)
        .name("ColorSpace", "DeviceGray")
        .integer("BitsPerComponent", 8);
  }
  return ImageObjects{n, 2};
}

base::Result<ImageObjects> write_image_xobject(Writer& pdf, std::int32_t n, const snapshot::RgbaImage& image,
                                               std::optional<ImageTarget> target) {
  // TRY returns on an error before the writer has been touched, so a refused image leaves no
  // half-written object.
  const EncodedImage encoded = TRY(encode_image_xobject(image, target));
  return write_encoded_image(pdf, n, encoded);
}

}  // namespace udf_pdf::export_
