// The commands that only report or lay out again, and those that move the
// caret and the selection or step through the history.
#include "sessions/session_commands.h"

namespace tavrin_app {
namespace {

// The caret offset's target for the four movements the caret index knows.
std::optional<udf_model::Offset> index_target(const DocSession& s, std::string_view dir) {
  const udf_model::Offset caret = s.editor.caret;
  if (dir == "home") return s.caret_index.line_start(caret);
  if (dir == "end") return s.caret_index.line_end(caret);
  if (dir == "up" || dir == "down") {
    // The x of the caret as it stands: no goal column is kept between moves.
    const auto place = s.caret_index.caret(caret);
    // A caret the index has no place for gives no x to aim from, so its own offset comes back:
    // with select the selection stays as it was, without it the selection collapses onto the
    // caret.
    if (!place) return caret;
    return s.caret_index.vertical_move(caret, dir == "down", place->x);
  }
  // Empty means the word is not one of the four, and move() then leaves both the caret and the
  // selection untouched.
  return std::nullopt;
}

// Takes the editor's own moves first and asks the caret index for the rest, because line ends and
// vertical moves depend on the laid-out lines. Words are compared exactly, case and blanks
// included, so "Left" falls through everything and changes nothing.
void move(DocSession& s, std::string_view dir, bool select) {
  editor_core::Editor& e = s.editor;
  if (dir == "left") return e.move_left(select);
  if (dir == "right") return e.move_right(select);
  if (dir == "wordleft") return e.move_word_left(select);
  if (dir == "wordright") return e.move_word_right(select);
  if (dir == "docstart") return e.move_doc_start(select);
  if (dir == "docend") return e.move_doc_end(select);
  const auto target = index_target(s, dir);
  if (!target) return;
  if (select) {
    e.extend_to(*target);
  } else {
    e.set_caret(*target);
  }
}

}  // namespace

base::Result<ViewState> doc_state(AppState& state, std::uint64_t id) {
  return state.with_session(id, [](DocSession& s) { return view_state(s, false); });
}

base::Result<ViewState> doc_set_mode(AppState& state, std::uint64_t id, bool optimized) {
  return state.with_session(id, [&](DocSession& s) {
    // The options must be in place before the relayout, which otherwise would lay the document out
    // in the old mode.
    s.options = session_options(optimized);
    // Every page is asked for again here, unlike undo and redo, which use the default extent.
    relayout_doc(s, state.fonts, Relayout::whole);
    return view_state(s, true);
  });
}

base::Result<ViewState> doc_toggle_marks(AppState& state, std::uint64_t id) {
  return state.with_session(id, [&](DocSession& s) {
    s.show_marks = !s.show_marks;
    relayout_doc(s, state.fonts, Relayout::whole);
    return view_state(s, true);
  });
}

base::Result<ViewState> doc_move(AppState& state, std::uint64_t id, std::string_view dir, bool select) {
  return state.with_session(id, [&](DocSession& s) {
    move(s, dir, select);
    return view_state(s, false);
  });
}

base::Result<ViewState> doc_select(AppState& state, std::uint64_t id, std::uint64_t anchor, std::uint64_t head) {
  return state.with_session(id, [&](DocSession& s) {
    // No range check is made here: the editor clamps, so an offset beyond the text still gives a
    // valid selection.
    s.editor.set_selection(anchor, head);
    return view_state(s, false);
  });
}

base::Result<ViewState> doc_caret_set(AppState& state, std::uint64_t id, std::uint64_t offset) {
  return state.with_session(id, [&](DocSession& s) {
    s.editor.set_caret(offset);
    return view_state(s, false);
  });
}

base::Result<ViewState> doc_caret_point(AppState& state, std::uint64_t id, std::uint64_t page, float x_pt, float y_pt,
                                        bool select) {
  return state.with_session(id, [&](DocSession& s) {
    // The hit test gives an offset for points outside the lines or beyond the last page too, so a
    // stray click is no error.
    const udf_model::Offset target = s.caret_index.hit_test(page, x_pt, y_pt);
    if (select) {
      s.editor.extend_to(target);
    } else {
      s.editor.set_caret(target);
    }
    return view_state(s, false);
  });
}

base::Result<ViewState> doc_select_word(AppState& state, std::uint64_t id, std::uint64_t page, float x_pt,
                                        float y_pt, bool whole_line) {
  return state.with_session(id, [&](DocSession& s) {
    const udf_model::Offset target = s.caret_index.hit_test(page, x_pt, y_pt);
    if (whole_line) {
      // The line here is the whole paragraph, not one laid-out row: on a paragraph wrapped over
      // three rows all three are selected.
      s.editor.select_line_at(target);
    } else {
      s.editor.select_word_at(target);
    }
    return view_state(s, false);
  });
}

base::Result<ViewState> doc_undo(AppState& state, std::uint64_t id) {
  return state.with_session(id, [&](DocSession& s) {
    s.editor.undo();
    // Runs even when there was nothing to undo, so the answer reports a relayout each time; page
    // versions stay the same if no page changed.
    relayout_doc(s, state.fonts);
    return view_state(s, true);
  });
}

base::Result<ViewState> doc_redo(AppState& state, std::uint64_t id) {
  return state.with_session(id, [&](DocSession& s) {
    s.editor.redo();
    relayout_doc(s, state.fonts);
    return view_state(s, true);
  });
}

}  // namespace tavrin_app
