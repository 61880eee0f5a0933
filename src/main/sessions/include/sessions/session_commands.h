// The commands on native documents that open, show, move through, undo and
// save a session, each also callable without the bridge. Every command on an
// existing session runs inside AppState::with_session and fails only as
// that frame fails, except where a line says more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/dispatcher.h"
#include "bridge/records.h"
#include "sessions/app_state.h"
#include "sessions/view.h"
#include "udf_model/document.h"

namespace tavrin_app {

// open_doc's answer for a path that names no regular file (nor a folder).
inline constexpr std::string_view kNotRegularFile = "düzenli dosya değil";
// doc_save's answer when no target is known; the page turns it into a
// save-as.
inline constexpr std::string_view kNoPath = "__NO_PATH__";
inline constexpr std::string_view kNewDocumentName = "Adsız.udf";

// The whole regular file at `path`, opened without blocking, so that a FIFO
// or a device never holds the caller. Errors: the system's description with
// its number ("No such file or directory (os error 2)", "Is a directory (os
// error 21)"), kNotRegularFile for anything else that is not a regular file,
// kTooLarge beyond kMaxReadBytes (platform/regular_file.h).
base::Result<std::vector<std::uint8_t>> read_document_file(std::string_view path);

// What DocInfo names a document opened from `path`: its last component
// (invalid UTF-8 replaced), or the whole path when it has none (it ends in
// a root or "..").
std::string document_name(std::string_view path);

// A new session over `document`: laid out whole, versions all 0, the next
// id. `path` is kept as given; `name` goes into the reply only.
base::Result<DocInfo> open_document(AppState& state, udf_model::Document document, std::string path,
                                    std::string name);

// doc_new, open_doc, close_doc.
base::Result<DocInfo> doc_new(AppState& state);
base::Result<DocInfo> open_doc(AppState& state, std::string_view path);
void close_doc(AppState& state, std::uint64_t id);

// doc_state: the record, relayout false, nothing changed.
base::Result<ViewState> doc_state(AppState& state, std::uint64_t id);
// doc_set_mode: the default options with `optimized`, laid out whole.
base::Result<ViewState> doc_set_mode(AppState& state, std::uint64_t id, bool optimized);
// doc_toggle_marks: formatting marks switched, laid out whole.
base::Result<ViewState> doc_toggle_marks(AppState& state, std::uint64_t id);

// doc_move: "left", "right", "wordleft", "wordright", "docstart", "docend",
// "home", "end", "up", "down" (exactly these words); any other word moves
// nothing. With `select` the anchor stays.
base::Result<ViewState> doc_move(AppState& state, std::uint64_t id, std::string_view dir, bool select);
base::Result<ViewState> doc_select(AppState& state, std::uint64_t id, std::uint64_t anchor, std::uint64_t head);
base::Result<ViewState> doc_caret_set(AppState& state, std::uint64_t id, std::uint64_t offset);
// A click or drag on page `page` at (x_pt, y_pt): set, or extend with
// `select`.
base::Result<ViewState> doc_caret_point(AppState& state, std::uint64_t id, std::uint64_t page, float x_pt, float y_pt,
                                        bool select);
// A double click selects the word there; with `whole_line` the text between
// the line breaks around it (a whole paragraph).
base::Result<ViewState> doc_select_word(AppState& state, std::uint64_t id, std::uint64_t page, float x_pt,
                                        float y_pt, bool whole_line);
// Undo and redo lay out again whether or not there was a step.
base::Result<ViewState> doc_undo(AppState& state, std::uint64_t id);
base::Result<ViewState> doc_redo(AppState& state, std::uint64_t id);

// doc_save: to `path`, or with none to the session's own path; answers the
// path written. Errors besides the frame's: kNoPath (no target, or one of
// white space only), the writer's message, the atomic writer's text (then
// the session stays dirty with its old path). The pictures go through the
// save pass over the document itself, which serialises it once.
base::Result<std::string> doc_save(AppState& state, std::uint64_t id, std::optional<std::string_view> path);

// The bodies of the fourteen rows above.
void register_session_commands(Dispatcher& dispatcher, AppState& state);

}  // namespace tavrin_app
