/*
 * Binds fourteen command names to lambdas that read their arguments from the call by key, run the
 * function of the same name and turn its outcome into a Reply. Records go through answer, while
 * close_doc and doc_save build their own replies, a null and a text. must ends the registration at
 * the first name whose set_body fails.
 */
#include <stdexcept>

#include "sessions/session_commands.h"

namespace tavrin_app {
namespace {

template <class T>
Reply answer(const base::Result<T>& result) {
  if (!result) return Reply::error(result.error());
  return Reply::of_record(*result);
}

// The exception leaves register_session_commands at once, so the names after the failing one are
// not bound by it.
void must(base::Status<> status) {
  if (!status.ok()) throw std::logic_error(status.error());
}

}  // namespace

void register_session_commands(Dispatcher& dispatcher, AppState& state) {
  // Each lambda copies this pointer, so state must outlive the last call made through the
  // dispatcher.
  AppState* s = &state;
  must(dispatcher.set_body("doc_new", [s](const Call&) { return answer(doc_new(*s)); }));
  must(dispatcher.set_body("open_doc", [s](const Call& call) { return answer(open_doc(*s, call.args().string("path"))); }));
  // AppState::close reports nothing for an unknown id, so closing the same id twice answers null
  // both times.
  must(dispatcher.set_body("close_doc", [s](const Call& call) {
    close_doc(*s, call.args().u64("id"));
    return Reply::null();
  }));
  must(dispatcher.set_body("doc_save", [s](const Call& call) {
    // Without a path argument doc_save falls back to the path the session holds.
    const auto saved = doc_save(*s, call.args().u64("id"), call.args().optional_string("path"));
    if (!saved) return Reply::error(saved.error());
    return Reply::of_text(*saved);
  }));
  must(dispatcher.set_body("doc_state", [s](const Call& call) { return answer(doc_state(*s, call.args().u64("id"))); }));
  must(dispatcher.set_body("doc_set_mode", [s](const Call& call) {
    return answer(doc_set_mode(*s, call.args().u64("id"), call.args().boolean("optimized")));
  }));
  must(dispatcher.set_body("doc_toggle_marks",
                           [s](const Call& call) { return answer(doc_toggle_marks(*s, call.args().u64("id"))); }));
  must(dispatcher.set_body("doc_move", [s](const Call& call) {
    const Args& a = call.args();
    return answer(doc_move(*s, a.u64("id"), a.string("dir"), a.boolean("select")));
  }));
  must(dispatcher.set_body("doc_select", [s](const Call& call) {
    const Args& a = call.args();
    return answer(doc_select(*s, a.u64("id"), a.u64("anchor"), a.u64("head")));
  }));
  must(dispatcher.set_body("doc_caret_set", [s](const Call& call) {
    const Args& a = call.args();
    // The key in the call is "off", although the declaration names the parameter offset.
    return answer(doc_caret_set(*s, a.u64("id"), a.u64("off")));
  }));
  must(dispatcher.set_body("doc_caret_point", [s](const Call& call) {
    const Args& a = call.args();
    return answer(doc_caret_point(*s, a.u64("id"), a.u64("page"), a.f32("x_pt"), a.f32("y_pt"), a.boolean("select")));
  }));
  must(dispatcher.set_body("doc_select_word", [s](const Call& call) {
    const Args& a = call.args();
    return answer(
        doc_select_word(*s, a.u64("id"), a.u64("page"), a.f32("x_pt"), a.f32("y_pt"), a.boolean("whole_line")));
  }));
  must(dispatcher.set_body("doc_undo", [s](const Call& call) { return answer(doc_undo(*s, call.args().u64("id"))); }));
  must(dispatcher.set_body("doc_redo", [s](const Call& call) { return answer(doc_redo(*s, call.args().u64("id"))); }));
}

}  // namespace tavrin_app
