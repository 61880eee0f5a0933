// The module's calling conventions, shared by every export.
//
// Byte and text arguments arrive as (pointer, length) pairs in module memory,
// allocated by the page with tn_alloc and released by it with tn_free after
// the call. Byte and text results leave as one 64-bit value: the address of an
// exactly sized buffer in the high 32 bits, its length in the low 32 bits; the
// page copies the bytes out and releases the buffer with tn_free.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor_wasm {

using Packed = std::uint64_t;

// The (pointer, length) argument as bytes; a null pointer or a non-positive
// length is empty.
std::span<const std::uint8_t> arg_bytes(std::int32_t ptr, std::int32_t len);
// The (pointer, length) argument decoded leniently as UTF-8 text: invalid
// sequences become U+FFFD, so the result is always valid UTF-8.
std::string arg_text(std::int32_t ptr, std::int32_t len);

// Copies the bytes into a new buffer of exactly their length and packs its
// address and length. Empty input gives address 1, length 0.
Packed pack_result(std::span<const std::uint8_t> bytes);
Packed pack_result(std::string_view text);

}  // namespace editor_wasm
