#include "emf/frame_size.h"

#include <algorithm>
#include <cmath>

namespace tavrin_app {
namespace {

std::int32_t i32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 |
                                   std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 3]} << 24);
}

// A frame length in hundredths of a millimetre as pixels at 200 dpi, in
// 32-bit floats as Windows computes it, at least 1 and within 32 bits. The
// difference of two signed 32-bit edges needs 33 bits: it is taken in 64.
float frame_pixels(std::int32_t low, std::int32_t high) {
  const auto length = static_cast<float>(std::int64_t{high} - std::int64_t{low});
  const float pixels = std::round(length / 100.0f / 25.4f * 200.0f);
  return std::clamp(pixels, 1.0f, 4294967295.0f);
}

std::uint32_t scaled(float pixels, float scale) {
  return static_cast<std::uint32_t>(std::clamp(std::round(pixels * scale), 1.0f, float{kMaxEmfSide}));
}

}  // namespace

std::optional<FrameSize> emf_frame_size(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
  if (bytes.size() <= 44 || bytes.size() >= (std::uint64_t{1} << 32)) return std::nullopt;
  if (static_cast<std::uint32_t>(i32_at(bytes, 40)) != kSignature) return std::nullopt;
  // rclFrame: left, top, right, bottom at offset 24.
  const float w = frame_pixels(i32_at(bytes, 24), i32_at(bytes, 32));
  const float h = frame_pixels(i32_at(bytes, 28), i32_at(bytes, 36));
  const float s = std::min({float{kMaxEmfSide} / w, float{kMaxEmfSide} / h, 1.0f});
  return FrameSize{scaled(w, s), scaled(h, s)};
}

}  // namespace tavrin_app
