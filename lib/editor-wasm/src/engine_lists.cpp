// The list commands of the engine: each runs one editor operation on the
// open document and lays it out again when the document changed.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "base/utf8.h"
#include "editor_wasm/engine.h"

namespace editor_wasm {

namespace {

std::int32_t count_answer(std::size_t n) {
  return static_cast<std::int32_t>(std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
}

editor_core::Offset offset_arg(std::int32_t value) { return static_cast<editor_core::Offset>(std::max(value, 0)); }

}  // namespace

// Runs `op` on the editor; a non-zero answer means the document may have
// changed and is laid out again. 0 without a document or a font set.
template <class Op>
std::int32_t Engine::list_edit(Op&& op) {
  auto fonts = fonts_.borrow();
  auto doc = document_.borrow();
  if (!fonts->has_value() || !doc->has_value()) return 0;
  const std::int32_t answer = op((*doc)->editor);
  if (answer != 0) relayout(**doc, **fonts);
  return answer;
}

std::int32_t Engine::text_list(std::int32_t numbered) {
  return list_edit([&](editor_core::Editor& ed) { return count_answer(ed.insert_text_list(numbered != 0)); });
}

std::int32_t Engine::text_list_clear() {
  return list_edit([](editor_core::Editor& ed) { return count_answer(ed.clear_text_list()); });
}

std::int32_t Engine::text_list_fmt(std::string_view code) {
  const auto format = editor_core::text_list::ListFormat::from_code(base::decode_utf8(code));
  if (!format) return 0;
  return list_edit([&](editor_core::Editor& ed) { return count_answer(ed.insert_text_list_fmt(*format)); });
}

std::string Engine::text_list_code() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  const auto format = (*doc)->editor.current_text_list_format();
  return format ? base::encode_utf8(format->code()) : std::string();
}

std::int32_t Engine::text_list_kind() {
  auto doc = document_.borrow();
  return doc->has_value() ? (*doc)->editor.text_list_marker_kind() : 0;
}

std::int32_t Engine::change_list_level(std::int32_t delta) {
  return list_edit([&](editor_core::Editor& ed) { return ed.change_list_level(delta) ? 1 : 0; });
}

void Engine::set_number_type(std::string_view type) {
  list_edit([&](editor_core::Editor& ed) {
    ed.set_list_number_type(type);
    return 1;
  });
}

std::int32_t Engine::autocorrect_list() {
  return list_edit([](editor_core::Editor& ed) { return ed.autocorrect_list_at_caret() ? 1 : 0; });
}

std::int32_t Engine::convert_lists(std::int32_t to_text) {
  return list_edit([&](editor_core::Editor& ed) { return count_answer(ed.convert_all_lists(to_text != 0)); });
}

std::int32_t Engine::convert_lists_in(std::int32_t to_text, std::int32_t start, std::int32_t end) {
  return list_edit([&](editor_core::Editor& ed) {
    return count_answer(ed.convert_lists_in(to_text != 0, std::pair{offset_arg(start), offset_arg(end)}));
  });
}

}  // namespace editor_wasm
