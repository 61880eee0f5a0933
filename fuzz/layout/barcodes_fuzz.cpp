// Barcode texts come from documents and from the user: any bytes either give
// a well-formed symbol or are refused.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "layout/code39.h"
#include "layout/qr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto qr = layout::qr::encode(text);
  if (qr.has_value() != (size >= 1 && size <= layout::qr::kMaxTextBytes)) std::abort();
  if (qr && (qr->version < 1 || qr->version > 9 || qr->size != 4u * qr->version + 17 ||
             qr->modules.size() != qr->size * qr->size || qr->mask > 7)) {
    std::abort();
  }

  const auto bars = layout::code39::encode(text);
  if (bars.has_value() != layout::code39::is_encodable(text)) std::abort();
  if (bars && layout::code39::total_units(*bars) != 16 * size + 47) std::abort();
  return 0;
}
