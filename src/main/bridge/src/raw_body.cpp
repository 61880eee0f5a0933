#include "bridge/raw_body.h"

#include <string_view>

#include "base/utf8.h"

namespace tavrin_app {
namespace {

// Where the first fault of `text` lies, in the words of the usual UTF-8
// decoder messages; empty for valid text.
std::string utf8_fault(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t scalar = base::next_scalar(text, pos);
    if (scalar != base::kReplacementChar || text.substr(start, pos - start) == "\xEF\xBF\xBD") continue;
    if (pos == text.size() && pos - start < 4) {
      // A sequence that may only have been cut short by the end.
      const auto lead = static_cast<unsigned char>(text[start]);
      const std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
      if (want > pos - start) return "incomplete utf-8 byte sequence from index " + std::to_string(start);
    }
    return "invalid utf-8 sequence of " + std::to_string(pos - start) + " bytes from index " + std::to_string(start);
  }
  return {};
}

}  // namespace

base::Result<KeyedBody> parse_raw_body(std::span<const std::uint8_t> body) {
  if (body.size() <= 3) return base::Err{std::string("IPC gövdesi çok kısa")};
  const std::uint64_t key_length = std::uint64_t{body[0]} | std::uint64_t{body[1]} << 8 | std::uint64_t{body[2]} << 16 |
                                   std::uint64_t{body[3]} << 24;
  if (4 + key_length > body.size()) return base::Err{std::string("IPC gövdesi bozuk (anahtar uzunluğu taşıyor)")};
  const std::string_view key(reinterpret_cast<const char*>(body.data()) + 4, static_cast<std::size_t>(key_length));
  if (const std::string fault = utf8_fault(key); !fault.empty()) {
    return base::Err{"anahtar UTF-8 değil: " + fault};
  }
  return KeyedBody{std::string(key), body.subspan(4 + static_cast<std::size_t>(key_length))};
}

}  // namespace tavrin_app
