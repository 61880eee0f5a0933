/*
 * Passes a fatal message to a replaceable handler and then aborts, or traps on WebAssembly, even
 * if the handler returns. The handler and the flag are plain globals with no locking.
 */
#include "base/panic.h"

#include <cstdlib>

#ifndef __wasm__
#include <cstdio>
#endif

namespace base {
namespace {

void default_handler(std::string_view message) {
#ifndef __wasm__
  std::fprintf(stderr, "PANİK: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
#else
  (void)message;
#endif
}

PanicHandler g_handler = default_handler;
bool g_panicking = false;

}  // namespace

// A null handler restores the default, so g_handler can be called without a check.
void set_panic_handler(PanicHandler handler) { g_handler = handler ? handler : default_handler; }

void panic(std::string_view message) {
  // A panic inside the handler must not recurse.
  if (!g_panicking) {
    g_panicking = true;
    g_handler(message);
  }
#ifdef __wasm__
  __builtin_trap();
#else
  std::abort();
#endif
}

}  // namespace base
