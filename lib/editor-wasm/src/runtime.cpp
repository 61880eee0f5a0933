// The module's runtime: its one import, the panic hook, memory exports, and
// the replacements that keep the C and C++ runtimes from importing WASI
// functions (an allocation failure or a runtime abort reports through the
// page's log and traps, instead of printing to a file descriptor).
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>

#include "base/panic.h"
#include "editor_wasm/boundary.h"

extern "C" {

__attribute__((import_module("env"), import_name("host_log"))) void host_log(const char* ptr, std::int32_t len);

// Runs the static constructors; wasm-ld synthesises it for a module without
// an entry point.
void __wasm_call_ctors(void);

}

namespace {

bool g_initialised = false;

void report_to_host(std::string_view message) {
  host_log(message.data(), static_cast<std::int32_t>(message.size()));
}

}  // namespace

extern "C" {

__attribute__((export_name("tn_init"))) void tn_init() {
  if (g_initialised) return;
  g_initialised = true;
  __wasm_call_ctors();
  base::set_panic_handler(report_to_host);
}

__attribute__((export_name("tn_alloc"))) std::int32_t tn_alloc(std::int32_t len) {
  return editor_wasm::alloc_buffer(len);
}

__attribute__((export_name("tn_free"))) void tn_free(std::int32_t ptr, std::int32_t len) {
  editor_wasm::free_buffer(ptr, len);
}

// libc++abi reports a terminate through this function, which would pull in
// stdio and with it the WASI file imports.
[[noreturn]] void abort_message(const char* format, ...) {
  base::panic(format != nullptr ? std::string_view(format) : std::string_view("abort"));
}

}  // extern "C"

// Allocation failure is a broken invariant of the module: report and trap.
void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  void* p = std::malloc(size);
  if (p == nullptr) base::panic("bellek yetersiz");
  return p;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
