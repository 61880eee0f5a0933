// The caret, selection, editing, formatting and format-state calls of the
// engine: what the page's clicks, keys and ribbon buttons do to the document.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "editor_core/char_queries.h"
#include "editor_core/iteration.h"
#include "editor_core/table_selection.h"
#include "editor_wasm/engine.h"
#include "editor_wasm/json_out.h"

namespace editor_wasm {

namespace {

using editor_core::Editor;
using editor_core::Offset;

// Both bounds are sizes a caller can reach: font_size turns 2 into 4 and 200 into 96.
constexpr float kMinFontSize = 4.0f;
constexpr float kMaxFontSize = 96.0f;
// How near a stop must lie to the place a new one goes (or an old one left)
// to give way, and to the place of a removal.
constexpr float kTabReplaceDistance = 4.0f;
constexpr float kTabRemoveDistance = 7.0f;

// Every offset from the page, by one rule: a negative one is the text's
// start, one past the text its end.
Offset offset_arg(const Editor& editor, std::int32_t value) {
  // The sign is tested before the cast, so -1 becomes 0 whatever the conversion would make of it.
  // In a text of 10 characters 25 becomes 10, which is itself a valid offset: the place after the
  // last character.
  if (value < 0) return 0;
  return std::min<Offset>(static_cast<Offset>(value), editor.doc.text.size());
}

// Capping keeps a very large offset from turning negative, which would read as the -1 that
// hit_test and image_at give for no answer.
std::int32_t offset_answer(Offset offset) {
  return static_cast<std::int32_t>(std::min<Offset>(offset, std::numeric_limits<std::int32_t>::max()));
}

// A bare caret shows up as a range whose ends are equal, so the list being non-empty is not
// enough.
bool has_selection(const Editor& editor) {
  for (const auto& [from, to] : editor.selection_ranges()) {
    if (from != to) return true;
  }
  return false;
}

// The character formatting procedure shared by every character button:
// wholly selected list markers take the change (with their whole list),
// else every selected range, else the style the next typed text gets. Only
// a change to the document takes an undo step and makes it dirty.
void char_format(Editor& editor, editor_core::FnRef<void(udf_model::CharStyle&)> change) {
  auto ranges = editor.linked_list_markers();
  if (ranges.empty() && has_selection(editor)) ranges = editor.selection_ranges();
  if (ranges.empty()) {
    udf_model::CharStyle style = editor.effective_caret_style();
    change(style);
    // With nothing selected only the pending typing style changes. This path returns before the
    // snapshot, so it can't be undone as a step of its own.
    editor.typing_style = std::move(style);
    return;
  }
  // Taken once and before the first change, so that one undo restores all the ranges together.
  editor.snapshot();
  for (const auto& [from, to] : ranges) {
    // Carets can stand among the ranges; they hold no text to format.
    if (from < to) editor.apply_char_style_range(from, to, change);
  }
  editor.dirty = true;
  editor.typing_run = false;
}

// The region's paragraphs the selection touches: those a non-empty range
// overlaps, and the one holding each empty range.
std::vector<editor_core::ParaSpan> touched_paragraphs(const Editor& editor) {
  // Works in two passes: the non-empty ranges pick paragraphs by overlap from the whole region,
  // then each empty range adds its owner. For a plain caret the first pass is skipped and just the
  // owner is looked up.
  const auto ranges = editor.selection_ranges();
  std::vector<std::pair<Offset, Offset>> spans_of;
  std::vector<editor_core::ParaSpan> out;
  for (const auto& range : ranges) {
    if (range.first < range.second) spans_of.push_back(range);
  }
  if (!spans_of.empty()) {
    out = editor.region_spans();
    editor_core::retain_overlapping(out, spans_of);
  }
  for (const auto& [from, to] : ranges) {
    if (from != to) continue;
    const auto owner = editor.region_owner(from);
    // An empty range outside the region's paragraphs adds nothing, so the result can be empty.
    if (!owner) continue;
    // A paragraph must come out once even when two carets stand in it or a range already covers
    // it. Otherwise a relative change would run twice: an indent of 10 would move it by 20. All
    // six fields are compared, because the paragraph number alone doesn't tell one cell's
    // paragraph from another's.
    const bool seen = std::any_of(out.begin(), out.end(), [&](const editor_core::ParaSpan& s) {
      return s.element == owner->element && s.kind == owner->kind && s.row == owner->row && s.cell == owner->cell &&
             s.para == owner->para && s.header == owner->header;
    });
    if (!seen) out.push_back(*owner);
  }
  return out;
}

// The paragraph formatting procedure: one undo step over the touched
// paragraphs of the active region.
void para_format(Editor& editor, editor_core::FnRef<void(udf_model::Paragraph&)> change) {
  // The targets are found once, before any change. The callbacks in use alter alignment, indents,
  // spacing and tab stops but no text, so the spans still fit while the loop goes through them.
  const auto targets = touched_paragraphs(editor);
  editor.snapshot();
  for (const auto& span : targets) editor.change_paragraph(span, [&](udf_model::Paragraph& p) { change(p); });
  editor.dirty = true;
  editor.typing_run = false;
}

// The distance is inclusive and counts to both sides, and every stop within it goes, not just the
// nearest. With distance 4 around 100, stops at 96 and 104 go and one at 105 stays.
void remove_stops_near(std::vector<udf_model::TabStop>& stops, float position, float distance) {
  std::erase_if(stops, [&](const udf_model::TabStop& t) { return std::fabs(t.position - position) <= distance; });
}

}  // namespace

// The common path for changes to the document. It needs both fonts and a document; without either,
// fn doesn't run and the change is dropped. The result of fn says whether the layout must be
// renewed, while the result of edit says only that fn ran. Both borrows are held during the call,
// so fn should work on the state it is given.
bool Engine::edit(editor_core::FnRef<bool(EngineState&)> fn) {
  auto fonts = fonts_.borrow();
  auto doc = document_.borrow();
  if (!fonts->has_value() || !doc->has_value()) return false;
  if (fn(**doc)) {
    // While deferred, any number of edits only set the flag and together cost one relayout. Until
    // then the layout is still that of the text before them.
    if (relayout_deferred_) {
      relayout_pending_ = true;
    } else {
      relayout(**doc, **fonts);
    }
  }
  return true;
}

// Switching deferral off at once does the relayout that is owed, if there is one. Switching it on
// leaves a pending one pending.
void Engine::set_relayout_deferred(bool deferred) {
  relayout_deferred_ = deferred;
  if (!deferred) relayout_now();
}

void Engine::relayout_now() {
  auto fonts = fonts_.borrow();
  auto doc = document_.borrow();
  // If fonts or document are missing the flag stays set, so a later call can still do the work.
  if (!relayout_pending_ || !fonts->has_value() || !doc->has_value()) return;
  relayout_pending_ = false;
  relayout(**doc, **fonts);
}

// ---- Caret and hit testing -------------------------------------------------

std::int32_t Engine::caret_valid() {
  auto doc = document_.borrow();
  // Valid means that the caret index has a place for the caret's offset, not merely that a
  // document is open.
  return doc->has_value() && (*doc)->caret_index.caret((*doc)->editor.caret) ? 1 : 0;
}

std::int32_t Engine::caret_page() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return -1;
  const auto place = (*doc)->caret_index.caret((*doc)->editor.caret);
  if (!place) return -1;
  return static_cast<std::int32_t>(std::min<std::size_t>(place->page, std::numeric_limits<std::int32_t>::max()));
}

