// The module's document, font, background, rendering and geometry exports:
// each decodes its arguments, calls the engine and packs the answer. An
// argument buffer that does not lie in memory makes the call answer its
// neutral value without touching the state.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor_wasm/boundary.h"
#include "editor_wasm/engine.h"

// Exposes one editor engine to the WebAssembly host as flat C functions. The engine is a
// function-local static, built on the first call and shared by the exports, so they act on the
// same document and their order matters. Texts and byte arrays arrive as pointer and length and
// are checked by arg_text or arg_bytes before an engine call uses them; longer answers leave
// through pack_result and plain numbers directly. Most exports fetch the engine through engine(),
// which first settles a postponed layout, while those used during opening take unsettled_engine(),
// so that fonts and backgrounds can arrive before anything is laid out.
editor_wasm::Engine& editor_wasm::module_engine() {
  static editor_wasm::Engine instance;
  return instance;
}

namespace {

// The engine for a call that reads or changes the laid-out document: a
// document opened without its first layout gets it now.
editor_wasm::Engine& engine() {
  editor_wasm::Engine& e = editor_wasm::module_engine();
  // Settling at each fetch is what lets the exports below rely on a layout without asking for one.
  // A new export that reads pages or positions has to come through here.
  e.settle();
  return e;
}

// The engine for the calls of opening that need no layout: adding faces,
// the families and background the document names.
editor_wasm::Engine& unsettled_engine() { return editor_wasm::module_engine(); }

}  // namespace

// extern "C" turns off name mangling and export_name sets the name the host sees. The # makes a
// string of the argument, so tn_open becomes "tn_open"; the function's own name has to be repeated
// after the macro.
#define TN_EXPORT(name) extern "C" __attribute__((export_name(#name)))

using editor_wasm::Geometry;
using editor_wasm::pack_result;
using Packed = editor_wasm::Packed;

// ---- Document ----

TN_EXPORT(tn_open) std::int32_t tn_open(std::int32_t ptr, std::int32_t len) {
  const auto bytes = editor_wasm::arg_bytes(ptr, len);
  // -1 is the answer for an unreadable buffer; the engine has not been fetched yet, so the
  // document that was open stays.
  if (!bytes) return -1;
  // Opens without a layout. The first later call that goes through engine() performs it, which
  // leaves room to add faces and backgrounds in between.
  return unsettled_engine().open_unlaid(*bytes);
}
TN_EXPORT(tn_new) std::int32_t tn_new() { return engine().new_document(); }
// The engine answers with a value of its own type, and pack_result turns it into the single Packed
// value that the export returns.
TN_EXPORT(tn_save) Packed tn_save() { return pack_result(engine().save()); }
TN_EXPORT(tn_save_fast) Packed tn_save_fast() { return pack_result(engine().save_fast()); }
TN_EXPORT(tn_mark_saved) void tn_mark_saved() { engine().mark_saved(); }
TN_EXPORT(tn_is_dirty) std::int32_t tn_is_dirty() { return engine().is_dirty(); }
TN_EXPORT(tn_can_undo) std::int32_t tn_can_undo() { return engine().can_undo(); }
TN_EXPORT(tn_can_redo) std::int32_t tn_can_redo() { return engine().can_redo(); }
// The number of pages comes from the layout, so asking for it right after tn_open brings that
// layout about.
TN_EXPORT(tn_n_pages) std::int32_t tn_n_pages() { return engine().n_pages(); }
TN_EXPORT(tn_set_mode) void tn_set_mode(std::int32_t optimized) { engine().set_mode(optimized); }
TN_EXPORT(tn_toggle_marks) void tn_toggle_marks() { engine().toggle_marks(); }
TN_EXPORT(tn_state_marks) std::int32_t tn_state_marks() { return engine().state_marks(); }
TN_EXPORT(tn_undo_group) void tn_undo_group(std::int32_t begin) { engine().undo_group(begin); }

// ---- Fonts ----

