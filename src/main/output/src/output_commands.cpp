/*
 * Makes a PDF or a page's PNG from a private copy of the stashed document. Each TRY returns its
 * error to the caller at once, so later steps run only after the earlier ones succeeded. The
 * preview loads and lays out the document afresh on each call.
 */
#include "output/output_commands.h"

#include <cmath>

#include "base/number_text.h"
#include "bridge/document_stash.h"
#include "platform/atomic_write.h"
#include "snapshot/output_load.h"
#include "snapshot/page_render.h"
#include "udf_pdf/export.h"

namespace tavrin_app {

base::Status<> export_pdf_to(std::string_view path, bool compress_images,
                             const snapshot::fontset::FontSet& system_fonts) {
  const std::vector<std::uint8_t> bytes = TRY(process_document_stash().copy());
  // A failed export returns here, before the stash is cleared.
  const std::vector<std::uint8_t> pdf = TRY(udf_pdf::export_::export_pdf(bytes, compress_images, system_fonts));
  // The document is out of the stash as soon as its PDF exists: a retry
  // after a failed write stashes it again.
  process_document_stash().clear();
  return write_atomic(path, pdf);
}

base::Result<std::vector<std::uint8_t>> render_page_preview(std::uint32_t page, float px_per_pt,
                                                            const snapshot::fontset::FontSet& system_fonts) {
  // The finite test is needed for NaN, which would slip through both comparisons. Zero is
  // accepted. Checking first spares a refused request the copy and the layout.
  if (!std::isfinite(px_per_pt) || px_per_pt < 0.0f || px_per_pt > kMaxPreviewScale) {
    std::string why = "önizleme ölçeği geçersiz: ";
    base::append_shortest(why, px_per_pt);
    return base::Err{std::move(why)};
  }
  const std::vector<std::uint8_t> bytes = TRY(process_document_stash().copy());
  const snapshot::OutputLoad load = TRY(snapshot::load_and_layout(bytes, system_fonts));
  snapshot::GlyphCache glyphs;
  return snapshot::render_page_png(load.layout, load.fonts, page, px_per_pt, glyphs);
}

}  // namespace tavrin_app