// A missing place answers 0, which is also a possible coordinate, so a caller tells the two apart
// with caret_valid.
float Engine::caret_value(CaretValue which) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return 0.0f;
  const auto place = (*doc)->caret_index.caret((*doc)->editor.caret);
  if (!place) return 0.0f;
  switch (which) {
    case CaretValue::x: return place->x;
    case CaretValue::top: return place->top;
    case CaretValue::height: return place->height;
  }
  return 0.0f;
}

std::int32_t Engine::caret_off() {
  auto doc = document_.borrow();
  return doc->has_value() ? offset_answer((*doc)->editor.caret) : 0;
}

std::int32_t Engine::sel_start() {
  auto doc = document_.borrow();
  return doc->has_value() ? offset_answer((*doc)->editor.selection_bounds().first) : 0;
}

std::int32_t Engine::has_multi_selection() {
  auto doc = document_.borrow();
  return doc->has_value() && !(*doc)->editor.extra_ranges.empty() ? 1 : 0;
}

std::int32_t Engine::hit_test(std::int32_t page, float x, float y) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return 0;
  // Coordinates that are infinite or not a number answer -1, whereas no document answers 0, a real
  // offset.
  if (!std::isfinite(x) || !std::isfinite(y)) return -1;
  // A negative page is no page: the index answers 0 for it.
  const std::size_t index = page < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(page);
  return offset_answer((*doc)->caret_index.hit_test(index, x, y));
}