TN_EXPORT(tn_add_font)
void tn_add_font(std::int32_t name_ptr, std::int32_t name_len, std::int32_t bold, std::int32_t italic,
                 std::int32_t ptr, std::int32_t len) {
  // Not const, unlike most decoded arguments here, because the name is moved into the engine
  // below.
  auto family = editor_wasm::arg_text(name_ptr, name_len);
  const auto bytes = editor_wasm::arg_bytes(ptr, len);
  // Both buffers are checked before the engine is used, so a face is never added with only its
  // name or only its data.
  if (!family || !bytes) return;
  unsettled_engine().add_font(std::move(*family), bold != 0, italic != 0, *bytes);
}
// Goes through the settling path, unlike the other font loading calls around it, so a postponed
// layout is carried out before the fonts are built.
TN_EXPORT(tn_build_fonts) std::int32_t tn_build_fonts() { return engine().build_fonts(); }
TN_EXPORT(tn_load_more_fonts) std::int32_t tn_load_more_fonts() { return unsettled_engine().load_more_fonts(); }
TN_EXPORT(tn_font_families) Packed tn_font_families() { return pack_result(unsettled_engine().font_families()); }
// Can be asked between tn_open and the first layout, so the host can fetch the families the
// document names and add them before text is measured.
TN_EXPORT(tn_document_families) Packed tn_document_families() { return pack_result(unsettled_engine().document_families()); }
TN_EXPORT(tn_font_covers) std::int32_t tn_font_covers(std::int32_t code_point) {
  return engine().font_covers(code_point);
}

// ---- Backgrounds ----

TN_EXPORT(tn_add_bg_module)
std::int32_t tn_add_bg_module(std::int32_t id_ptr, std::int32_t id_len, std::int32_t ptr, std::int32_t len) {
  const auto id = editor_wasm::arg_text(id_ptr, id_len);
  const auto bytes = editor_wasm::arg_bytes(ptr, len);
  // 0 for either unreadable argument, with nothing added.
  if (!id || !bytes) return 0;
  // The bytes are copied into a vector of their own, so the host's buffer is not what the engine
  // receives.
  return unsettled_engine().add_bg_module(*id, std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
}
// Needs no layout, so the host can learn which background to supply before the first one is made.
TN_EXPORT(tn_document_bg_module) Packed tn_document_bg_module() { return pack_result(unsettled_engine().document_bg_module()); }
TN_EXPORT(tn_bg_state) Packed tn_bg_state() { return pack_result(engine().bg_state()); }
TN_EXPORT(tn_set_bg_image) void tn_set_bg_image(std::int32_t ptr, std::int32_t len) {
  const auto spec = editor_wasm::arg_text(ptr, len);
  // The present background is kept when the text cannot be read.
  if (!spec) return;
  engine().set_bg_image(*spec);
}

// ---- Rendering ----

TN_EXPORT(tn_set_scale) void tn_set_scale(float px_per_pt) { engine().set_scale(px_per_pt); }
// Answered from a constant without fetching the engine, so it can be called at any time and brings
// about no layout.
TN_EXPORT(tn_strip_h_px) std::int32_t tn_strip_h_px() { return editor_wasm::kStripHeight; }
TN_EXPORT(tn_dirty_strips) Packed tn_dirty_strips(std::int32_t page) { return pack_result(engine().dirty_strips(page)); }
// A strip is named by page and strip number together, the same page number that tn_dirty_strips
// takes.
TN_EXPORT(tn_render_strip) Packed tn_render_strip(std::int32_t page, std::int32_t strip) {
  return pack_result(engine().render_strip(page, strip));
}
TN_EXPORT(tn_invalidate) void tn_invalidate() { engine().invalidate(); }

// ---- Geometry ----

TN_EXPORT(tn_page_w_pt) float tn_page_w_pt() { return engine().geometry(Geometry::page_w); }
// The page measures share one engine call and differ only in the Geometry value, so a new measure
// needs a new enumerator that geometry() handles and one more line here.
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
  // The margins go in the order left, right, top, bottom, followed by the header and footer
  // offsets. All six are floats, so two swapped ones would compile without a word.
  engine().set_page(media, orientation, left, right, top, bottom, header_offset, footer_offset);
}

// ---- Caret and hit testing ----

using editor_wasm::CaretValue;
using editor_wasm::CharFlag;

