// The engine module the program carries inside itself, and its stamp: a
// short text that changes whenever the module's bytes change, which the page
// uses as the version part of its cache key for the module.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tavrin_app {

// The module's bytes as built with the program (empty in a build without
// the module).
std::span<const std::uint8_t> editor_wasm_bytes();

// The 64-bit FNV-1a hash of `bytes` as 16 lower-case hex digits, "-", and
// the byte count in decimal.
std::string wasm_stamp_of(std::span<const std::uint8_t> bytes);

// The stamp of editor_wasm_bytes(), computed once on first use; a caller
// that arrives while another thread computes it waits for it.
const std::string& wasm_stamp_value();

// Computes the stamp on a detached thread, so that the page's first
// question finds it ready.
void warm_wasm_stamp();

}  // namespace tavrin_app
