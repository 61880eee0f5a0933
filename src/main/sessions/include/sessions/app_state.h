// The natively held documents of the second document path: the editor's
// application state with its map of open sessions, and the one frame every
// command on a session runs in.
//
// The frame (with_session) locks the map, looks the id up, runs the body on
// the session and returns what the body built, all under the lock, so that
// a page image is never rendered from a half-updated session and the reply
// describes the session as the body left it. A body that throws (a fault
// in layout, memory running out) never leaves the frame: the frame catches
// it and marks that one session broken; from then on that id answers
// kLockBroken until close_doc removes it, while every other session goes on
// editing and saving.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"
#include "editor_core/editor.h"
#include "editor_core/function_ref.h"
#include "editor_core/runs.h"
#include "layout/caret_index.h"
#include "layout/options.h"
#include "layout/page.h"
#include "layout/relayout.h"
#include "output/page_images.h"
#include "snapshot/fontset.h"
#include "snapshot/glyph_cache.h"
#include "udf_model/char_style.h"

namespace tavrin_app {

inline constexpr std::string_view kLockBroken = "kilit hatası";
inline constexpr std::string_view kDocClosed = "doküman kapalı";

// The last internal copy of the native path (doc_copy), read by doc_paste.
struct CopiedFragment {
  std::u32string text;
  std::vector<editor_core::RunSegment> runs;
};

// The options every session starts with, and the ones doc_set_mode restores
// (with its own `optimized`).
layout::LayoutOptions session_options(bool optimized = false);

// One open native document.
struct DocSession {
  explicit DocSession(udf_model::Document document) : editor(std::move(document)) {}
  // The caret index reads `layout` where it lies: a session stays put.
  DocSession(const DocSession&) = delete;
  DocSession& operator=(const DocSession&) = delete;

  editor_core::Editor editor;
  layout::LayoutResult layout;
  // Reads `layout` in place (CaretIndex::in_place): made anew whenever
  // `layout` is.
  layout::CaretIndex caret_index;
  // The file it was opened from and saves to, exactly as the page sent it;
  // empty for a new document.
  std::string path;
  // Per page of `layout`: its render signature (layout::Page::hash) and its
  // version, raised whenever the signature at that index changes.
  std::vector<std::uint64_t> page_sigs;
  std::vector<std::uint64_t> page_ver;
  std::optional<udf_model::CharStyle> painter_style;
  layout::LayoutOptions options = session_options();
  snapshot::GlyphCache glyph_cache;
  PageBitmapCache bitmap_cache;
  bool show_marks = false;

  // What the next relayout needs of the current layout (relayout.h).
  layout::LayoutMemo layout_memo;
  // The last version of every page index a shorter layout cut off, by page
  // index (0 where none was): a page that comes back at such an index goes
  // on above it, so that one page-image address never names two different
  // images.
  std::vector<std::uint64_t> retired_ver;
};

class AppState {
 public:
  // `fonts`: the system font set loaded at start-up, the resolver of every
  // layout of every session.
  explicit AppState(snapshot::fontset::FontSet fonts) : fonts(std::move(fonts)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  const snapshot::fontset::FontSet fonts;
  // The id the next session takes; ids are never reused in a process.
  std::atomic<std::uint64_t> next_id{1};

  // The internal copy, under its own lock.
  std::optional<CopiedFragment> clip() const;
  void set_clip(CopiedFragment fragment);

  // Runs `body(session)` on the session `id` under the map's lock and
  // returns what it returned. Errors: kDocClosed for an id that names no
  // open session, kLockBroken for a session whose earlier body threw, and
  // "iç hata: " with the exception's text when this body throws (which
  // marks the session broken).
  template <class Body>
  auto with_session(std::uint64_t id, Body&& body) -> base::Result<std::invoke_result_t<Body&, DocSession&>> {
    using Value = std::invoke_result_t<Body&, DocSession&>;
    std::optional<Value> value;
    auto run = [&](DocSession& session) { value.emplace(body(session)); };
    if (auto status = run_locked(id, run); !status.ok()) return base::Err{std::move(status).error()};
    return std::move(*value);
  }

  // Puts a session built outside the lock into the map under `id`.
  void insert(std::uint64_t id, std::unique_ptr<DocSession> session);
  // Removes the session `id`, broken or not; an unknown id is no error.
  void close(std::uint64_t id);
  // The ids of the open sessions, in no particular order.
  std::vector<std::uint64_t> ids() const;

 private:
  struct Entry {
    std::unique_ptr<DocSession> session;
    bool broken = false;
  };

  base::Status<> run_locked(std::uint64_t id, editor_core::FnRef<void(DocSession&)> body);

  mutable std::mutex docs_mutex_;
  std::unordered_map<std::uint64_t, Entry> docs_;
  mutable std::mutex clip_mutex_;
  std::optional<CopiedFragment> clip_;
};

}  // namespace tavrin_app