TN_EXPORT(tn_caret_valid) std::int32_t tn_caret_valid() { return engine().caret_valid(); }
TN_EXPORT(tn_caret_page) std::int32_t tn_caret_page() { return engine().caret_page(); }
// The three caret measures share caret_value and are told apart by CaretValue; the page has a call
// of its own because it is an integer.
TN_EXPORT(tn_caret_x) float tn_caret_x() { return engine().caret_value(CaretValue::x); }
TN_EXPORT(tn_caret_top) float tn_caret_top() { return engine().caret_value(CaretValue::top); }
TN_EXPORT(tn_caret_h) float tn_caret_h() { return engine().caret_value(CaretValue::height); }
TN_EXPORT(tn_caret_off) std::int32_t tn_caret_off() { return engine().caret_off(); }
TN_EXPORT(tn_sel_start) std::int32_t tn_sel_start() { return engine().sel_start(); }
TN_EXPORT(tn_has_multi_selection) std::int32_t tn_has_multi_selection() { return engine().has_multi_selection(); }
TN_EXPORT(tn_hit_test) std::int32_t tn_hit_test(std::int32_t page, float x, float y) {
  return engine().hit_test(page, x, y);
}
// Takes the point first and the page last, the reverse of tn_hit_test. Exchanged arguments would
// convert silently between float and integer.
TN_EXPORT(tn_image_at) std::int32_t tn_image_at(float x, float y, std::int32_t page) {
  return engine().image_at(x, y, page);
}
// Works on a text offset and not on a point, so a caller with a mouse position needs an offset
// first, such as the one from tn_hit_test.
TN_EXPORT(tn_url_at) Packed tn_url_at(std::int32_t offset) { return pack_result(engine().url_at(offset)); }

// ---- Caret and selection ----

TN_EXPORT(tn_set_caret) void tn_set_caret(std::int32_t offset) { engine().set_caret(offset); }
// The anchor comes first and the head second; they are passed on as given, without being put in
// ascending order here.
TN_EXPORT(tn_set_selection) void tn_set_selection(std::int32_t anchor, std::int32_t head) {
  engine().set_selection(anchor, head);
}
TN_EXPORT(tn_extend_to) void tn_extend_to(std::int32_t offset) { engine().extend_to(offset); }
TN_EXPORT(tn_click_caret) std::int32_t tn_click_caret(std::int32_t offset) { return engine().click_caret(offset); }
TN_EXPORT(tn_select_all) void tn_select_all() { engine().select_all(); }
// Names the place by page and point, where tn_set_caret and tn_extend_to take a text offset.
TN_EXPORT(tn_select_word) void tn_select_word(std::int32_t page, float x, float y, std::int32_t line) {
  engine().select_word(page, x, y, line);
}
TN_EXPORT(tn_move) void tn_move(std::int32_t direction, std::int32_t select) { engine().move(direction, select); }

// ---- Editing ----

TN_EXPORT(tn_insert) void tn_insert(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // Leaves before engine() is fetched, so an unreadable buffer types nothing and does not settle a
  // postponed layout either.
  if (!text) return;
  engine().insert(*text);
}
TN_EXPORT(tn_backspace) void tn_backspace() { engine().backspace(); }
// The engine's method has a longer name because delete is a C++ keyword and cannot name a member.
TN_EXPORT(tn_delete) void tn_delete() { engine().delete_forward(); }
TN_EXPORT(tn_delete_word_back) void tn_delete_word_back() { engine().delete_word_back(); }
TN_EXPORT(tn_delete_word_forward) void tn_delete_word_forward() { engine().delete_word_forward(); }
TN_EXPORT(tn_enter) void tn_enter() { engine().enter(); }
TN_EXPORT(tn_insert_page_break) void tn_insert_page_break() { engine().insert_page_break(); }
TN_EXPORT(tn_undo) void tn_undo() { engine().undo(); }
TN_EXPORT(tn_redo) void tn_redo() { engine().redo(); }
TN_EXPORT(tn_change_case) void tn_change_case(std::int32_t mode) { engine().change_case(mode); }
TN_EXPORT(tn_autolink) std::int32_t tn_autolink() { return engine().autolink(); }
TN_EXPORT(tn_cell_tab) std::int32_t tn_cell_tab(std::int32_t forward) { return engine().cell_tab(forward); }
TN_EXPORT(tn_extend_tab_grid) std::int32_t tn_extend_tab_grid(float step) { return engine().extend_tab_grid(step); }
TN_EXPORT(tn_word_tab_grid) std::int32_t tn_word_tab_grid() { return engine().word_tab_grid(); }

// ---- Character formatting ----

