/*
 * Moves bytes between the page and the module's linear memory. Incoming address and length pairs
 * are checked against the current memory size, then viewed in place as a span or copied out as
 * text. Results are copied into a malloc block whose address and length return in one 64-bit
 * value, address in the upper half. These blocks and the ones the page allocates share one table
 * of address and length, which freeing consults first.
 */
#include "editor_wasm/boundary.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "base/panic.h"
#include "base/utf8.h"

namespace editor_wasm {

namespace {

// Address → length of every buffer handed to the page.
std::unordered_map<std::uint32_t, std::uint32_t>& live_buffers() {
  static std::unordered_map<std::uint32_t, std::uint32_t> buffers;
  return buffers;
}

std::uint64_t memory_bytes() { return std::uint64_t{__builtin_wasm_memory_size(0)} * 65536u; }

std::uint32_t address_of(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

std::optional<std::span<const std::uint8_t>> arg_bytes(std::int32_t ptr, std::int32_t len) {
  if (len < 0) return std::nullopt;
  if (len == 0) return std::span<const std::uint8_t>();
  const std::uint64_t start = static_cast<std::uint32_t>(ptr);
  if (start == 0) return std::nullopt;
  // The sum is 64-bit: address 0xFFFFFFF0 with length 32 gives 0x100000010 and is refused instead
  // of wrapping round to 16.
  if (start + static_cast<std::uint64_t>(len) > memory_bytes()) return std::nullopt;
  return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(start)),
                                       static_cast<std::size_t>(len));
}

std::optional<std::string> arg_text(std::int32_t ptr, std::int32_t len) {
  const auto bytes = arg_bytes(ptr, len);
  if (!bytes) return std::nullopt;
  const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (base::is_valid_utf8(raw)) return std::string(raw);
  return base::encode_utf8(base::decode_utf8(raw));
}

Packed pack_result(std::span<const std::uint8_t> bytes) {
  // Address 1 with length 0 stands for an empty result. It is not entered in the table, and
  // free_buffer skips it because of its length.
  if (bytes.empty()) return Packed{1} << 32;
  if (bytes.size() > 0xFFFFFFFFu) base::panic("sonuç 4 GiB'ı aşıyor");
  void* buffer = std::malloc(bytes.size());
  if (buffer == nullptr) base::panic("sonuç için bellek ayrılamadı");
  std::memcpy(buffer, bytes.data(), bytes.size());
  const auto address = address_of(buffer);
  live_buffers()[address] = static_cast<std::uint32_t>(bytes.size());
  return (Packed{address} << 32) | static_cast<std::uint32_t>(bytes.size());
}

Packed pack_result(std::string_view text) {
  return pack_result(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::int32_t alloc_buffer(std::int32_t len) {
  if (len < 0) base::panic("tn_alloc: negatif uzunluk");
  if (len == 0) return 1;
  void* p = std::calloc(static_cast<std::size_t>(len), 1);
  if (p == nullptr) base::panic("tn_alloc: bellek yetersiz");
  live_buffers()[address_of(p)] = static_cast<std::uint32_t>(len);
  return static_cast<std::int32_t>(address_of(p));
}

void free_buffer(std::int32_t ptr, std::int32_t len) {
  if (ptr == 0 || len == 0) return;
  auto& buffers = live_buffers();
  const auto it = buffers.find(static_cast<std::uint32_t>(ptr));
  // An address that is not in the table, or a length other than the recorded one, leaves the heap
  // untouched.
  if (it == buffers.end() || it->second != static_cast<std::uint32_t>(len)) return;
  buffers.erase(it);
  std::free(reinterpret_cast<void*>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(ptr))));
}

std::size_t live_buffer_count() { return live_buffers().size(); }

}  // namespace editor_wasm
