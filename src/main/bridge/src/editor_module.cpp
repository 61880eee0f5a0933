/*
 * Gives access to the editor module linked into the program and derives a stamp from its contents.
 * The stamp is computed once per process, by a detached warm-up thread or by whoever asks first.
 */
#include "bridge/editor_module.h"

#include <system_error>
#include <thread>

extern "C" {
// Defined by the embedded module's object (editor_wasm_blob.cpp.in).
extern const std::uint8_t tavrin_editor_wasm_begin[];
extern const std::uint8_t tavrin_editor_wasm_end[];
}

namespace tavrin_app {

std::span<const std::uint8_t> editor_wasm_bytes() {
  return {tavrin_editor_wasm_begin, static_cast<std::size_t>(tavrin_editor_wasm_end - tavrin_editor_wasm_begin)};
}

// FNV-1a over all bytes, written as 16 hex digits, a dash and the byte count. No bytes at all give
// "cbf29ce484222325-0".
std::string wasm_stamp_of(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ULL;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string stamp(16, '0');
  // The lowest digit comes out first, so the text is filled from the right and leading zeros stay.
  for (int i = 15; i >= 0; --i) {
    stamp[static_cast<std::size_t>(i)] = kHex[hash & 0xf];
    hash >>= 4;
  }
  stamp += '-';
  stamp += std::to_string(bytes.size());
  return stamp;
}

const std::string& wasm_stamp_value() {
  // Initialised under the language's own guard: a caller arriving during the warm-up waits for
  // that result instead of hashing again.
  static const std::string stamp = wasm_stamp_of(editor_wasm_bytes());
  return stamp;
}

void warm_wasm_stamp() {
  try {
    std::thread([] { (void)wasm_stamp_value(); }).detach();
  } catch (const std::system_error&) {
    // No thread: the first question computes it.
  }
}

}  // namespace tavrin_app
