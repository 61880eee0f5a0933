// The bodies of the output commands that work from the process's document
// stash (bridge/document_stash.h): the PDF export and the print dialog's
// page previews. Each loads its own copy of the stashed document (parse,
// fonts, layout for output) and keeps nothing.
// The system font set is the one built at start-up; it stands in only when
// the document's fonts cannot be read at all.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "snapshot/fontset.h"

namespace tavrin_app {

// Previews are asked for at most 1.2 pixels per point; anything above this
// is refused rather than allocated.
inline constexpr float kMaxPreviewScale = 6.0f;

// Writes the PDF of the stashed document to `path`, replacing it in one
// step. The stash is emptied once the PDF is made, before the file is
// written; when the bytes do not parse it keeps them. Errors: the empty
// stash's, "UDF parse: …", or the file writer's text (the target unchanged).
base::Status<> export_pdf_to(std::string_view path, bool compress_images,
                             const snapshot::fontset::FontSet& system_fonts);

// Page `page` of the stashed document as a PNG file at `px_per_pt` pixels
// per point. Errors: a scale that is not a number from 0 to
// kMaxPreviewScale, the empty stash, "UDF parse: …", "sayfa yok: <page>".
base::Result<std::vector<std::uint8_t>> render_page_preview(std::uint32_t page, float px_per_pt,
                                                            const snapshot::fontset::FontSet& system_fonts);

}  // namespace tavrin_app
