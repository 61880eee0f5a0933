// Creating and closing sessions: doc_new, open_doc, close_doc. The
// expensive part of opening (reading, parsing, layout, caret index, page
// signatures) runs before the map is locked; only the insertion holds it.
#include <exception>

#include "base/utf8.h"
#include "layout/relayout.h"
#include "platform/regular_file.h"
#include "sessions/session_commands.h"
#include "udf_io/read.h"

namespace tavrin_app {

base::Result<std::vector<std::uint8_t>> read_document_file(std::string_view path) {
  return read_regular_file(path, kNotRegularFile);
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
    session->caret_index = layout::CaretIndex::in_place(session->layout);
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
