// emf_frame_size on any bytes: an answer exactly for EMF headers, and then
// sides of 1 to 2400 pixels that keep the frame's orientation.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "emf/frame_size.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto frame = tavrin_app::emf_frame_size(bytes);
  const bool emf = size > 44 && std::memcmp(data + 40, " EMF", 4) == 0;
  if (frame.has_value() != emf) std::abort();
  if (!frame) return 0;
  if (frame->width < 1 || frame->width > 2400 || frame->height < 1 || frame->height > 2400) std::abort();

  auto edge = [&](std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, data + at, 4);
    return std::int64_t{v};
  };
  const std::int64_t w = edge(32) - edge(24), h = edge(36) - edge(28);
  // A wider frame never gives a taller picture, and the reverse (rounding
  // may make the two sides equal).
  if (w > h && frame->width < frame->height) std::abort();
  if (h > w && frame->height < frame->width) std::abort();
  // Frames up to 2400 pixels a side (about 30 cm) are never scaled.
  if (w > 0 && w <= 30000 && h > 0 && h <= 30000) {
    auto px = [](std::int64_t l) { return static_cast<std::uint32_t>(l / 100.0 / 25.4 * 200 + 0.5); };
    const auto near = [](std::uint32_t a, std::uint32_t b) { return a + 1 >= b && b + 1 >= a; };
    if (!near(frame->width, std::max(px(w), 1u)) || !near(frame->height, std::max(px(h), 1u))) std::abort();
  }
  return 0;
}
