// QR code symbols for short texts: the court-system verification address in
// every page footer, and QR codes that users insert. Always error-correction
// level M and one byte-mode segment declared as UTF-8 (ECI 26), so that any
// reader shows Turkish letters as they were typed; versions 1 to 9, which
// hold up to 179 bytes of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace layout::qr {

inline constexpr std::size_t kMaxTextBytes = 179;

struct QrCode {
  // size × size entries, row by row from the top-left module, true for a dark
  // module. No quiet zone: whoever draws the symbol leaves four light modules
  // around it.
  std::vector<bool> modules;
  std::uint32_t size = 0;     // modules per side, 4 × version + 17
  std::uint8_t mask = 0;      // the mask pattern chosen, 0 to 7
  std::uint8_t version = 0;   // 1 to 9

  bool dark(std::uint32_t row, std::uint32_t column) const {
    return modules[static_cast<std::size_t>(row) * size + column];
  }
};

// The symbol for `text` (UTF-8 bytes, taken as they are), or none when the
// text is empty or longer than kMaxTextBytes. The same bytes always give the
// same symbol.
std::optional<QrCode> encode(std::string_view text);

}  // namespace layout::qr