TN_EXPORT(tn_format) void tn_format(std::int32_t code) { engine().format(code); }
TN_EXPORT(tn_font_size) void tn_font_size(float size) { engine().font_size(size); }
TN_EXPORT(tn_font_size_delta) void tn_font_size_delta(float delta) { engine().font_size_delta(delta); }
TN_EXPORT(tn_char_color) void tn_char_color(std::int32_t foreground, std::int32_t background) {
  // Both colours are handed on unchecked at this level; what special values mean is decided by the
  // engine.
  engine().char_color(foreground, background);
}
TN_EXPORT(tn_font_family) void tn_font_family(std::int32_t ptr, std::int32_t len) {
  const auto family = editor_wasm::arg_text(ptr, len);
  // The selection keeps its family when the name cannot be read.
  if (!family) return;
  engine().font_family(*family);
}
TN_EXPORT(tn_copy_format) Packed tn_copy_format() { return pack_result(engine().copy_format()); }
// Takes no argument, so the format it applies comes from the engine's own state and not from the
// text that tn_copy_format returned to the host.
TN_EXPORT(tn_apply_format) void tn_apply_format() { engine().apply_format(); }

// ---- Paragraph formatting ----

TN_EXPORT(tn_indent) void tn_indent(float delta) { engine().indent(delta); }
TN_EXPORT(tn_set_indents) void tn_set_indents(float left, float right, float first) {
  // The order is left, right, first line. The three floats look alike to the compiler, so the
  // order has to be kept by hand.
  engine().set_indents(left, right, first);
}
TN_EXPORT(tn_para_spacing) void tn_para_spacing(float line_spacing, float space_above, float space_below) {
  engine().para_spacing(line_spacing, space_above, space_below);
}
TN_EXPORT(tn_set_tab) void tn_set_tab(float position, std::int32_t align, float from) {
  engine().set_tab(position, align, from);
}
// A tab stop is identified by its position alone; its alignment is not needed to remove it.
TN_EXPORT(tn_remove_tab) void tn_remove_tab(float position) { engine().remove_tab(position); }
TN_EXPORT(tn_clear_tabs) void tn_clear_tabs() { engine().clear_tabs(); }

// ---- Format state ----

TN_EXPORT(tn_state_bold) std::int32_t tn_state_bold() { return engine().state_flag(CharFlag::bold); }
// The six character flags share state_flag and differ only in the CharFlag value, so they follow
// one rule for mixed or missing selections.
TN_EXPORT(tn_state_italic) std::int32_t tn_state_italic() { return engine().state_flag(CharFlag::italic); }
TN_EXPORT(tn_state_underline) std::int32_t tn_state_underline() { return engine().state_flag(CharFlag::underline); }
TN_EXPORT(tn_state_strike) std::int32_t tn_state_strike() { return engine().state_flag(CharFlag::strike); }
TN_EXPORT(tn_state_sub) std::int32_t tn_state_sub() { return engine().state_flag(CharFlag::sub); }
TN_EXPORT(tn_state_sup) std::int32_t tn_state_sup() { return engine().state_flag(CharFlag::sup); }
TN_EXPORT(tn_state_alignment) std::int32_t tn_state_alignment() { return engine().state_alignment(); }
TN_EXPORT(tn_state_font_family) Packed tn_state_font_family() { return pack_result(engine().state_font_family()); }
TN_EXPORT(tn_state_font_size) float tn_state_font_size() { return engine().state_font_size(); }
TN_EXPORT(tn_para_state) Packed tn_para_state() { return pack_result(engine().para_state()); }

// ---- Lists ----