std::int32_t Engine::image_at(float x, float y, std::int32_t page) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return -1;
  const auto& pages = (*doc)->layout.pages;
  // Unlike in hit_test, a negative page here means the first page; a page past the end finds
  // nothing.
  const std::size_t index = page < 0 ? 0 : static_cast<std::size_t>(page);
  if (index >= pages.size()) return -1;
  for (const auto& box : pages[index].images) {
    // The answer is a text offset, so an image without one can't be reported and must not hide
    // another under the same point.
    if (box.offset == layout::kNoOffset) continue;
    // The edges belong to the image. Where images overlap, the first in the page's list wins.
    if (x >= box.x && x <= box.x + box.w && y >= box.y && y <= box.y + box.h) return offset_answer(box.offset);
  }
  return -1;
}

std::string Engine::url_at(std::int32_t offset) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  const Editor& editor = (*doc)->editor;
  return editor.url_at(offset_arg(editor, offset));
}

// ---- Caret and selection -----------------------------------------------------

void Engine::set_caret(std::int32_t offset) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return;
  Editor& editor = (*doc)->editor;
  editor.set_caret(offset_arg(editor, offset));
}

void Engine::set_selection(std::int32_t anchor, std::int32_t head) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return;
  Editor& editor = (*doc)->editor;
  editor.set_selection(offset_arg(editor, anchor), offset_arg(editor, head));
}

void Engine::extend_to(std::int32_t offset) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return;
  Editor& editor = (*doc)->editor;
  editor.extend_to(offset_arg(editor, offset));
}

std::int32_t Engine::click_caret(std::int32_t offset) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return 0;
  Editor& editor = (*doc)->editor;
  return editor.click_caret(offset_arg(editor, offset)) ? 1 : 0;
}

void Engine::select_all() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return;
  Editor& editor = (*doc)->editor;
  // The head is the size of the text, the offset after the last character, so that character is
  // included.
  editor.set_selection(0, editor.doc.text.size());
}

void Engine::select_word(std::int32_t page, float x, float y, std::int32_t line) {
  auto doc = document_.borrow();
  if (!doc->has_value() || page < 0 || !std::isfinite(x) || !std::isfinite(y)) return;
  EngineState& state = **doc;
  // A page that is not there holds no word (the index would answer 0).
  if (static_cast<std::size_t>(page) >= state.layout.pages.size()) return;
  // The cast is sound only because a negative page has already returned above.
  const Offset at = state.caret_index.hit_test(static_cast<std::size_t>(page), x, y);
  if (line != 0) {
    state.editor.select_line_at(at);
  } else {
    state.editor.select_word_at(at);
  }
}

