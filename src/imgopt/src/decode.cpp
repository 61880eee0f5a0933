/*
 * Recognises a picture by its leading bytes and passes it to the decoder for that format, with
 * failures reported as DecodeError values. PNG and JPEG share one path through the C glue, which
 * reads the header, allocates the pixels and then decodes into them; GIF, TIFF and BMP have their
 * own decoders. The size estimate uses the same signature check but reads only header fields, so
 * it allocates no pixels.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "codec_glue.h"
#include "decoders.h"

namespace tavrin_app::imgopt {

namespace {

// The length test comes first because std::equal would read past the end of a shorter file.
bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Call this only for a failure: IMGOPT_CODEC_OK would fall to the default and come out as Damaged.
DecodeError from_codec(int code) {
  switch (code) {
    case IMGOPT_CODEC_TOO_LARGE: return DecodeError::TooLarge;
    case IMGOPT_CODEC_UNSUPPORTED: return DecodeError::Unsupported;
    default: return DecodeError::Damaged;
  }
}

using HeaderFn = int (*)(const std::uint8_t*, std::size_t, std::uint64_t, std::uint32_t, imgopt_codec_header*);
using DecodeFn = int (*)(const std::uint8_t*, std::size_t, std::uint64_t, const imgopt_codec_header*, std::uint8_t*,
                         std::size_t);

// Gives the PNG call the shape of HeaderFn. The minimum width is dropped, so it has no effect on a
// PNG.
int png_header(const std::uint8_t* data, std::size_t size, std::uint64_t max, std::uint32_t,
               imgopt_codec_header* out) {
  return imgopt_png_header(data, size, max, out);
}

// The two-step decode of the C glue: the header gives the size, the buffer
// is allocated here, the decode fills it.
detail::Decoded decode_with(HeaderFn header_fn, DecodeFn decode_fn, PictureFormat format,
                            std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  imgopt_codec_header header{};
  int code = header_fn(bytes.data(), bytes.size(), options.max_bytes, options.min_width, &header);
  if (code != IMGOPT_CODEC_OK) return base::Err{from_codec(code)};
  Picture picture;
  picture.width = header.width;
  picture.height = header.height;
  picture.channels = header.channels;
  picture.bits = header.bits;
  picture.format = format;
  // For a JPEG the width and height above are already the reduced ones. With 4000 pixels across
  // and min_width 900, 1/8 gives 500, too few, and 1/4 gives 1000, so the denominator is 4.
  picture.scale_denom = header.scale_denom;
  // The size must be exact: the JPEG decoder fails unless it equals width × channels × height. A
  // std::bad_alloc thrown here is caught in decode_picture.
  picture.pixels.resize(picture.row_bytes() * picture.height);
  // The same header goes back in, so the JPEG decoder repeats the chosen scale and fails if the
  // file no longer matches it.
  code = decode_fn(bytes.data(), bytes.size(), options.max_bytes, &header, picture.pixels.data(),
                   picture.pixels.size());
  if (code != IMGOPT_CODEC_OK) return base::Err{from_codec(code)};
  return picture;
}

}  // namespace

std::optional<PictureFormat> sniff_format(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a})) return PictureFormat::Png;
  if (starts_with(bytes, {0xff, 0xd8, 0xff})) return PictureFormat::Jpeg;
  if (starts_with(bytes, {'G', 'I', 'F', '8', '7', 'a'}) || starts_with(bytes, {'G', 'I', 'F', '8', '9', 'a'}))
    return PictureFormat::Gif;
  if (starts_with(bytes, {'I', 'I', 42, 0}) || starts_with(bytes, {'M', 'M', 0, 42}) ||
      starts_with(bytes, {'I', 'I', 43, 0}) || starts_with(bytes, {'M', 'M', 0, 43}))
    return PictureFormat::Tiff;
  // Two letters are a weak signature, so a shorter file starting with them is not taken for a
  // picture.
  if (starts_with(bytes, {'B', 'M'}) && bytes.size() >= 18) return PictureFormat::Bmp;
  return std::nullopt;
}

base::Result<Picture, DecodeError> decode_picture(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  const auto format = sniff_format(bytes);
  if (!format) return base::Err{DecodeError::NotPicture};
  try {
    switch (*format) {
      case PictureFormat::Png: return detail::decode_png(bytes, options);
      case PictureFormat::Jpeg: return detail::decode_jpeg(bytes, options);
      case PictureFormat::Gif: return detail::decode_gif(bytes, options);
      case PictureFormat::Tiff: return detail::decode_tiff(bytes, options);
      case PictureFormat::Bmp: return detail::decode_bmp(bytes, options);
    }
  } catch (const std::bad_alloc&) {
    // Within the limit but more than the machine could give right now.
    return base::Err{DecodeError::TooLarge};
  }
  return base::Err{DecodeError::NotPicture};
}

namespace detail {

Decoded decode_png(Bytes bytes, const DecodeOptions& options) {
  return decode_with(png_header, imgopt_png_decode, PictureFormat::Png, bytes, options);
}

Decoded decode_jpeg(Bytes bytes, const DecodeOptions& options) {
  return decode_with(imgopt_jpeg_header, imgopt_jpeg_decode, PictureFormat::Jpeg, bytes, options);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> jpeg_size(Bytes bytes) {
  imgopt_codec_header header{};
  // A min_width of 0 keeps the scale at 1, so this is the file's own size. A picture over
  // kMaxPictureBytes gives none, just as a damaged one does.
  if (imgopt_jpeg_header(bytes.data(), bytes.size(), kMaxPictureBytes, 0, &header) != IMGOPT_CODEC_OK)
    return std::nullopt;
  return std::pair{header.width, header.height};
}

// Zero and none differ: zero means the header is unusable or no known format, while none means the
// format's size is not read here.
std::optional<std::uint64_t> estimate_decoded_bytes(Bytes bytes) {
  const auto format = sniff_format(bytes);
  if (!format) return 0;
  // Each byte is widened before the shift, since a plain int could overflow when shifted by 24.
  const auto be32 = [&](std::size_t at) {
    return std::uint64_t{bytes[at]} << 24 | std::uint64_t{bytes[at + 1]} << 16 | std::uint64_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
  };
  const auto le16 = [&](std::size_t at) { return std::uint64_t{bytes[at]} | std::uint64_t{bytes[at + 1]} << 8; };
  switch (*format) {
    case PictureFormat::Png:
      // IHDR comes first: width, height, bit depth. Four channels at most;
      // sides beyond the decoder's limit of a million are refused anyway.
      if (bytes.size() < 25) return 0;
      // The signature, chunk length and chunk type fill bytes 0 to 15, so the width starts at 16.
      // Clamped sides keep the product at 2^43 or less. A 1000 × 500 picture at 8 bits gives
      // 2,000,000.
      return std::min<std::uint64_t>(be32(16), 1u << 20) * std::min<std::uint64_t>(be32(20), 1u << 20) * 4 *
             (bytes[24] == 16 ? 2 : 1);
    case PictureFormat::Jpeg:
      // Counts three channels at full size, so a grey JPEG or a reduced decode needs less.
      if (const auto size = jpeg_size(bytes)) return std::uint64_t{size->first} * size->second * 3;
      return 0;
    case PictureFormat::Gif:
      // The logical screen; a first frame reaching past it is rare.
      if (bytes.size() < 10) return 0;
      return le16(6) * le16(8) * 4;
    case PictureFormat::Bmp:
    case PictureFormat::Tiff:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace detail

}  // namespace tavrin_app::imgopt
