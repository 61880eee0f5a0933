// The arithmetic of the window commands, apart from any toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrin_app {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The rectangle a maximised window returns to when the user restores it:
// 72 % of the work area, at least 1100 × 850, at most the work area,
// centred in it (integer halves).
Rect restore_rect(const Rect& work_area);

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour of set_window_bg: leading "#" characters dropped, then
// exactly six bytes, read as three pairs of hex digits (either case, an
// optional leading "+" in a pair); a pair that does not read counts as 0.
// None when the rest is not six bytes long.
std::optional<Rgb> parse_window_bg(std::string_view hex);

}  // namespace tavrin_app