// The codes come in pairs: 0 and 1 left and right, 2 and 3 up and down, 4 and 5 line start and
// end, 6 and 7 document start and end, 8 and 9 word left and right; others do nothing. Moves don't
// go through edit, so they need no fonts and cause no relayout.
void Engine::move(std::int32_t direction, std::int32_t select) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return;
  EngineState& state = **doc;
  Editor& editor = state.editor;
  // Only 1 extends the selection; any other value, even another non-zero one, moves the caret
  // alone.
  const bool extend = select == 1;
  const auto place_at = [&](Offset offset) {
    if (extend) {
      editor.extend_to(offset);
    } else {
      editor.set_caret(offset);
    }
  };
  switch (direction) {
    case 0: editor.move_left(extend); return;
    case 1: editor.move_right(extend); return;
    case 2:
    case 3: {
      const auto place = state.caret_index.caret(editor.caret);
      if (!place) return;
      // The column aimed for is the caret's present x, taken afresh at each step and not
      // remembered from earlier ones. This is why the caret must have a place in the layout first.
      const Offset to = state.caret_index.vertical_move(editor.caret, direction == 3, place->x);
      // The first line going up, the last going down: nowhere to go.
      if (to == editor.caret) return;
      place_at(to);
      return;
    }
    case 4:
    case 5: {
      // Line ends are those of laid-out lines, so a caret without a place stays where it is.
      if (!state.caret_index.caret(editor.caret)) return;
      place_at(direction == 4 ? state.caret_index.line_start(editor.caret) : state.caret_index.line_end(editor.caret));
      return;
    }
    case 6: editor.move_doc_start(extend); return;
    case 7: editor.move_doc_end(extend); return;
    case 8: editor.move_word_left(extend); return;
    case 9: editor.move_word_right(extend); return;
    default: return;
  }
}

// ---- Editing -----------------------------------------------------------------

void Engine::insert(std::string_view text) {
  // Returning before edit means that empty text neither reaches the editor nor costs a relayout.
  if (text.empty()) return;
  const std::u32string chars = base::decode_utf8(text);
  edit([&](EngineState& s) {
    s.editor.insert(chars);
    return true;
  });
}

void Engine::backspace() {
  edit([](EngineState& s) {
    s.editor.backspace();
    return true;
  });
}

void Engine::delete_forward() {
  edit([](EngineState& s) {
    s.editor.delete_forward();
    return true;
  });
}

void Engine::delete_word_back() {
  edit([](EngineState& s) {
    s.editor.delete_word_back();
    return true;
  });
}

void Engine::delete_word_forward() {
  edit([](EngineState& s) {
    s.editor.delete_word_forward();
    return true;
  });
}

void Engine::enter() {
  edit([](EngineState& s) {
    // The list continuation joins the Enter's undo entry.
    s.editor.press_enter();
    s.editor.continue_text_list();
    return true;
  });
}

void Engine::insert_page_break() {
  edit([](EngineState& s) {
    s.editor.insert_page_break();
    return true;
  });
}

namespace {

// An undo or redo inside an open undo group would leave the group's
// snapshot taken, so the changes after it would record into an entry the
// undo has already used and could never be undone: they end the group.
void end_open_groups(Editor& editor) {
  while (editor.group_depth() > 0) editor.close_group();
}

}  // namespace

void Engine::undo() {
  edit([](EngineState& s) {
    end_open_groups(s.editor);
    s.editor.undo();
    return true;
  });
}

void Engine::redo() {
  edit([](EngineState& s) {
    end_open_groups(s.editor);
    s.editor.redo();
    return true;
  });
}

void Engine::change_case(std::int32_t mode) {
  // The range is checked on the full number before it is narrowed: 257 cut to a byte would be mode
  // 1, but here it falls back to 0 like any other unknown mode.
  const auto code = static_cast<std::uint8_t>(mode >= 0 && mode <= 4 ? mode : 0);
  edit([&](EngineState& s) {
    s.editor.change_case(code);
    return true;
  });
}

// The answer starts at 0 and stays so when edit can't run, so 0 covers both no link made and no
// document or fonts. The relayout is asked for in either case.
std::int32_t Engine::autolink() {
  std::int32_t answer = 0;
  edit([&](EngineState& s) {
    answer = s.editor.autolink_at_caret() ? 1 : 0;
    return true;
  });
  return answer;
}

// The editor's answer is passed on unchanged; 2 is the one that stands for a change needing a
// relayout. Without fonts or a document the answer is 0.
std::int32_t Engine::cell_tab(std::int32_t forward) {
  std::int32_t answer = 0;
  edit([&](EngineState& s) {
    answer = editor_core::tables::cell_tab(s.editor, forward != 0);
    // Moving between cells changes nothing to lay out.
    return answer == 2;
  });
  return answer;
}

std::int32_t Engine::extend_tab_grid(float step) {
  std::int32_t answer = 0;
  edit([&](EngineState& s) {
    answer = s.editor.extend_tab_grid(step) ? 1 : 0;
    return true;
  });
  return answer;
}

