// Relayout of a session after a change, and the edit reply record that
// every command on a session answers.
#pragma once

#include "bridge/records.h"
#include "sessions/app_state.h"

namespace tavrin_app {

enum class Relayout {
  // Only what the editor reports as changed since the last layout is laid
  // out again; the rest of the pages are taken over.
  changed,
  // The whole document, after something the editor does not report (a new
  // rendering mode, marks switched, a session just built).
  whole,
};

// Lays the session out again with its own options and `fonts`, and updates
// layout, caret_index, page_sigs, page_ver and bitmap_cache: a page whose
// signature at its index changed (or that is new at its index) gets the next
// version; when the layout got shorter, the cut indices remember their
// versions and lose their page images. With TAVRIN_RENDERLOG present, writes
// "TAVRIN_RELAYOUT layout=<ms>ms caret_index=<ms>ms sig=<ms>ms pages=<n>" to
// standard error (milliseconds with two decimals; the formatting marks, when
// shown, are counted in the layout time; the pages are hashed beside the
// caret index, so `sig` is the time signing takes beyond it). Never fails.
void relayout_doc(DocSession& session, const snapshot::fontset::FontSet& fonts, Relayout pass = Relayout::changed);

// The edit reply record of the session as it stands; reads only.
ViewState view_state(const DocSession& session, bool relayout);

}  // namespace tavrin_app