TN_EXPORT(tn_text_list) std::int32_t tn_text_list(std::int32_t numbered) { return engine().text_list(numbered); }
TN_EXPORT(tn_text_list_clear) std::int32_t tn_text_list_clear() { return engine().text_list_clear(); }
TN_EXPORT(tn_text_list_fmt) std::int32_t tn_text_list_fmt(std::int32_t ptr, std::int32_t len) {
  const auto code = editor_wasm::arg_text(ptr, len);
  // 0 stands for an unreadable code, so the host cannot tell it from a 0 the engine itself
  // answers.
  if (!code) return 0;
  return engine().text_list_fmt(*code);
}
TN_EXPORT(tn_text_list_code) Packed tn_text_list_code() { return pack_result(engine().text_list_code()); }
TN_EXPORT(tn_text_list_kind) std::int32_t tn_text_list_kind() { return engine().text_list_kind(); }
TN_EXPORT(tn_change_list_level) std::int32_t tn_change_list_level(std::int32_t delta) {
  return engine().change_list_level(delta);
}
TN_EXPORT(tn_set_number_type) void tn_set_number_type(std::int32_t ptr, std::int32_t len) {
  const auto type = editor_wasm::arg_text(ptr, len);
  // There is no answer to give, so an unreadable type simply leaves the numbering as it is.
  if (type) engine().set_number_type(*type);
}
TN_EXPORT(tn_autocorrect_list) std::int32_t tn_autocorrect_list() { return engine().autocorrect_list(); }
TN_EXPORT(tn_convert_lists) std::int32_t tn_convert_lists(std::int32_t to_text) {
  return engine().convert_lists(to_text);
}
TN_EXPORT(tn_convert_lists_in)
std::int32_t tn_convert_lists_in(std::int32_t to_text, std::int32_t start, std::int32_t end) {
  // The same conversion flag as in tn_convert_lists, here followed by the start and end that bound
  // the work.
  return engine().convert_lists_in(to_text, start, end);
}

// ---- Pictures, barcodes and QR codes ----

TN_EXPORT(tn_insert_image) void tn_insert_image(std::int32_t ptr, std::int32_t len, float width, float height) {
  // The picture arrives as text and not as raw bytes, hence arg_text where tn_add_font uses
  // arg_bytes.
  const auto data = editor_wasm::arg_text(ptr, len);
  if (data) engine().insert_image(*data, width, height);
}
// This and the next picture calls name an existing picture by its text offset, so an offset kept
// by the host must be renewed after edits that move text.
TN_EXPORT(tn_image_box) Packed tn_image_box(std::int32_t offset) { return pack_result(engine().image_box(offset)); }
TN_EXPORT(tn_image_border) void tn_image_border(std::int32_t offset) { engine().image_border(offset); }
TN_EXPORT(tn_resize_image) void tn_resize_image(std::int32_t offset, float width, float height) {
  engine().resize_image(offset, width, height);
}
TN_EXPORT(tn_wrap_image) void tn_wrap_image(std::int32_t offset, std::int32_t side) {
  engine().wrap_image(offset, side);
}
TN_EXPORT(tn_insert_barcode) void tn_insert_barcode(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  if (text) engine().insert_barcode(*text);
}
TN_EXPORT(tn_barcode_ok) std::int32_t tn_barcode_ok(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // An unreadable buffer gets 0, so it counts as text that cannot become a barcode.
  return text ? engine().barcode_ok(*text) : 0;
}
TN_EXPORT(tn_barcode_preview) Packed tn_barcode_preview(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // An unreadable buffer still goes through pack_result, as an empty string, so the host receives
  // an answer of the usual form to unpack.
  return pack_result(text ? engine().barcode_preview(*text) : std::string());
}
TN_EXPORT(tn_insert_qr) void tn_insert_qr(std::int32_t ptr, std::int32_t len, float side) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // One side length is enough because a QR code is square, whereas tn_insert_image takes a width
  // and a height.
  if (text) engine().insert_qr(*text, side);
}
TN_EXPORT(tn_qr_ok) std::int32_t tn_qr_ok(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // Follows the barcode check: unreadable text is answered with 0 and the engine is not asked.
  return text ? engine().qr_ok(*text) : 0;
}
TN_EXPORT(tn_qr_preview) Packed tn_qr_preview(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // As with the barcode preview, an empty string is packed when there is no text to draw.
  return pack_result(text ? engine().qr_preview(*text) : std::string());
}

// ---- Search and replace ----

TN_EXPORT(tn_search_set) std::int32_t tn_search_set(std::int32_t ptr, std::int32_t len, std::int32_t match_case) {
  const auto query = editor_wasm::arg_text(ptr, len);
  // The engine is not called for an unreadable query, so an earlier search stays in force although
  // the answer is 0.
  return query ? engine().search_set(*query, match_case) : 0;
}
// The stepping, counting and rectangle calls take no query; they work on the search the engine
// holds, so tn_search_set has to come first.
TN_EXPORT(tn_search_next) std::int32_t tn_search_next() { return engine().search_next(); }
TN_EXPORT(tn_search_prev) std::int32_t tn_search_prev() { return engine().search_prev(); }
TN_EXPORT(tn_search_current) std::int32_t tn_search_current() { return engine().search_current(); }
TN_EXPORT(tn_search_count) std::int32_t tn_search_count() { return engine().search_count(); }
TN_EXPORT(tn_search_rects) Packed tn_search_rects() { return pack_result(engine().search_rects()); }
TN_EXPORT(tn_search_refresh) void tn_search_refresh() { engine().search_refresh(); }
TN_EXPORT(tn_search_clear) void tn_search_clear() { engine().search_clear(); }
TN_EXPORT(tn_replace_current) std::int32_t tn_replace_current(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // Only the replacement is passed in; which match it replaces follows from the engine's current
  // search.
  return text ? engine().replace_current(*text) : 0;
}
TN_EXPORT(tn_replace_all) std::int32_t tn_replace_all(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // With an unreadable replacement nothing is replaced and the answer is 0. An empty string is not
  // put in its place, since that would delete the matches.
  return text ? engine().replace_all(*text) : 0;
}

