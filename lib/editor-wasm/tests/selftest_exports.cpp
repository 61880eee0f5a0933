// Exports of the self-test module only: they exercise the calling conventions
// from the page's side without any document.
#include <cstdint>

#include "base/panic.h"
#include "editor_wasm/boundary.h"
#include "editor_wasm/engine.h"
#include "editor_wasm/fragment.h"
#include "editor_wasm/json_out.h"

namespace {

void para_json(editor_wasm::JsonOut& j, const editor_wasm::FragPara& para) {
  j.begin_object().key("style");
  if (para.style) {
    const auto& s = *para.style;
    j.begin_object().key("align").integer(s.align).key("f").begin_array();
    for (float v : {s.left, s.right, s.first, s.space_above, s.space_below, s.line_spacing, s.hanging}) j.number(v, 4);
    j.end_array().key("bul").boolean(s.bulleted).key("num").boolean(s.numbered).key("lcode");
    if (s.list_code) j.string(*s.list_code);
    else j.null();
    j.key("lvl").integer(s.level).end_object();
  } else {
    j.null();
  }
  j.key("runs").begin_array();
  for (const auto& run : para.runs) {
    const auto& s = run.style;
    const int flags = s.bold | s.italic << 1 | s.underline << 2 | s.strikethrough << 3 | s.superscript << 4 |
                      s.subscript << 5;
    j.begin_object().key("t").string(run.text).key("fam").string(s.family).key("size").number(s.size, 4);
    j.key("flags").integer(flags).key("fg").integer(s.foreground.rgb()).key("bg").integer(s.background.rgb());
    j.end_object();
  }
  j.end_array().end_object();
}

}  // namespace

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

// The fragment's blocks as JSON, read as tn_paste_fragment reads them; in
// merge mode (merge != 0) against a caret style of Calibri 9 pt, 0x123456.
__attribute__((export_name("tn_selftest_read_fragment")))
std::uint64_t tn_selftest_read_fragment(std::int32_t ptr, std::int32_t len, std::int32_t merge) {
  const auto bytes = editor_wasm::arg_bytes(ptr, len);
  if (!bytes) return editor_wasm::pack_result(std::string_view());
  editor_wasm::PasteMode mode;
  mode.merge = merge != 0;
  mode.caret_style.family = "Calibri";
  mode.caret_style.size = 9;
  mode.caret_style.foreground = udf_model::Color(0x123456);
  editor_wasm::JsonOut j;
  j.begin_array();
  for (const auto& block : editor_wasm::read_fragment(*bytes, mode)) {
    if (const auto* para = std::get_if<editor_wasm::FragPara>(&block.node)) {
      j.begin_object().key("p");
      para_json(j, *para);
      j.end_object();
      continue;
    }
    const auto& t = std::get<editor_wasm::FragTable>(block.node);
    j.begin_object().key("t").begin_object().key("columns").integer(t.columns).key("cw").begin_array();
    for (float w : t.weights) j.number(w, 4);
    j.end_array().key("border").string(t.border).key("rows").begin_array();
    for (const auto& row : t.rows) {
      j.begin_array();
      for (const auto& cell : row) {
        j.begin_array();
        for (const auto& para : cell) para_json(j, para);
        j.end_array();
      }
      j.end_array();
    }
    j.end_array().end_object().end_object();
  }
  j.end_array();
  return editor_wasm::pack_result(j.text());
}

// The number of buffers the module handed out and the page has not freed.
__attribute__((export_name("tn_selftest_live_buffers"))) std::int32_t tn_selftest_live_buffers() {
  return static_cast<std::int32_t>(editor_wasm::live_buffer_count());
}

// Borrows a formula-editor cell twice, as a re-entrant call would: reports
// and traps.
__attribute__((export_name("tn_selftest_reenter_formula_cell"))) void tn_selftest_reenter_formula_cell() {
  editor_wasm::Cell<std::optional<math::edit::MathEditor>> cell;
  auto first = cell.borrow();
  auto second = cell.borrow();
}

// A smaller limit for the JSON answers, so that the cut shows on a small
// document.
__attribute__((export_name("tn_selftest_json_limit"))) void tn_selftest_json_limit(std::int32_t bytes) {
  editor_wasm::module_engine().set_json_limit(static_cast<std::size_t>(bytes < 0 ? 0 : bytes));
}

}  // extern "C"
