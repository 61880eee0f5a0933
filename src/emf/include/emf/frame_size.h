// The size at which an EMF picture of a Word file becomes a bitmap: its
// picture frame at 200 dots per inch, the longer side at most 2400 pixels,
// never enlarged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tavrin_app {

struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const FrameSize&) const = default;
};

inline constexpr std::uint32_t kMaxEmfSide = 2400;

// The bitmap size of the metafile in `bytes`, read from the frame of its
// header; none unless the bytes are an EMF: more than 44 bytes and less than
// 4 GiB, with " EMF" at offset 40. WMF files and every other format answer
// none. Reads only the header; whether the rest plays is for the renderer.
std::optional<FrameSize> emf_frame_size(std::span<const std::uint8_t> bytes);

}  // namespace tavrin_app