std::int32_t Engine::word_tab_grid() {
  std::int32_t answer = 0;
  edit([&](EngineState& s) {
    answer = s.editor.apply_word_tab_grid() ? 1 : 0;
    return true;
  });
  return answer;
}

// ---- Character formatting ------------------------------------------------------

void Engine::format(std::int32_t code) {
  // Codes 10 to 13 are the alignments 0 to 3, so 12 sets alignment 2. They go to whole paragraphs,
  // and codes 0 to 6 to characters; 7 to 9 and the rest are ignored.
  if (code >= 10 && code <= 13) {
    const auto alignment = static_cast<std::uint8_t>(code - 10);
    edit([&](EngineState& s) {
      para_format(s.editor, [&](udf_model::Paragraph& p) { p.alignment = alignment; });
      return true;
    });
    return;
  }
  if (code < 0 || code > 6) return;
  edit([&](EngineState& s) {
    Editor& editor = s.editor;
    switch (code) {
      case 0: {
        // Decided once from the whole selection, before anything changes. A partly bold selection
        // therefore becomes wholly bold, and the next press clears it. Italic and underline work
        // the same way.
        const bool on = !editor.selection_all_bold();
        char_format(editor, [&](udf_model::CharStyle& c) { c.bold = on; });
        break;
      }
      case 1: {
        const bool on = !editor.selection_all_italic();
        char_format(editor, [&](udf_model::CharStyle& c) { c.italic = on; });
        break;
      }
      case 2: {
        const bool on = !editor.selection_all_underline();
        char_format(editor, [&](udf_model::CharStyle& c) { c.underline = on; });
        break;
      }
      case 3: char_format(editor, [](udf_model::CharStyle& c) { c.strikethrough = !c.strikethrough; }); break;
      case 4:
        // A character can't be both raised and lowered: turning one on clears the other. Turning
        // one off leaves the other alone, so the result can be neither.
        char_format(editor, [](udf_model::CharStyle& c) {
          c.subscript = !c.subscript;
          if (c.subscript) c.superscript = false;
        });
        break;
      case 5:
        char_format(editor, [](udf_model::CharStyle& c) {
          c.superscript = !c.superscript;
          if (c.superscript) c.subscript = false;
        });
        break;
      // The check above lets only code 6 reach this branch. It replaces the whole style, so
      // family, size and colours are reset along with bold and the like.
      default: char_format(editor, [](udf_model::CharStyle& c) { c = udf_model::CharStyle::default_style(); });
    }
    return true;
  });
}

void Engine::font_size(float size) {
  // Comparisons with a value that is not a number are false, so std::clamp would pass it through
  // into the document. Infinities need no test, as the clamp turns them into a bound.
  if (std::isnan(size)) return;
  const float clamped = std::clamp(size, kMinFontSize, kMaxFontSize);
  edit([&](EngineState& s) {
    char_format(s.editor, [&](udf_model::CharStyle& c) { c.size = clamped; });
    return true;
  });
}

// The change is relative to each style handed to the callback, and the sum is kept within the same
// bounds as font_size: 95 with a delta of 3 gives 96.
void Engine::font_size_delta(float delta) {
  if (std::isnan(delta)) return;
  edit([&](EngineState& s) {
    char_format(s.editor, [&](udf_model::CharStyle& c) {
      // A run size that is not a number gets a number: the clamp's bound.
      const float sum = c.size + delta;
      // The direction of the change picks the bound: a size that is not a number becomes 96 with a
      // delta of 1 and 4 with a delta of -1. Adding opposite infinities ends here too.
      c.size = std::isnan(sum) ? (delta > 0 ? kMaxFontSize : kMinFontSize) : std::clamp(sum, kMinFontSize, kMaxFontSize);
    });
    return true;
  });
}

// A negative number leaves that colour as it is, so 255 with -1 sets the foreground alone. Zero is
// a colour like any other.
void Engine::char_color(std::int32_t foreground, std::int32_t background) {
  // Both left as they are: nothing to change, no undo step.
  if (foreground < 0 && background < 0) return;
  edit([&](EngineState& s) {
    char_format(s.editor, [&](udf_model::CharStyle& c) {
      if (foreground >= 0) c.foreground = udf_model::Color(static_cast<std::uint32_t>(foreground));
      if (background >= 0) c.background = udf_model::Color(static_cast<std::uint32_t>(background));
    });
    return true;
  });
}

