// Pictures decoded for re-encoding: PNG, JPEG, GIF (first frame), TIFF and
// BMP in, PNG and JPEG out, with the tests and the area-averaging downscale
// that decide what a picture becomes.
//
//   auto picture = imgopt::decode_picture(bytes);
//   if (!picture) return;                       // unchanged: not a picture
//   if (imgopt::is_photo_like(*picture)) ...
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"

namespace tavrin_app::imgopt {

enum class PictureFormat : std::uint8_t { Png, Jpeg, Gif, Tiff, Bmp };

// A decoded picture in the layout its file had: grey, grey with alpha, RGB
// or RGBA, at 8 or 16 bits per sample. Rows top to bottom without padding;
// a 16-bit sample is two bytes in the machine's byte order.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 3;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
  std::uint8_t bits = 8;      // 8 or 16
  PictureFormat format = PictureFormat::Png;
  // A JPEG decoded in the DCT at 1/2, 1/4 or 1/8 of its size carries 2, 4
  // or 8; the file's own width is then about width × scale_denom.
  std::uint8_t scale_denom = 1;
  std::vector<std::uint8_t> pixels;

  bool has_alpha() const { return channels == 2 || channels == 4; }
  std::size_t bytes_per_pixel() const { return std::size_t{channels} * (bits / 8); }
  std::size_t row_bytes() const { return width * bytes_per_pixel(); }
};

enum class DecodeError : std::uint8_t {
  NotPicture,   // no known signature
  TooLarge,     // width × height × bytes per pixel over the limit; refused from the header
  Damaged,      // cut short, corrupt, or inconsistent
  Unsupported,  // a valid file of a kind not decoded (CMYK JPEG, RLE BMP, ...)
};

// The most a decoded picture may take: width × height × bytes per pixel,
// checked from the header before anything is allocated.
#ifdef TAVRIN_IMGOPT_FUZZ_LIMITS
inline constexpr std::uint64_t kMaxPictureBytes = 64u << 20;
#else
inline constexpr std::uint64_t kMaxPictureBytes = 512u << 20;
#endif

struct DecodeOptions {
  // A JPEG may be decoded at 1/2, 1/4 or 1/8 of its size in the DCT, as long
  // as its width stays at or above this; 0 decodes at full size.
  std::uint32_t min_width = 0;
  std::uint64_t max_bytes = kMaxPictureBytes;
};

// The format by signature, whatever the file is called.
std::optional<PictureFormat> sniff_format(std::span<const std::uint8_t> bytes);

// Decodes by content. A file that is cut short or damaged fails as a whole:
// no part of a picture is ever answered.
base::Result<Picture, DecodeError> decode_picture(std::span<const std::uint8_t> bytes,
                                                  const DecodeOptions& options = {});

// The EXIF orientation of a JPEG (1 to 8), or none when it carries none or
// the tag cannot be read.
std::optional<std::uint16_t> jpeg_exif_orientation(std::span<const std::uint8_t> bytes);

// Only a layout with alpha can be transparent: it is when any pixel's alpha,
// taken to 8 bits, is below 255.
bool is_transparent(const Picture& picture);

// Whether the picture looks like a photograph: among up to 40 000 pixels
// sampled evenly in row order, more than a quarter of the samples are
// distinct 8-bit RGB colours. Pictures under 2 pixels wide or high are not.
bool is_photo_like(const Picture& picture);

// Each new pixel is the average of the block of source pixels it covers
// (partly covered pixels by their covered share), per channel, in the
// picture's own layout. The height follows the aspect ratio (rounded, at
// least 1). A target of 0 or not below the width gives the picture back.
Picture box_downscale(const Picture& picture, std::uint32_t target_width);

// 8-bit RGB (grey spread to three channels, alpha dropped, 16-bit samples
// rounded to 8 bits).
std::vector<std::uint8_t> to_rgb8(const Picture& picture);

// PNG in the picture's own layout, adaptive row filters, fast deflate.
std::optional<std::vector<std::uint8_t>> encode_png(const Picture& picture);
// Baseline JPEG of the picture as 8-bit RGB at `quality`; an orientation
// other than 1 is kept as an EXIF segment holding only that tag.
std::optional<std::vector<std::uint8_t>> encode_jpeg(const Picture& picture, int quality,
                                                     std::uint16_t orientation = 1);

}  // namespace tavrin_app::imgopt
