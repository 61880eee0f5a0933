// Find and replace: the search state lives in the editor; these calls run
// it, select its matches, paint them and replace them.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "editor_wasm/engine.h"
#include "editor_wasm/json_out.h"

namespace editor_wasm {

namespace {

// Runs searches on the open document's editor and reports matches as counts, a current index and
// rectangles. The editor keeps the matches and the current one between calls, so search_set comes
// first and the other calls work on what it left there. Searching and stepping borrow the document
// directly and never lay it out; the two replace calls go through edit, whose callback answers
// whether a new layout is needed. Sizes are capped at the largest 32-bit signed value, so no count
// turns negative.
std::int32_t count_answer(std::size_t n) {
  return static_cast<std::int32_t>(std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
}

// -1 means no current match and cannot be confused with an index, since count_answer never goes
// below 0.
std::int32_t current_answer(const editor_core::Editor& editor) {
  return editor.search_current ? count_answer(*editor.search_current) : -1;
}

}  // namespace

std::int32_t Engine::search_set(std::string_view query, std::int32_t match_case) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return 0;
  return count_answer((*doc)->editor.search(query, match_case != 0));
}

std::int32_t Engine::search_next() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return -1;
  (*doc)->editor.find_next();
  return current_answer((*doc)->editor);
}

std::int32_t Engine::search_prev() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return -1;
  (*doc)->editor.find_prev();
  return current_answer((*doc)->editor);
}

std::int32_t Engine::search_current() {
  auto doc = document_.borrow();
  return doc->has_value() ? current_answer((*doc)->editor) : -1;
}

std::int32_t Engine::search_count() {
  auto doc = document_.borrow();
  return doc->has_value() ? count_answer((*doc)->editor.search_matches.size()) : 0;
}

std::string Engine::search_rects() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return "[]";
  const EngineState& state = **doc;
  RectsJson json(json_limit_);
  for (const auto& [from, to] : state.editor.search_matches) {
    // Once the output refuses more rectangles, the remaining matches are not even measured.
    if (!json.add(state.caret_index.selection_rects(from, to))) break;
  }
  return json.take();
}

void Engine::search_refresh() {
  auto doc = document_.borrow();
  if (doc->has_value()) (*doc)->editor.refresh_search();
}

void Engine::search_clear() {
  auto doc = document_.borrow();
  if (doc->has_value()) (*doc)->editor.clear_search();
}

std::int32_t Engine::replace_current(std::string_view replacement) {
  const std::u32string text = base::decode_utf8(replacement);
  // Stays 0 if edit never runs the callback.
  std::int32_t answer = 0;
  edit([&](EngineState& s) {
    answer = s.editor.replace_current(text) ? 1 : 0;
    // Selecting the next match changes nothing to lay out.
    return answer != 0;
  });
  return answer;
}

std::int32_t Engine::replace_all(std::string_view replacement) {
  const std::u32string text = base::decode_utf8(replacement);
  std::size_t replaced = 0;
  edit([&](EngineState& s) {
    replaced = s.editor.replace_all(text);
    // With nothing replaced the text is the same, so the layout is kept.
    return replaced != 0;
  });
  return count_answer(replaced);
}

}  // namespace editor_wasm
