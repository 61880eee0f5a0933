// The keyed raw body: how the page sends a document together with the path
// (or recovery key) it belongs to. Paths may hold any letter, and request
// headers only ASCII, so the key travels in the body:
//
//   offset 0      4 bytes   key length N, unsigned little-endian
//   offset 4      N bytes   key, UTF-8
//   offset 4 + N  the rest  payload (may be empty)
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace tavrin_app {

struct KeyedBody {
  std::string key;                        // copied
  std::span<const std::uint8_t> payload;  // a view into the body
};

// Errors: "IPC gövdesi çok kısa", "IPC gövdesi bozuk (anahtar uzunluğu
// taşıyor)", "anahtar UTF-8 değil: " + where the UTF-8 fault is.
base::Result<KeyedBody> parse_raw_body(std::span<const std::uint8_t> body);

}  // namespace tavrin_app
