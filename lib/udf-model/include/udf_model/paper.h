// Paper sizes of the page format's `media_size` codes, shared by the layout
// (page geometry) and the editor (the width a picture may take).
#pragma once

#include <array>
#include <cstdint>

namespace udf_model {

// Portrait paper size of a `media_size` code, in points. Codes 0 to 9 name
// fixed sizes (1 is A4); every other code gives A4.
struct PageSize {
  float width = 0;
  float height = 0;
  friend bool operator==(const PageSize&, const PageSize&) = default;
};

inline constexpr std::array<PageSize, 10> kPaperSizes = {{
    {279.0f, 540.0f},
    {595.28f, 841.89f},  // A4
    {419.53f, 595.28f},
    {612.0f, 792.0f},
    {515.91f, 728.5f},
    {612.0f, 1008.0f},
    {522.0f, 756.0f},
    {459.21f, 649.13f},
    {297.0f, 684.0f},
    {311.81f, 623.62f},
}};

constexpr PageSize paper_size(std::uint8_t media_size) {
  return kPaperSizes[media_size < kPaperSizes.size() ? media_size : 1];
}

// Page margins and header and footer offsets are kept within this many
// points of zero, so that no value from a file can make page geometry
// infinite (a margin of 1e300 would be infinite as a 32-bit length).
inline constexpr float kMaxPageLength = 1.0e6f;

}  // namespace udf_model
