#include "editor_wasm/boundary.h"

#include <cstdlib>
#include <cstring>

#include "base/panic.h"
#include "base/utf8.h"

namespace editor_wasm {

std::span<const std::uint8_t> arg_bytes(std::int32_t ptr, std::int32_t len) {
  if (ptr == 0 || len <= 0) return {};
  return {reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(ptr))),
          static_cast<std::size_t>(len)};
}

std::string arg_text(std::int32_t ptr, std::int32_t len) {
  const auto bytes = arg_bytes(ptr, len);
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (base::is_valid_utf8(raw)) return std::string(raw);
  return base::encode_utf8(base::decode_utf8(raw));
}

Packed pack_result(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Packed{1} << 32;
  void* buffer = std::malloc(bytes.size());
  if (buffer == nullptr) base::panic("sonuç için bellek ayrılamadı");
  std::memcpy(buffer, bytes.data(), bytes.size());
  const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer));
  return (Packed{address} << 32) | static_cast<std::uint32_t>(bytes.size());
}

Packed pack_result(std::string_view text) {
  return pack_result(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace editor_wasm
