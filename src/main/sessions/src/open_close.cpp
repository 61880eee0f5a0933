// Creating and closing sessions: doc_new, open_doc, close_doc. The
// expensive part of opening (reading, parsing, layout, caret index, page
// signatures) runs before the map is locked; only the insertion holds it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "agent_core/os_error.h"
#include "base/utf8.h"
#include "layout/relayout.h"
#include "platform/process_start.h"
#include "sessions/session_commands.h"
#include "udf_io/read.h"

namespace tavrin_app {
namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

base::Result<std::vector<std::uint8_t>> read_document_file(std::string_view text) {
  auto path = path_from_text(text);
  if (!path) return base::Err{path.error()};
  const Fd file{::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return base::Err{agent_core::os_error_text(errno)};
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return base::Err{agent_core::os_error_text(errno)};
  if (S_ISDIR(info.st_mode)) return base::Err{agent_core::os_error_text(EISDIR)};
  if (!S_ISREG(info.st_mode)) return base::Err{std::string(kNotRegularFile)};
  if (static_cast<std::uint64_t>(info.st_size) > kMaxDocumentBytes) return base::Err{std::string(kDocumentTooLarge)};

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Err{agent_core::os_error_text(errno)};
    if (n == 0) break;  // the file shrank while it was read
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

std::string document_name(std::string_view path) {
  // The last component that is a name: empty parts and "." are skipped
  // ("a/b/" and "a/b/." name b); ".." or nothing at all gives the path.
  std::string_view last;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t slash = path.find('/', pos);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view part = path.substr(pos, end - pos);
    if (!part.empty() && part != ".") last = part;
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  const std::string_view name = last.empty() || last == ".." ? path : last;
  return base::encode_utf8(base::decode_utf8(name));
}

base::Result<DocInfo> open_document(AppState& state, udf_model::Document document, std::string path,
                                    std::string name) {
  try {
    auto session = std::make_unique<DocSession>(std::move(document));
    session->path = std::move(path);
    session->options = session_options();
    // The editor starts at offset 0, which in a document with a header lies
    // in the header's text; the caret belongs at the body's first place.
    session->editor.set_caret(0);
    session->editor.clear_layout_touch();
    session->layout = layout::layout_document_memo(session->editor.doc, state.fonts, session->options, false,
                                                   session->layout_memo);
    session->caret_index = layout::CaretIndex(session->layout);
    session->page_sigs.reserve(session->layout.pages.size());
    for (const layout::Page& page : session->layout.pages) session->page_sigs.push_back(page.hash());
    session->page_ver.assign(session->page_sigs.size(), 0);

    const std::uint64_t id = state.next_id.fetch_add(1);
    const layout::LayoutResult& laid = session->layout;
    DocInfo info{id,
                 std::move(name),
                 session->path,
                 laid.pages.size(),
                 laid.page_width,
                 laid.page_height,
                 laid.margin_left,
                 laid.margin_right,
                 laid.margin_top,
                 laid.margin_bottom,
                 session->page_ver};
    state.insert(id, std::move(session));
    return info;
  } catch (const std::exception& e) {
    return base::Err{"iç hata: " + std::string(e.what())};
  }
}

base::Result<DocInfo> doc_new(AppState& state) {
  try {
    return open_document(state, udf_model::Document::blank(), "", std::string(kNewDocumentName));
  } catch (const std::exception& e) {
    return base::Err{"iç hata: " + std::string(e.what())};
  }
}

base::Result<DocInfo> open_doc(AppState& state, std::string_view path) {
  try {
    udf_model::Document document;
    {
      // The archive is dropped before the document is laid out.
      auto bytes = read_document_file(path);
      if (!bytes) return base::Err{std::move(bytes).error()};
      auto parsed = udf_io::parse_udf(*bytes);
      if (!parsed) return base::Err{std::move(parsed).error().message};
      document = std::move(parsed).value();
    }
    return open_document(state, std::move(document), std::string(path), document_name(path));
  } catch (const std::exception& e) {
    return base::Err{"iç hata: " + std::string(e.what())};
  }
}

void close_doc(AppState& state, std::uint64_t id) { state.close(id); }

}  // namespace tavrin_app
