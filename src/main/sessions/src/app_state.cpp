/*
 * Keeps the open sessions and the internal copy behind two separate mutexes. A command's body
 * reaches run_locked through with_session, and the map stays locked from the lookup to the end of
 * the body; an exception ends there as an error text and a mark on the entry. close removes an
 * entry whether marked or not.
 */
#include "sessions/app_state.h"

#include <exception>

#include "platform/log.h"

namespace tavrin_app {

layout::LayoutOptions session_options(bool optimized) {
  layout::LayoutOptions options;
  options.space_extra = 0.0f;
  options.line_height_scale = 1.0f;
  options.sicil_alpha = layout::kNativeSicilAlpha;
  options.active_region = layout::LayoutOptions::kRegionBody;
  options.verification_footer = true;
  options.optimized = optimized;
  return options;
}

// The copy is made under the lock. A with_session body can call this, because it takes clip_mutex_
// and not the map's mutex.
std::optional<CopiedFragment> AppState::clip() const {
  std::lock_guard lock(clip_mutex_);
  return clip_;
}

void AppState::set_clip(CopiedFragment fragment) {
  std::lock_guard lock(clip_mutex_);
  clip_ = std::move(fragment);
}

// The body must not call with_session, insert, close or ids on the same state: docs_mutex_ is not
// recursive and is already held.
base::Status<> AppState::run_locked(std::uint64_t id, editor_core::FnRef<void(DocSession&)> body) {
  std::lock_guard lock(docs_mutex_);
  const auto it = docs_.find(id);
  if (it == docs_.end()) return base::Err{std::string(kDocClosed)};
  Entry& entry = it->second;
  if (entry.broken) return base::Err{std::string(kLockBroken)};
  // Whatever the body left half-done stays behind the mark; only close_doc
  // touches the session again.
  std::string what;
  try {
    body(*entry.session);
    return base::ok_status;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "bilinmeyen istisna";
  }
  entry.broken = true;
  log_line("doküman oturumu bozuldu: id=" + std::to_string(id) + " (" + what + ")");
  return base::Err{"iç hata: " + what};
}

void AppState::insert(std::uint64_t id, std::unique_ptr<DocSession> session) {
  std::lock_guard lock(docs_mutex_);
  // An entry already under this id would be replaced and its mark cleared; ids taken from next_id
  // do not collide.
  docs_[id] = Entry{std::move(session), false};
}

void AppState::close(std::uint64_t id) {
  std::unique_ptr<DocSession> gone;
  {
    std::lock_guard lock(docs_mutex_);
    const auto it = docs_.find(id);
    if (it == docs_.end()) return;
    gone = std::move(it->second.session);
    docs_.erase(it);
  }
  // A large document is freed after the lock is released.
}

std::vector<std::uint64_t> AppState::ids() const {
  std::lock_guard lock(docs_mutex_);
  std::vector<std::uint64_t> out;
  out.reserve(docs_.size());
  for (const auto& [id, entry] : docs_) out.push_back(id);
  return out;
}

}  // namespace tavrin_app
