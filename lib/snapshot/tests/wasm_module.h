// Shared glue of the test modules built for wasm32 (the formula images and the
// page renderer): the module's state built on first use, and the memory Node
// hands bytes over through.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "snapshot/fontset.h"

extern "C" void __wasm_call_ctors(void);

namespace wasm_module {

// The module's one State. The module has no start function, so the static
// constructors run here, before anything else is made.
template <class State>
State& state() {
  static bool constructed = false;
  if (!constructed) {
    constructed = true;
    __wasm_call_ctors();
  }
  static State instance;
  return instance;
}

inline const std::uint8_t* at(std::uint32_t address) { return reinterpret_cast<const std::uint8_t*>(address); }

// A buffer of `len` bytes for Node to fill (never a null one for 0 bytes).
inline std::uint32_t alloc(std::uint32_t len) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(std::malloc(len == 0 ? 1 : len)));
}

// The face whose family name and file Node wrote into two buffers from
// alloc; the buffers are freed.
inline snapshot::fontset::FaceBytes take_face(std::uint32_t family, std::uint32_t family_len, bool bold, bool italic,
                                              std::uint32_t bytes, std::uint32_t bytes_len) {
  snapshot::fontset::FaceBytes face{std::string(reinterpret_cast<const char*>(at(family)), family_len), bold, italic,
                                    std::vector<std::uint8_t>(at(bytes), at(bytes) + bytes_len)};
  std::free(reinterpret_cast<void*>(family));
  std::free(reinterpret_cast<void*>(bytes));
  return face;
}

}  // namespace wasm_module
