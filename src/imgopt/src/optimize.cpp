// One picture at a time: the inserted-picture path and the per-picture step
// of the save pass.
#include <cmath>

#include "base/numeric.h"
#include "decoders.h"
#include "downscale.h"
#include "imgopt/imgopt.h"
#include "optimize_core.h"
#include "snapshot/base64.h"

namespace tavrin_app::imgopt {

namespace detail {

std::uint32_t target_width_px(double points) {
  // points × 300 / 72 rather than points / 72 × 300: exact for whole points,
  // so 453 pt gives 1 887.5 and rounds to 1 888.
  return base::saturate_cast<std::uint32_t>(std::round(points * 300.0 / 72.0));
}

namespace {

bool is_jpeg_file(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 0xff && bytes[1] == 0xd8;
}

// A picture decoded with a target width in mind, and its file's own size.
struct Sized {
  Picture picture;
  std::uint32_t width = 0;  // of the file, before any DCT scaling
  std::uint32_t height = 0;
};

// A JPEG wider than the target is decoded at the smallest DCT scale that
// keeps at least the target's pixels; everything else at full size.
std::optional<Sized> decode_for_target(std::span<const std::uint8_t> file, std::uint32_t target) {
  Sized sized;
  if (sniff_format(file) == PictureFormat::Jpeg) {
    const auto size = jpeg_size(file);
    if (!size) return std::nullopt;
    std::tie(sized.width, sized.height) = *size;
    if (target != 0 && target < sized.width) {
      auto scaled = decode_picture(file, {.min_width = target});
      if (!scaled) return std::nullopt;
      // Scaled sizes round up, so a very narrow picture could end up with
      // fewer rows than its target height: then decode it whole.
      if (scaled->height >= scaled_height(sized.width, sized.height, target)) {
        sized.picture = std::move(scaled).value();
        return sized;
      }
    }
  }
  auto full = decode_picture(file);
  if (!full) return std::nullopt;
  sized.picture = std::move(full).value();
  sized.width = sized.picture.width;
  sized.height = sized.picture.height;
  return sized;
}

// The picture at the target width (height by the file's proportions), or
// none when the decoded picture already has that size or is not wider.
std::optional<Picture> downscaled(const Sized& sized, std::uint32_t target) {
  if (target == 0 || target >= sized.width) return std::nullopt;
  const std::uint32_t height = scaled_height(sized.width, sized.height, target);
  if (sized.picture.width == target && sized.picture.height == height) return std::nullopt;
  return box_downscale_to(sized.picture, target, height);
}

// Encodes and reads the result back: a new file replaces the old one only
// when it decodes to the intended format and size (as PNG, to the very same
// pixels; as JPEG, with the orientation it was given). A JPEG is read back
// at 1/8 scale: its whole entropy-coded data is still decoded and checked,
// only the inverse transform is cheaper.
std::optional<std::vector<std::uint8_t>> encode_checked(const Picture& picture, bool as_jpeg,
                                                        std::uint16_t orientation) {
  auto encoded = as_jpeg ? encode_jpeg(picture, kJpegQuality, orientation) : encode_png(picture);
  if (!encoded) return std::nullopt;
  if (as_jpeg) {
    const auto size = jpeg_size(*encoded);
    if (!size || size->first != picture.width || size->second != picture.height) return std::nullopt;
    const auto back = decode_picture(*encoded, {.min_width = 1});
    if (!back || back->format != PictureFormat::Jpeg) return std::nullopt;
    if (orientation != 1 && jpeg_exif_orientation(*encoded) != orientation) return std::nullopt;
    return encoded;
  }
  const auto back = decode_picture(*encoded);
  if (!back || back->format != PictureFormat::Png || back->width != picture.width ||
      back->height != picture.height || back->channels != picture.channels || back->bits != picture.bits ||
      back->pixels != picture.pixels)
    return std::nullopt;
  return encoded;
}

// What a picture becomes: JPEG when it looks like a photograph and has no
// transparency, PNG otherwise.
bool choose_jpeg(const Picture& picture) { return is_photo_like(picture) && !is_transparent(picture); }

}  // namespace

std::optional<std::vector<std::uint8_t>> reencode_for_display(std::span<const std::uint8_t> file,
                                                              float display_width_pt, std::optional<Picture> decoded,
                                                              const DownscaleObserver* observer) {
  const bool given = display_width_pt > 1.0f;  // false for NaN too
  const std::uint32_t target = given ? target_width_px(display_width_pt) : 0;
  const bool jpeg = is_jpeg_file(file);
  std::uint16_t orientation = 1;
  if (jpeg) {
    // A JPEG is re-encoded only to shrink it: loss must not pile up over
    // repeated saves.
    std::uint32_t width = 0;
    if (decoded) {
      width = decoded->width;
    } else if (const auto size = jpeg_size(file)) {
      width = size->first;
    } else {
      return std::nullopt;
    }
    if (!given || width <= target) return std::nullopt;
    orientation = jpeg_exif_orientation(file).value_or(1);
  }

  std::optional<Sized> sized;
  if (decoded) {
    const std::uint32_t width = decoded->width, height = decoded->height;
    sized.emplace(Sized{std::move(*decoded), width, height});
  } else {
    sized = decode_for_target(file, target);
    if (!sized) return std::nullopt;
  }
  const bool as_jpeg = choose_jpeg(sized->picture);
  // PNG has no place for the orientation tag, and dropping it would turn
  // the picture in every reader that honours it.
  if (orientation != 1 && !as_jpeg) return std::nullopt;

  const std::optional<Picture> smaller = downscaled(*sized, target);
  if (smaller && observer != nullptr && *observer) (*observer)(*smaller);
  return encode_checked(smaller ? *smaller : sized->picture, as_jpeg, orientation);
}

std::optional<InsertedImage> optimize_image_bytes(std::span<const std::uint8_t> bytes, float max_width_pt,
                                                  const DownscaleObserver* observer) {
  // The display size comes from the file's pixel size, known from the header
  // alone for a JPEG, which may then be decoded at a reduced scale.
  std::uint32_t width = 0, height = 0;
  std::optional<Sized> sized;
  if (sniff_format(bytes) == PictureFormat::Jpeg) {
    const auto size = jpeg_size(bytes);
    if (!size) return std::nullopt;
    std::tie(width, height) = *size;
  } else {
    sized = decode_for_target(bytes, 0);
    if (!sized) return std::nullopt;
    width = sized->width;
    height = sized->height;
  }
  const float natural_w = static_cast<float>(width) * 72.0f / 96.0f;
  const float natural_h = static_cast<float>(height) * 72.0f / 96.0f;
  InsertedImage image;
  image.w_pt = natural_w;
  image.h_pt = natural_h;
  if (max_width_pt < natural_w) {
    image.w_pt = max_width_pt;
    image.h_pt = natural_h * max_width_pt / natural_w;
  }
  const std::uint32_t target = target_width_px(image.w_pt);
  if (!sized) {
    sized = decode_for_target(bytes, target);
    if (!sized) return std::nullopt;
  }

  const bool as_jpeg = choose_jpeg(sized->picture);
  const std::uint16_t orientation = is_jpeg_file(bytes) ? jpeg_exif_orientation(bytes).value_or(1) : 1;
  std::span<const std::uint8_t> chosen = bytes;
  std::optional<std::vector<std::uint8_t>> encoded;
  // An oriented JPEG that would become PNG is stored as it came.
  if (orientation == 1 || as_jpeg) {
    const std::optional<Picture> smaller = downscaled(*sized, target);
    if (smaller && observer != nullptr && *observer) (*observer)(*smaller);
    encoded = encode_checked(smaller ? *smaller : sized->picture, as_jpeg, orientation);
    if (!encoded) return std::nullopt;
    if (encoded->size() < bytes.size()) chosen = *encoded;
  }
  image.data_base64 = snapshot::base64_encode(chosen);
  return image;
}

}  // namespace detail

std::optional<InsertedImage> optimize_image_bytes(std::span<const std::uint8_t> bytes, float max_width_pt) {
  return detail::optimize_image_bytes(bytes, max_width_pt, nullptr);
}

std::optional<std::string> optimize_image_base64(std::string_view text, float display_width_pt) {
  if (text.size() < detail::kMinBase64Chars) return std::nullopt;
  const std::vector<std::uint8_t> file = base64_decode(text);
  const auto encoded = detail::reencode_for_display(file, display_width_pt);
  if (!encoded || detail::base64_length(encoded->size()) >= text.size()) return std::nullopt;
  return snapshot::base64_encode(*encoded);
}

}  // namespace tavrin_app::imgopt
