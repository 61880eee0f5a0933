#include "udf_model/color.h"

#include <charconv>

#include "base/number_text.h"
#include "udf_model/text.h"

namespace udf_model {

std::optional<Color> Color::from_udf_int(std::string_view text) {
  const auto value = base::parse_int<std::int64_t>(trim_white_space(text));
  if (!value) return std::nullopt;
  // Two's complement: the low 24 bits of a negative ARGB value are its RGB.
  return Color(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*value) & 0xFFFFFFu));
}

std::string color_to_udf_int(Color color) {
  // -(2^32 - ARGB) is the ARGB value read as a signed 32-bit integer; alpha
  // 255 makes it negative and at least 1 in magnitude.
  const std::uint64_t argb = 0xFF000000u | color.rgb();
  const std::uint64_t magnitude = (std::uint64_t{1} << 32) - argb;
  char buf[16] = {'-'};
  const auto end = std::to_chars(buf + 1, buf + sizeof buf, magnitude).ptr;
  return std::string(buf, end);
}

}  // namespace udf_model
