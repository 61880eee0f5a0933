// The module's document, font, background, rendering and geometry exports:
// each decodes its arguments, calls the engine and packs the answer. An
// argument buffer that does not lie in memory makes the call answer its
// neutral value without touching the state.
#include <cstdint>
#include <utility>
#include <vector>

#include "editor_wasm/boundary.h"
#include "editor_wasm/engine.h"

namespace {

editor_wasm::Engine& engine() {
  static editor_wasm::Engine instance;
  return instance;
}

}  // namespace

#define TN_EXPORT(name) extern "C" __attribute__((export_name(#name)))

using editor_wasm::Geometry;
using editor_wasm::pack_result;
using Packed = editor_wasm::Packed;

// ---- Document ----

TN_EXPORT(tn_open) std::int32_t tn_open(std::int32_t ptr, std::int32_t len) {
  const auto bytes = editor_wasm::arg_bytes(ptr, len);
  if (!bytes) return -1;
  return engine().open(*bytes);
}
TN_EXPORT(tn_new) std::int32_t tn_new() { return engine().new_document(); }
TN_EXPORT(tn_save) Packed tn_save() { return pack_result(engine().save()); }
TN_EXPORT(tn_save_fast) Packed tn_save_fast() { return pack_result(engine().save_fast()); }
TN_EXPORT(tn_mark_saved) void tn_mark_saved() { engine().mark_saved(); }
TN_EXPORT(tn_is_dirty) std::int32_t tn_is_dirty() { return engine().is_dirty(); }
TN_EXPORT(tn_can_undo) std::int32_t tn_can_undo() { return engine().can_undo(); }
TN_EXPORT(tn_can_redo) std::int32_t tn_can_redo() { return engine().can_redo(); }
TN_EXPORT(tn_n_pages) std::int32_t tn_n_pages() { return engine().n_pages(); }
TN_EXPORT(tn_set_mode) void tn_set_mode(std::int32_t optimized) { engine().set_mode(optimized); }
TN_EXPORT(tn_toggle_marks) void tn_toggle_marks() { engine().toggle_marks(); }
TN_EXPORT(tn_state_marks) std::int32_t tn_state_marks() { return engine().state_marks(); }
TN_EXPORT(tn_undo_group) void tn_undo_group(std::int32_t begin) { engine().undo_group(begin); }

// ---- Fonts ----

TN_EXPORT(tn_add_font)
void tn_add_font(std::int32_t name_ptr, std::int32_t name_len, std::int32_t bold, std::int32_t italic,
                 std::int32_t ptr, std::int32_t len) {
  auto family = editor_wasm::arg_text(name_ptr, name_len);
  const auto bytes = editor_wasm::arg_bytes(ptr, len);
  if (!family || !bytes) return;
  engine().add_font(std::move(*family), bold != 0, italic != 0, *bytes);
}
TN_EXPORT(tn_build_fonts) std::int32_t tn_build_fonts() { return engine().build_fonts(); }
TN_EXPORT(tn_load_more_fonts) std::int32_t tn_load_more_fonts() { return engine().load_more_fonts(); }
TN_EXPORT(tn_font_families) Packed tn_font_families() { return pack_result(engine().font_families()); }
TN_EXPORT(tn_document_families) Packed tn_document_families() { return pack_result(engine().document_families()); }
TN_EXPORT(tn_font_covers) std::int32_t tn_font_covers(std::int32_t code_point) {
  return engine().font_covers(code_point);
}

// ---- Backgrounds ----

TN_EXPORT(tn_add_bg_module)
std::int32_t tn_add_bg_module(std::int32_t id_ptr, std::int32_t id_len, std::int32_t ptr, std::int32_t len) {
  const auto id = editor_wasm::arg_text(id_ptr, id_len);
  const auto bytes = editor_wasm::arg_bytes(ptr, len);
  if (!id || !bytes) return 0;
  return engine().add_bg_module(*id, std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
}
TN_EXPORT(tn_document_bg_module) Packed tn_document_bg_module() { return pack_result(engine().document_bg_module()); }
TN_EXPORT(tn_bg_state) Packed tn_bg_state() { return pack_result(engine().bg_state()); }
TN_EXPORT(tn_set_bg_image) void tn_set_bg_image(std::int32_t ptr, std::int32_t len) {
  const auto spec = editor_wasm::arg_text(ptr, len);
  if (!spec) return;
  engine().set_bg_image(*spec);
}

// ---- Rendering ----

TN_EXPORT(tn_set_scale) void tn_set_scale(float px_per_pt) { engine().set_scale(px_per_pt); }
TN_EXPORT(tn_strip_h_px) std::int32_t tn_strip_h_px() { return editor_wasm::kStripHeight; }
TN_EXPORT(tn_dirty_strips) Packed tn_dirty_strips(std::int32_t page) { return pack_result(engine().dirty_strips(page)); }
TN_EXPORT(tn_render_strip) Packed tn_render_strip(std::int32_t page, std::int32_t strip) {
  return pack_result(engine().render_strip(page, strip));
}
TN_EXPORT(tn_invalidate) void tn_invalidate() { engine().invalidate(); }

// ---- Geometry ----

TN_EXPORT(tn_page_w_pt) float tn_page_w_pt() { return engine().geometry(Geometry::page_w); }
TN_EXPORT(tn_page_h_pt) float tn_page_h_pt() { return engine().geometry(Geometry::page_h); }
TN_EXPORT(tn_margin_left_pt) float tn_margin_left_pt() { return engine().geometry(Geometry::margin_left); }
TN_EXPORT(tn_margin_right_pt) float tn_margin_right_pt() { return engine().geometry(Geometry::margin_right); }
TN_EXPORT(tn_margin_top_pt) float tn_margin_top_pt() { return engine().geometry(Geometry::margin_top); }
TN_EXPORT(tn_margin_bottom_pt) float tn_margin_bottom_pt() { return engine().geometry(Geometry::margin_bottom); }
TN_EXPORT(tn_body_top_pt) float tn_body_top_pt() { return engine().geometry(Geometry::body_top); }
TN_EXPORT(tn_body_bottom_pt) float tn_body_bottom_pt() { return engine().geometry(Geometry::body_bottom); }
TN_EXPORT(tn_page_format) Packed tn_page_format() { return pack_result(engine().page_format()); }
TN_EXPORT(tn_set_page)
void tn_set_page(std::int32_t media, std::int32_t orientation, float left, float right, float top, float bottom,
                 float header_offset, float footer_offset) {
  engine().set_page(media, orientation, left, right, top, bottom, header_offset, footer_offset);
}