// An empty name is ignored rather than stored as a family. Otherwise the name is copied into each
// style, so the styles don't depend on the caller's buffer.
void Engine::font_family(std::string_view family) {
  if (family.empty()) return;
  edit([&](EngineState& s) {
    char_format(s.editor, [&](udf_model::CharStyle& c) { c.family = std::string(family); });
    return true;
  });
}

// The style is kept in the document's state for apply_format and a description of it is returned.
// Nothing in the document changes, so this goes without edit and takes no undo step.
std::string Engine::copy_format() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  EngineState& state = **doc;
  state.painter_style = state.editor.caret_char_style();
  return editor_core::describe_char_style(*state.painter_style);
}

void Engine::apply_format() {
  edit([](EngineState& s) {
    // Nothing has been copied yet: the document stays as it is and no relayout follows.
    if (!s.painter_style) return false;
    // A copy of its own keeps the callback independent of the state being edited. The stored style
    // is not used up, so it can be applied again.
    const udf_model::CharStyle painter = *s.painter_style;
    char_format(s.editor, [&](udf_model::CharStyle& c) { c = painter; });
    return true;
  });
}

// ---- Paragraph formatting ------------------------------------------------------

void Engine::indent(float delta) {
  // Stops a bad delta before an undo step is taken for it.
  if (!std::isfinite(delta)) return;
  edit([&](EngineState& s) {
    para_format(s.editor, [&](udf_model::Paragraph& p) {
      const float left = p.left_indent + delta;
      // The left indent doesn't go below zero: 10 with a delta of -30 gives 0. If the sum isn't
      // finite, the paragraph keeps the indent it had.
      if (std::isfinite(left)) p.left_indent = std::max(0.0f, left);
    });
    return true;
  });
}

// A value that isn't finite means leave this one alone, and if all three are so there is no undo
// step. Left and right are held at zero or more, but the first line may be negative, which lets it
// start to the left of the other lines.
void Engine::set_indents(float left, float right, float first) {
  if (!std::isfinite(left) && !std::isfinite(right) && !std::isfinite(first)) return;
  edit([&](EngineState& s) {
    para_format(s.editor, [&](udf_model::Paragraph& p) {
      if (std::isfinite(left)) p.left_indent = std::max(0.0f, left);
      if (std::isfinite(right)) p.right_indent = std::max(0.0f, right);
      if (std::isfinite(first)) p.first_line_indent = first;
    });
    return true;
  });
}

// Follows the same rule for values to leave alone as set_indents, but with no lower bound: each
// finite value is stored as given.
void Engine::para_spacing(float line_spacing, float space_above, float space_below) {
  if (!std::isfinite(line_spacing) && !std::isfinite(space_above) && !std::isfinite(space_below)) return;
  edit([&](EngineState& s) {
    para_format(s.editor, [&](udf_model::Paragraph& p) {
      if (std::isfinite(line_spacing)) p.line_spacing = line_spacing;
      if (std::isfinite(space_above)) p.space_above = space_above;
      if (std::isfinite(space_below)) p.space_below = space_below;
    });
    return true;
  });
}