// ---- Clipboard ----

TN_EXPORT(tn_copy) Packed tn_copy() { return pack_result(engine().copy()); }
TN_EXPORT(tn_paste) void tn_paste(std::int32_t mode, std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // The mode is passed on as it is, and an unreadable text leaves the document and selection
  // alone.
  if (text) engine().paste(mode, *text);
}
TN_EXPORT(tn_paste_fragment) void tn_paste_fragment(std::int32_t mode, std::int32_t ptr, std::int32_t len) {
  // A fragment is read as raw bytes and not as text, unlike in tn_paste, so it is handed over
  // without being decoded here.
  const auto bytes = editor_wasm::arg_bytes(ptr, len);
  if (bytes) engine().paste_fragment(mode, *bytes);
}
TN_EXPORT(tn_selected_html) Packed tn_selected_html() { return pack_result(engine().selected_html()); }
TN_EXPORT(tn_selected_rtf) Packed tn_selected_rtf() { return pack_result(engine().selected_rtf()); }
TN_EXPORT(tn_selected_text) Packed tn_selected_text() { return pack_result(engine().selected_text()); }
// ---- Structure: styles, lists, tables, regions and links ----

TN_EXPORT(tn_text_list_indent) std::int32_t tn_text_list_indent(std::int32_t delta) {
  return engine().text_list_indent(delta);
}
TN_EXPORT(tn_list_link_rects) Packed tn_list_link_rects() { return pack_result(engine().list_link_rects()); }
TN_EXPORT(tn_sel_rects) Packed tn_sel_rects() { return pack_result(engine().sel_rects()); }

// Named styles
TN_EXPORT(tn_style_names) Packed tn_style_names() { return pack_result(engine().style_names()); }
TN_EXPORT(tn_style_attrs) Packed tn_style_attrs(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // The same empty object that the engine gives without a document, so the host can parse the
  // answer as JSON in either case.
  if (!text) return pack_result(std::string_view("{}"));
  return pack_result(engine().style_attrs(*text));
}
TN_EXPORT(tn_current_style) Packed tn_current_style() { return pack_result(engine().current_style()); }
TN_EXPORT(tn_apply_style) void tn_apply_style(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // Must return and not pass on an empty name: the engine takes an empty name as no style and
  // would change the paragraph.
  if (!text) return;
  engine().apply_style(*text);
}
TN_EXPORT(tn_add_style) void tn_add_style(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // Stops before the spec is parsed, so an unreadable one cannot add a style without a name.
  if (!text) return;
  engine().add_style(*text);
}
TN_EXPORT(tn_delete_style) void tn_delete_style(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  if (!text) return;
  engine().delete_style(*text);
}

// Paragraph lists
TN_EXPORT(tn_toggle_bullet) void tn_toggle_bullet() { engine().toggle_bullet(); }
TN_EXPORT(tn_toggle_numbered) void tn_toggle_numbered() { engine().toggle_numbered(); }

