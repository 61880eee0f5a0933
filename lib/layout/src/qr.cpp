/*
 * Turns a text into a QR code by running the detail stages in order: pick a version, make
 * codewords, place them unmasked, then mask. encode tries eight masks on that one symbol and keeps
 * the lowest score, while encode_with_mask applies the mask it is given. Both return nullopt when
 * no version fits.
 */
#include "layout/qr.h"

#include <array>

#include "qr_symbol.h"

namespace layout::qr {
namespace {

QrCode to_code(const detail::BitMatrix& matrix, int version, int mask) {
  QrCode code;
  code.size = static_cast<std::uint32_t>(matrix.size);
  code.version = static_cast<std::uint8_t>(version);
  code.mask = static_cast<std::uint8_t>(mask);
  code.modules.resize(static_cast<std::size_t>(matrix.size) * matrix.size);
  for (int r = 0; r < matrix.size; ++r) {
    for (int c = 0; c < matrix.size; ++c) {
      code.modules[static_cast<std::size_t>(r) * matrix.size + c] = matrix.get(r, c);
    }
  }
  return code;
}

// An empty text, or one over 179 bytes (version 9 holds 182 data codewords, three of them header),
// gives version 0 and no symbol.
std::optional<detail::Symbol> unmasked(std::string_view text, int& version) {
  version = detail::version_for(text.size());
  if (version == 0) return std::nullopt;
  std::array<std::uint8_t, detail::kMaxCodewords> codewords;
  const std::size_t n = detail::make_codewords(text, version, codewords);
  return detail::place(version, std::span<const std::uint8_t>(codewords.data(), n));
}

}  // namespace

std::optional<QrCode> encode(std::string_view text) {
  int version = 0;
  const auto symbol = unmasked(text, version);
  if (!symbol) return std::nullopt;

  // Lowest penalty wins; a tie keeps the lower mask number.
  detail::BitMatrix best;
  int best_mask = 0;
  std::uint32_t best_score = 0;
  for (int mask = 0; mask < 8; ++mask) {
    const detail::BitMatrix candidate = detail::masked(*symbol, mask);
    const std::uint32_t s = detail::score(candidate).total();
    // Mask 0 is taken unconditionally, since best_score holds no real score yet.
    if (mask == 0 || s < best_score) {
      best = candidate;
      best_mask = mask;
      best_score = s;
    }
  }
  return to_code(best, version, best_mask);
}

namespace detail {

std::optional<QrCode> encode_with_mask(std::string_view text, int mask) {
  int version = 0;
  const auto symbol = unmasked(text, version);
  // masked indexes an eight-entry table with mask, so the range is checked first.
  if (!symbol || mask < 0 || mask > 7) return std::nullopt;
  return to_code(masked(*symbol, mask), version, mask);
}

}  // namespace detail
}  // namespace layout::qr
