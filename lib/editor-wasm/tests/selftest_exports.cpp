// Exports of the self-test module only: they exercise the calling conventions
// from the page's side without any document.
#include <cstdint>

#include "base/panic.h"
#include "editor_wasm/boundary.h"
#include "editor_wasm/json_out.h"

extern "C" {

// Answers {"text":<the argument>,"scalars":<its length in characters>}.
__attribute__((export_name("tn_selftest_echo"))) std::uint64_t tn_selftest_echo(std::int32_t ptr, std::int32_t len) {
  const std::string text = editor_wasm::arg_text(ptr, len).value_or("");
  std::size_t scalars = 0;
  for (char c : text) scalars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  editor_wasm::JsonOut json;
  json.begin_object().key("text").string(text).key("scalars").integer(static_cast<std::int64_t>(scalars)).end_object();
  return editor_wasm::pack_result(json.text());
}

__attribute__((export_name("tn_selftest_panic"))) void tn_selftest_panic() {
  base::panic("sınama: bilerek durduruldu");
}

// The number of buffers the module handed out and the page has not freed.
__attribute__((export_name("tn_selftest_live_buffers"))) std::int32_t tn_selftest_live_buffers() {
  return static_cast<std::int32_t>(editor_wasm::live_buffer_count());
}

}  // extern "C"
