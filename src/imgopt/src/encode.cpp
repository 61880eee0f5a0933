/*
 * Turns a Picture into PNG or JPEG bytes through the C codecs. Both paths check that the pixel
 * buffer matches the declared size, let the codec fill its own buffer, and copy that into a vector
 * before it is released.
 */
#include "codec_glue.h"
#include "imgopt/picture.h"

namespace tavrin_app::imgopt {

namespace {

// The codec's output buffer, released however the encoding ends.
struct CodecBuffer {
  imgopt_codec_buffer buffer{};
  CodecBuffer() = default;
  // A copy would release the same codec buffer twice.
  CodecBuffer(const CodecBuffer&) = delete;
  CodecBuffer& operator=(const CodecBuffer&) = delete;
  ~CodecBuffer() { imgopt_codec_buffer_free(&buffer); }

  std::optional<std::vector<std::uint8_t>> take(int code) const {
    if (code != IMGOPT_CODEC_OK || buffer.data == nullptr || buffer.size == 0) return std::nullopt;
    return std::vector<std::uint8_t>(buffer.data, buffer.data + buffer.size);
  }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_png(const Picture& picture) {
  // The codec receives a bare pointer without a length, so a shorter buffer would be read past its
  // end.
  if (picture.pixels.size() != picture.row_bytes() * picture.height) return std::nullopt;
  CodecBuffer out;
  const int code = imgopt_png_encode(picture.pixels.data(), picture.width, picture.height, picture.channels,
                                     picture.bits, &out.buffer);
  return out.take(code);
}

std::optional<std::vector<std::uint8_t>> encode_jpeg(const Picture& picture, int quality, std::uint16_t orientation) {
  if (picture.pixels.size() != picture.row_bytes() * picture.height) return std::nullopt;
  const bool rgb8 = picture.channels == 3 && picture.bits == 8;
  std::vector<std::uint8_t> converted;
  // The JPEG call takes three 8-bit channels only; the converted pixels must stay alive until it
  // returns.
  if (!rgb8) converted = to_rgb8(picture);
  CodecBuffer out;
  const int code = imgopt_jpeg_encode(rgb8 ? picture.pixels.data() : converted.data(), picture.width, picture.height,
                                      quality, orientation, &out.buffer);
  return out.take(code);
}

}  // namespace tavrin_app::imgopt
