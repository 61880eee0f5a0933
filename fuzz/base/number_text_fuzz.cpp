// Numbers read from attribute values: any text parses or is refused, and a
// parsed finite value formats back to text that parses to the same value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto d = base::parse_f64(text); d && std::isfinite(*d)) {
    const auto again = base::parse_f64(base::format_shortest(*d));
    if (!again || *again != *d) std::abort();
  }
  if (const auto f = base::parse_f32(text); f && std::isfinite(*f)) {
    const auto again = base::parse_f32(base::format_shortest(*f));
    if (!again || *again != *f) std::abort();
  }
  (void)base::parse_int<std::int64_t>(text);
  return 0;
}
