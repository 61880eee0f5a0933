// Paragraph tab stops and their file form, the `TabSet` attribute:
// "position:align:leader" items joined by ",".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace udf_model {

struct TabStop {
  // Alignment codes. 3 is not a valid code; reading turns it into left.
  static constexpr std::uint8_t kLeft = 0;
  static constexpr std::uint8_t kRight = 1;
  static constexpr std::uint8_t kCentre = 2;
  static constexpr std::uint8_t kDecimal = 4;
  static constexpr std::uint8_t kBar = 5;

  // Distance from the paragraph's left text edge, in points.
  float position = 0.0f;
  std::uint8_t align = kLeft;
  // Leader code, carried as read and written back.
  std::uint8_t leader = 0;

  // Reads a `TabSet` value. Each item is a position, then optionally an
  // alignment code and a leader code, separated by ":" (further fields are
  // ignored). An item whose position is not a finite number is dropped; an
  // alignment other than 1, 2, 4 or 5 and a leader that is not 0..255 read as
  // 0. Never fails: the worst input gives no stops.
  static std::vector<TabStop> parse_tab_set(std::string_view text);

  bool operator==(const TabStop&) const = default;
};

// The `TabSet` value of `stops`, in their order; the codes are written as
// stored. Empty for no stops (the attribute is then left out).
std::string format_tab_set(std::span<const TabStop> stops);
void append_tab_set(std::string& out, std::span<const TabStop> stops);

}  // namespace udf_model
