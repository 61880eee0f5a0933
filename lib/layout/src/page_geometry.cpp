// Paper sizes, orientation and margins.
#include <array>
#include <cmath>

#include "base/numeric.h"
#include "document_steps.h"
#include "layout/document.h"

namespace layout {

// The fallback replaces NaN before the clamp, so it is held to the same bounds as any other value.
float page_length(double value, double fallback) {
  if (std::isnan(value)) value = fallback;
  return static_cast<float>(base::clamp_loose<double>(value, -kMaxPageLength, kMaxPageLength));
}

PageGeometry page_geometry(const udf_model::PageFormat& format) {
  const udf_model::PageFormat defaults;
  const PageSize paper = paper_size(format.media_size);
  PageGeometry g;
  const bool landscape = format.orientation == udf_model::PageFormat::kLandscape;
  // Landscape swaps the paper's sides: a 600 by 800 sheet becomes 800 wide and 600 high. The
  // margins are not turned with it.
  g.width = landscape ? paper.height : paper.width;
  g.height = landscape ? paper.width : paper.height;
  g.left = page_length(format.left_margin, defaults.left_margin);
  g.right = page_length(format.right_margin, defaults.right_margin);
  g.top = page_length(format.top_margin, defaults.top_margin);
  g.bottom = page_length(format.bottom_margin, defaults.bottom_margin);
  g.header_offset = page_length(format.header_offset, defaults.header_offset);
  g.footer_offset = page_length(format.footer_offset, defaults.footer_offset);
  // A width of 600 with margins of 50 and 70 gives band_right 530 and content_width 480.
  g.band_right = g.width - g.right;
  g.content_width = g.band_right - g.left;
  return g;
}

}  // namespace layout
