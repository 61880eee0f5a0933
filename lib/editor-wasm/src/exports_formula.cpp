// The module's formula exports: the formula box's editor, the formula
// settings and formulas in the document. Each decodes its arguments, calls
// the engine and packs the answer; a text argument that does not lie in
// memory makes the call answer its neutral value.
#include <cstdint>

#include "editor_wasm/boundary.h"
#include "editor_wasm/engine.h"

namespace {

// A document opened without its first layout gets it before any formula
// call (they read and change the laid-out document).
editor_wasm::Engine& engine() {
  // Each export reaches the engine through this helper, reads such as tn_math_latex included, so
  // settle() runs ahead of whatever the call does. An export that took module_engine() directly
  // would skip that step.
  editor_wasm::Engine& e = editor_wasm::module_engine();
  e.settle();
  return e;
}

}  // namespace

// extern "C" keeps C++ name mangling off and export_name fixes the name the host sees. The macro
// emits just this prefix, so the function's own name and signature follow it; nothing ties the two
// names together, and a rename has to touch both.
#define TN_EXPORT(name) extern "C" __attribute__((export_name(#name)))

using editor_wasm::pack_result;
using Packed = editor_wasm::Packed;

// ---- The formula editor ----

TN_EXPORT(tn_math_begin) void tn_math_begin(std::int32_t ptr, std::int32_t len) {
  // The text is decoded before engine() is called, so an argument that fails to decode leaves the
  // engine alone, without even the settling. The test asks whether there is a text, not whether it
  // has characters: an empty text that decodes is passed on.
  const auto text = editor_wasm::arg_text(ptr, len);
  if (text) engine().math_begin(*text);
}
TN_EXPORT(tn_math_end) void tn_math_end() { engine().math_end(); }
TN_EXPORT(tn_math_render) Packed tn_math_render() { return pack_result(engine().math_render()); }
TN_EXPORT(tn_math_latex) Packed tn_math_latex() { return pack_result(engine().math_latex()); }
TN_EXPORT(tn_math_selected_latex) Packed tn_math_selected_latex() {
  return pack_result(engine().math_selected_latex());
}
// The code point goes on as a signed number with no range check at this level; what a negative or
// too large one does is the engine's decision.
TN_EXPORT(tn_math_char) void tn_math_char(std::int32_t code_point) { engine().math_char(code_point); }
TN_EXPORT(tn_math_insert) void tn_math_insert(std::int32_t kind) { engine().math_insert(kind); }
TN_EXPORT(tn_math_insert_latex) void tn_math_insert_latex(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  if (text) engine().math_insert_latex(*text);
}
TN_EXPORT(tn_math_func) void tn_math_func(std::int32_t ptr, std::int32_t len) {
  const auto name = editor_wasm::arg_text(ptr, len);
  if (name) engine().math_func(*name);
}
TN_EXPORT(tn_math_bigop) void tn_math_bigop(std::int32_t code_point) { engine().math_bigop(code_point); }
TN_EXPORT(tn_math_accent) void tn_math_accent(std::int32_t kind) { engine().math_accent(kind); }
TN_EXPORT(tn_math_fenced) void tn_math_fenced(std::int32_t open, std::int32_t close) {
  engine().math_fenced(open, close);
}
TN_EXPORT(tn_math_matrix) void tn_math_matrix(std::int32_t rows, std::int32_t columns, std::int32_t kind) {
  engine().math_matrix(rows, columns, kind);
}
// The engine's number is handed back unchanged, as in the undo, redo and selection style calls, so
// its meaning is set by the engine and not here.
TN_EXPORT(tn_math_matrix_op) std::int32_t tn_math_matrix_op(std::int32_t op) { return engine().math_matrix_op(op); }
TN_EXPORT(tn_math_nav) void tn_math_nav(std::int32_t direction) { engine().math_nav(direction); }
TN_EXPORT(tn_math_vnav) void tn_math_vnav(std::int32_t direction) { engine().math_vnav(direction); }
TN_EXPORT(tn_math_select) void tn_math_select(std::int32_t direction) { engine().math_select(direction); }
TN_EXPORT(tn_math_select_all) void tn_math_select_all() { engine().math_select_all(); }
TN_EXPORT(tn_math_has_selection) std::int32_t tn_math_has_selection() { return engine().math_has_selection(); }
// Coordinates are forwarded as they come, so a NaN or an infinity reaches the engine and has to be
// dealt with there.
TN_EXPORT(tn_math_click) void tn_math_click(float x, float y) { engine().math_click(x, y); }
TN_EXPORT(tn_math_extend) void tn_math_extend(float x, float y) { engine().math_extend(x, y); }
TN_EXPORT(tn_math_backspace) void tn_math_backspace() { engine().math_backspace(); }
TN_EXPORT(tn_math_delete) void tn_math_delete() { engine().math_delete(); }
TN_EXPORT(tn_math_delete_selection) void tn_math_delete_selection() { engine().math_delete_selection(); }
TN_EXPORT(tn_math_undo) std::int32_t tn_math_undo() { return engine().math_undo(); }
TN_EXPORT(tn_math_redo) std::int32_t tn_math_redo() { return engine().math_redo(); }
TN_EXPORT(tn_math_bold_selection) std::int32_t tn_math_bold_selection() { return engine().math_bold_selection(); }
TN_EXPORT(tn_math_italic_selection) std::int32_t tn_math_italic_selection() {
  return engine().math_italic_selection();
}
TN_EXPORT(tn_math_font_selection) std::int32_t tn_math_font_selection(std::int32_t font) {
  return engine().math_font_selection(font);
}

// ---- Formula settings ----

TN_EXPORT(tn_set_formula_font) void tn_set_formula_font(std::int32_t ptr, std::int32_t len) {
  const auto family = editor_wasm::arg_text(ptr, len);
  // A family that fails to decode leaves the formula font as it was; it does not reset it.
  if (family) engine().set_formula_font(*family);
}
TN_EXPORT(tn_set_formula_size) void tn_set_formula_size(float points) { engine().set_formula_size(points); }
TN_EXPORT(tn_set_formula_bold) void tn_set_formula_bold(std::int32_t flag) { engine().set_formula_bold(flag); }
TN_EXPORT(tn_set_formula_italic) void tn_set_formula_italic(std::int32_t value) {
  engine().set_formula_italic(value);
}

// ---- Formulas in the document ----

TN_EXPORT(tn_insert_formula) void tn_insert_formula(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  if (text) engine().insert_formula(*text);
}
// The position comes before the text's address and length. All three are plain 32-bit integers, so
// a caller that swaps them gets no type error. Only the text is checked here; the position goes to
// the engine as given.
TN_EXPORT(tn_set_formula) void tn_set_formula(std::int32_t position, std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  if (text) engine().set_formula(position, *text);
}
TN_EXPORT(tn_formula_latex) Packed tn_formula_latex(std::int32_t position) {
  return pack_result(engine().formula_latex(position));
}
// A float is a wasm return type of its own, so unlike tn_formula_latex this answer needs no
// packing.
TN_EXPORT(tn_formula_size) float tn_formula_size(std::int32_t position) { return engine().formula_size(position); }
TN_EXPORT(tn_convert_dollar_math) std::int32_t tn_convert_dollar_math(std::int32_t grid) {
  return engine().convert_dollar_math(grid);
}