// Adds a stop, or moves one when from is finite. Moving from 100 to 150 clears the stops within 4
// of each place and then adds the one at 150.
void Engine::set_tab(float position, std::int32_t align, float from) {
  if (!std::isfinite(position)) return;
  // The codes a file can hold; any other counts as left, as on reading (a
  // code cut to its low byte would turn 257 into right).
  const bool known = align == udf_model::TabStop::kRight || align == udf_model::TabStop::kCentre ||
                     align == udf_model::TabStop::kDecimal || align == udf_model::TabStop::kBar;
  udf_model::TabStop stop;
  // Clamped before the callback uses it, so the search for stops to replace is made around the
  // place where the new one will really stand: -10 searches around 0.
  stop.position = std::max(0.0f, position);
  stop.align = known ? static_cast<std::uint8_t>(align) : udf_model::TabStop::kLeft;
  edit([&](EngineState& s) {
    para_format(s.editor, [&](udf_model::Paragraph& p) {
      if (std::isfinite(from)) remove_stops_near(p.tab_stops, from, kTabReplaceDistance);
      // Must come before the stop is added, or it would remove the new stop as well, whose
      // distance is 0.
      remove_stops_near(p.tab_stops, stop.position, kTabReplaceDistance);
      p.tab_stops.push_back(stop);
      // Keeps the stops in ascending order of position, since the new one was put at the end.
      std::stable_sort(p.tab_stops.begin(), p.tab_stops.end(),
                       [](const udf_model::TabStop& a, const udf_model::TabStop& b) { return a.position < b.position; });
    });
    return true;
  });
}

// The reach is wider than for replacing: a removal at 100 takes the stops at 93 and 107 and
// everything between them.
void Engine::remove_tab(float position) {
  if (!std::isfinite(position)) return;
  edit([&](EngineState& s) {
    para_format(s.editor,
                [&](udf_model::Paragraph& p) { remove_stops_near(p.tab_stops, position, kTabRemoveDistance); });
    return true;
  });
}

void Engine::clear_tabs() {
  edit([](EngineState& s) {
    // Goes through para_format like the other tab calls, so one undo brings back the stops of all
    // the paragraphs touched.
    para_format(s.editor, [](udf_model::Paragraph& p) { p.tab_stops.clear(); });
    return true;
  });
}

// ---- Format state --------------------------------------------------------------

std::int32_t Engine::state_flag(CharFlag which) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return 0;
  const Editor& editor = (*doc)->editor;
  switch (which) {
    case CharFlag::bold: return editor.selection_all_bold() ? 1 : 0;
    case CharFlag::italic: return editor.selection_all_italic() ? 1 : 0;
    case CharFlag::underline: return editor.selection_all_underline() ? 1 : 0;
    case CharFlag::strike: return editor.selection_all_strike() ? 1 : 0;
    case CharFlag::sub: return editor.selection_all_subscript() ? 1 : 0;
    case CharFlag::sup: return editor.selection_all_superscript() ? 1 : 0;
  }
  return 0;
}

std::int32_t Engine::state_alignment() {
  auto doc = document_.borrow();
  // No document answers 0, which is also the code of an alignment.
  return doc->has_value() ? (*doc)->editor.current_alignment() : 0;
}

std::string Engine::state_font_family() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  // When the editor gives no family for the selection, the answer is the empty string, as with no
  // document.
  return (*doc)->editor.selection_family().value_or(std::string());
}

float Engine::state_font_size() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return -1.0f;
  // Minus one can't be mistaken for a size set through this engine, as those are kept between 4
  // and 96.
  return (*doc)->editor.selection_size_pt().value_or(-1.0f);
}

// Describes the current paragraph as one JSON object. Without a document the answer is an empty
// string, which isn't JSON, so the caller has to test for it before parsing.
std::string Engine::para_state() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  const Editor& editor = (*doc)->editor;
  const udf_model::Paragraph p = editor.current_paragraph_style();
  JsonOut json;
  json.begin_object();
  json.key("align").integer(p.alignment);
  json.key("left").number(p.left_indent, 3);
  json.key("right").number(p.right_indent, 3);
  json.key("first").number(p.first_line_indent, 3);
  json.key("line_spacing").number(p.line_spacing, 4);
  json.key("space_above").number(p.space_above, 3);
  json.key("space_below").number(p.space_below, 3);
  json.key("bulleted").boolean(p.bulleted);
  json.key("numbered").boolean(p.numbered);
  json.key("nt").string(editor.current_number_type());
  json.key("tabs").begin_array();
  // The stops are written in stored order, and a paragraph without any still gives an empty array,
  // so the key is present either way.
  for (const auto& stop : p.tab_stops) {
    json.begin_object();
    json.key("pos").number(stop.position, 3);
    json.key("align").integer(stop.align);
    json.end_object();
  }
  json.end_array();
  json.end_object();
  return json.take();
}

}  // namespace editor_wasm
