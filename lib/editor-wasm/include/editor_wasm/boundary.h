// The module's calling conventions, shared by every export.
//
// Byte and text arguments arrive as (pointer, length) pairs in module memory,
// allocated by the page with tn_alloc and released by it with tn_free after
// the call. Byte and text results leave as one 64-bit value: the address of an
// exactly sized buffer in the high 32 bits, its length in the low 32 bits; the
// page copies the bytes out and releases the buffer with tn_free.
//
// The page's arguments are not trusted: a pair that does not lie inside the
// module's memory is refused (the export answers its neutral value and
// changes nothing), and tn_free releases only a buffer the module handed out,
// with its exact address and length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor_wasm {

using Packed = std::uint64_t;

// The (pointer, length) argument as bytes: empty for a length of 0; none for
// a negative length, a null pointer with a positive length, or a range that
// reaches past the end of memory.
std::optional<std::span<const std::uint8_t>> arg_bytes(std::int32_t ptr, std::int32_t len);
// The (pointer, length) argument decoded leniently as UTF-8 text: invalid
// sequences become U+FFFD, so the result is always valid UTF-8. None as for
// arg_bytes.
std::optional<std::string> arg_text(std::int32_t ptr, std::int32_t len);

// Copies the bytes into a new buffer of exactly their length and packs its
// address and length. Empty input gives address 1, length 0.
Packed pack_result(std::span<const std::uint8_t> bytes);
Packed pack_result(std::string_view text);

// A zero-filled buffer of `len` bytes, tracked as live; 1 for length 0.
std::int32_t alloc_buffer(std::int32_t len);
// Releases a live buffer of exactly this address and length; anything else
// (an address inside a buffer, a wrong length, a buffer freed already) is
// ignored.
void free_buffer(std::int32_t ptr, std::int32_t len);
// The number of buffers handed out and not yet freed.
std::size_t live_buffer_count();

class Engine;
// The module's one engine, behind every export.
Engine& module_engine();

}  // namespace editor_wasm
