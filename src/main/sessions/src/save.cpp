// doc_save: the document serialised once through the pictures' save pass,
// written atomically, then marked saved. The whole command holds the map's
// lock, so a page image waits for the write.
#include "base/utf8.h"
#include "imgopt/imgopt.h"
#include "platform/atomic_write.h"
#include "sessions/session_commands.h"

namespace tavrin_app {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool blank(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!is_white_space(base::next_scalar(text, pos))) return false;
  }
  return true;
}

base::Result<std::string> save(DocSession& s, std::optional<std::string_view> path) {
  // Blanks around a real target are part of it.
  std::string target = path ? std::string(*path) : s.path;
  if (blank(target)) return base::Err{std::string(kNoPath)};
  auto pass = imgopt::compress_document_images(s.editor.doc);
  if (!pass) return base::Err{std::move(pass).error().message};
  if (auto written = write_atomic(target, pass->bytes); !written.ok()) return base::Err{std::move(written).error()};
  s.editor.dirty = false;
  s.path = target;
  return target;
}

}  // namespace

base::Result<std::string> doc_save(AppState& state, std::uint64_t id, std::optional<std::string_view> path) {
  auto saved = state.with_session(id, [&](DocSession& s) { return save(s, path); });
  if (!saved) return base::Err{std::move(saved).error()};
  return std::move(saved).value();
}

}  // namespace tavrin_app
