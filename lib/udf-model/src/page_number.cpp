/*
 * Converts between a spec string and its bits, 5 being "BSP32_5"; the prefix match is
 * case-sensitive, and the prefix alone gives none.
 */
#include "udf_model/page_number.h"

#include "base/number_text.h"
#include "udf_model/value_text.h"

namespace udf_model::page_number {

std::optional<std::uint32_t> parse(std::string_view spec) {
  if (!spec.starts_with(kSpecPrefix)) return std::nullopt;
  return base::parse_int<std::uint32_t>(spec.substr(kSpecPrefix.size()));
}

std::string format(std::uint32_t bits) {
  std::string out(kSpecPrefix);
  append_decimal(out, bits);
  return out;
}

}  // namespace udf_model::page_number
