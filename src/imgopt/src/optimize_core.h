// The decisions shared by the inserted-picture path and the save pass, with
// a hook that shows the downscaled pixels before they are encoded (tests
// compare them with an independent resize).
#pragma once

#include <functional>
#include <optional>

#include "imgopt/imgopt.h"
#include "imgopt/picture.h"

namespace tavrin_app::imgopt::detail {

using DownscaleObserver = std::function<void(const Picture&)>;

inline constexpr int kJpegQuality = 85;
// About 30 KB of picture data: smaller pictures are not worth a decode.
inline constexpr std::size_t kMinBase64Chars = 40000;

// round(points × 300 / 72), the 300-dpi width of a display width, saturated
// to the 32-bit range (NaN gives 0).
std::uint32_t target_width_px(double points);

// New file bytes for a picture shown `display_width_pt` wide (1 point or
// less, or NaN: not given), or none when it stays as it is: undecodable, a
// JPEG that need not shrink, an oriented JPEG that would become PNG, or an
// encoding that fails or does not read back. The length rule (shorter than
// what was there) is the caller's. `decoded`, when given, is the file's
// picture decoded at full size (taken over, not copied).
std::optional<std::vector<std::uint8_t>> reencode_for_display(std::span<const std::uint8_t> file,
                                                              float display_width_pt,
                                                              std::optional<Picture> decoded = std::nullopt,
                                                              const DownscaleObserver* observer = nullptr);

std::optional<InsertedImage> optimize_image_bytes(std::span<const std::uint8_t> bytes, float max_width_pt,
                                                  const DownscaleObserver* observer);

// The base64 length of `n` bytes.
inline std::size_t base64_length(std::size_t n) { return (n + 2) / 3 * 4; }

}  // namespace tavrin_app::imgopt::detail
