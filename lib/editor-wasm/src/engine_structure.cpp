// The structure calls of the engine: named styles, the remaining list
// commands, tables, header and footer regions with page numbers, links and
// the selection's rectangles. Each runs the editor's operation on the open
// document and lays it out again when it may have changed it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "editor_wasm/engine.h"
#include "editor_wasm/json_out.h"

namespace editor_wasm {

namespace {

using editor_core::Editor;
using editor_core::Offset;

constexpr std::string_view kEmptyList = "[]";

// Rectangles as [{"page","x","y","w","h"}, ...] with 3 decimals; "[]" when
// the text would grow past `limit`.
std::string rects_json(std::span<const layout::HighlightRect> rects, std::size_t limit) {
  JsonOut json;
  json.begin_array();
  for (const auto& r : rects) {
    json.begin_object();
    json.key("page").integer(static_cast<std::int64_t>(
        std::min<std::size_t>(r.page, std::numeric_limits<std::int64_t>::max())));
    json.key("x").number(r.x, 3);
    json.key("y").number(r.top, 3);
    json.key("w").number(r.width, 3);
    json.key("h").number(r.height, 3);
    json.end_object();
    if (json.text().size() > limit) return std::string(kEmptyList);
  }
  json.end_array();
  if (json.text().size() > limit) return std::string(kEmptyList);
  return json.take();
}

}  // namespace

// ---- Lists ----------------------------------------------------------------------

std::int32_t Engine::text_list_indent(std::int32_t delta) {
  std::int32_t answer = 0;
  edit([&](EngineState& s) {
    answer = s.editor.text_list_indent(delta) ? 1 : 0;
    return answer != 0;
  });
  return answer;
}

std::string Engine::list_link_rects() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return std::string(kEmptyList);
  const EngineState& state = **doc;
  std::vector<layout::HighlightRect> rects;
  for (const auto& [from, to] : state.editor.linked_list_markers()) {
    auto piece = state.caret_index.selection_rects(from, to);
    rects.insert(rects.end(), piece.begin(), piece.end());
  }
  return rects_json(rects, json_limit_);
}

// ---- Links and selection rectangles ------------------------------------------------

std::string Engine::sel_rects() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return std::string(kEmptyList);
  const EngineState& state = **doc;
  const Editor& editor = state.editor;
  const auto ranges = editor.selection_ranges();
  // A whole-cell selection of empty cells has only empty ranges and still
  // paints its cells.
  const bool any = editor.whole_cells ||
                   std::any_of(ranges.begin(), ranges.end(), [](const auto& r) { return r.first != r.second; });
  if (!any) return std::string(kEmptyList);
  return rects_json(state.caret_index.selection_rects_cells(ranges, editor.whole_cells), json_limit_);
}

}  // namespace editor_wasm
