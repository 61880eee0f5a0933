// QR codes as pictures: the symbol of a text drawn as a greyscale PNG for the
// QR dialog's preview and for the picture a user inserts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace snapshot {

// Pixels per module are kept within these bounds (64 keeps the largest
// symbol under 4,000 pixels a side).
inline constexpr std::uint32_t kMinQrModulePixels = 1;
inline constexpr std::uint32_t kMaxQrModulePixels = 64;

// The QR symbol of `text` (layout::qr::encode) as an 8-bit greyscale PNG in
// base64: for n modules a side at s pixels a module, (n + 8) × s pixels
// square, a white quiet zone of four modules on every side and the dark
// modules black. None when the text cannot be encoded.
std::optional<std::string> qr_png_base64(std::string_view text, std::uint32_t module_pixels);

}  // namespace snapshot