// Tables
TN_EXPORT(tn_insert_table) void tn_insert_table(std::int32_t rows, std::int32_t columns) {
  // Counts go through as given; the engine raises those below 1 to 1.
  engine().insert_table(rows, columns);
}
TN_EXPORT(tn_insert_row) void tn_insert_row(std::int32_t above) { engine().insert_row(above); }
TN_EXPORT(tn_insert_column) void tn_insert_column(std::int32_t left) { engine().insert_column(left); }
TN_EXPORT(tn_delete_row) void tn_delete_row() { engine().delete_row(); }
TN_EXPORT(tn_delete_column) void tn_delete_column() { engine().delete_column(); }
TN_EXPORT(tn_delete_table) void tn_delete_table() { engine().delete_table(); }
// Answers 1 when cells were merged and 0 when the editor refused or no document is open;
// tn_split_cell answers in the same way.
TN_EXPORT(tn_merge_cells) std::int32_t tn_merge_cells() { return engine().merge_cells(); }
TN_EXPORT(tn_split_cell) std::int32_t tn_split_cell() { return engine().split_cell(); }
TN_EXPORT(tn_select_table_part) std::int32_t tn_select_table_part(std::int32_t part) {
  return engine().select_table_part(part);
}
TN_EXPORT(tn_select_row_at) std::int32_t tn_select_row_at(std::int32_t table_start, std::int32_t row) {
  // The table is named by its start offset, the value that tn_all_table_guides reports as
  // tableStart, so the caret need not be in that table.
  return engine().select_row_at(table_start, row);
}
TN_EXPORT(tn_select_column_at) std::int32_t tn_select_column_at(std::int32_t table_start, std::int32_t column) {
  return engine().select_column_at(table_start, column);
}
TN_EXPORT(tn_set_table_border) void tn_set_table_border(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  if (!text) return;
  engine().set_table_border(*text);
}
TN_EXPORT(tn_set_table_border_style) void tn_set_table_border_style(std::int32_t colour, float width) {
  // A negative colour keeps the cells' colours, and a width that is not finite or not above 0
  // keeps the widths. With colour -1 and width 0 nothing happens.
  engine().set_table_border_style(colour, width);
}
// A value outside the open range from 0 to 100 removes the preferred width, so 100 is the same as
// none.
TN_EXPORT(tn_set_table_width) void tn_set_table_width(float percent) { engine().set_table_width(percent); }
TN_EXPORT(tn_set_cell_background) void tn_set_cell_background(std::int32_t colour) { engine().set_cell_background(colour); }
TN_EXPORT(tn_set_col_spans) void tn_set_col_spans(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // An unreadable spec ends here; passing an empty one would still send a list of widths to the
  // editor.
  if (!text) return;
  engine().set_col_spans(*text);
}
// Negative answers are codes and not widths, so the host has to test for -2 and -1 before using
// the number as a percentage.
TN_EXPORT(tn_table_state) float tn_table_state() { return engine().table_state(); }
TN_EXPORT(tn_table_guides) Packed tn_table_guides() { return pack_result(engine().table_guides()); }
// Covers the tables of all pages, where tn_table_guides covers only the one the caret is in, and
// its entries carry extra members.
TN_EXPORT(tn_all_table_guides) Packed tn_all_table_guides() { return pack_result(engine().all_table_guides()); }

// Header and footer regions, page numbers
TN_EXPORT(tn_region) std::int32_t tn_region() { return engine().region(); }
TN_EXPORT(tn_enter_region) std::int32_t tn_enter_region(std::int32_t region, std::int32_t offset) {
  // The answer is the region active afterwards. A negative offset means that no caret place is
  // given.
  return engine().enter_region(region, offset);
}
// Leaving is entering region 0, which the engine sends to exit_region, so the answer follows the
// same rule and is the region then active.
TN_EXPORT(tn_exit_region) std::int32_t tn_exit_region(std::int32_t offset) { return engine().enter_region(0, offset); }
TN_EXPORT(tn_toggle_page_number) std::int32_t tn_toggle_page_number() { return engine().toggle_page_number(); }
// Answers in the spec form that tn_set_page_number reads, so the host can change one setting and
// send the text back. An empty answer means no page numbers or no document.
TN_EXPORT(tn_page_number_state) Packed tn_page_number_state() { return pack_result(engine().page_number_state()); }
TN_EXPORT(tn_set_page_number) void tn_set_page_number(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // Keeps the present settings; going on with an empty text would overwrite them with whatever a
  // spec parsed from nothing holds.
  if (!text) return;
  engine().set_page_number(*text);
}

// Links
TN_EXPORT(tn_apply_hyperlink) void tn_apply_hyperlink(std::int32_t ptr, std::int32_t len) {
  const auto text = editor_wasm::arg_text(ptr, len);
  // An unreadable address must not become an empty one, because the engine passes an empty address
  // on to the editor like any other.
  if (!text) return;
  engine().apply_hyperlink(*text);
}
