// The pieces of a run that the run converter and the picture step share.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "docx_import/context.h"
#include "docx_import/xml.h"
#include "udf_model/document.h"

namespace docx_import::detail {

// The text run a w:r is building: open from its first character up to the
// next picture or the run's end.
struct PendingRun {
  bool open = false;
  udf_model::Offset start = 0;
  udf_model::Offset length = 0;

  // `count` characters were just appended to the context's text.
  void grow(const ConvertContext& ctx, std::size_t count) {
    if (!open) {
      open = true;
      start = ctx.text.size() - count;
      length = 0;
    }
    length += count;
  }
};

// Appends the pending run, when it holds characters, as a text run with a
// copy of `style` and `link` as its `urlLinkData`; the run is then closed.
base::Status<> flush_run(ConvertContext& ctx, std::vector<udf_model::Inline>& inlines, PendingRun& pending,
                         const udf_model::CharStyle& style, const std::optional<std::string>& link);

// Reads from just after a w:drawing start tag up to its own end tag and
// places the picture it shows, if it can.
base::Status<> convert_drawing(PartReader& reader, ConvertContext& ctx, std::vector<udf_model::Inline>& inlines,
                               PendingRun& pending, const udf_model::CharStyle& style,
                               const std::optional<std::string>& link);

// An own end tag: the reader is back below the depth at which the element's
// content began.
inline bool ends(const xml::Event& e, const PartReader& reader, std::size_t content_depth) {
  return e.kind == xml::EventKind::end_tag && reader.depth() < content_depth;
}

inline bool is_tag(const xml::Event& e) {
  return e.kind == xml::EventKind::start_tag || e.kind == xml::EventKind::empty_tag;
}

}  // namespace docx_import::detail
