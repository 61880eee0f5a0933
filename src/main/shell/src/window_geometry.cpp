/*
 * Computes where a window restored from maximised goes within a work area, and reads the page's
 * background colour, using integer results throughout.
 */
#include "shell/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin_app {
namespace {

// Truncates towards zero into 32 bits; out of range saturates, NaN is 0.
int truncate_to_int(float value) {
  if (std::isnan(value)) return 0;
  // As a float this limit rounds to 2147483648, so the test catches the first value whose cast
  // would overflow.
  if (value >= 2147483647.0f) return std::numeric_limits<int>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A leading plus is dropped, so "+5" is 5, and a pair with a bad digit becomes 0 without failing
// the colour; "1E" is 1 * 16 + 14 = 30.
std::uint8_t hex_pair(std::string_view pair) {
  if (pair.starts_with('+')) pair.remove_prefix(1);
  if (pair.empty()) return 0;
  int value = 0;
  for (const char c : pair) {
    const int digit = hex_digit(c);
    if (digit < 0) return 0;
    value = value * 16 + digit;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

Rect restore_rect(const Rect& work) {
  const int w = work.width;
  const int h = work.height;
  const int scaled_w = truncate_to_int(static_cast<float>(w) * 0.72f);
  const int scaled_h = truncate_to_int(static_cast<float>(h) * 0.72f);
  // The outer min lets the work area win over the 1100 by 850 floor. A 1920 by 1040 area at 0,0
  // scales to 1382 by 748, becomes 1382 by 850, and is centred at 269,95.
  const int width = std::min(w, std::max(scaled_w, 1100));
  const int height = std::min(h, std::max(scaled_h, 850));
  return Rect{work.x + (w - width) / 2, work.y + (h - height) / 2, width, height};
}

std::optional<Rgb> parse_window_bg(std::string_view hex) {
  while (hex.starts_with('#')) hex.remove_prefix(1);
  if (hex.size() != 6) return std::nullopt;
  return Rgb{hex_pair(hex.substr(0, 2)), hex_pair(hex.substr(2, 2)), hex_pair(hex.substr(4, 2))};
}

}  // namespace tavrin_app
