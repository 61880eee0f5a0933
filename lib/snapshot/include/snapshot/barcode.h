// Code 39 barcodes: the bars and the human-readable caption drawn into a
// canvas for the page renderer, and the barcode's own PNG picture (for the
// PDF writer and the barcode dialog's preview).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "layout/page.h"
#include "snapshot/canvas.h"
#include "snapshot/fontset.h"

namespace snapshot {

// Draws the barcode of `text` for `item` (its x, y and w in points) at
// `scale` pixels per point into a canvas holding page rows y0 … y1 − 1, where
// page row r is canvas row r + row_offset. The bars fill the item's width
// and are 30 pt high; the caption, "*TEXT*" in the set's "Consolas" face (or
// its default) at 10.08 pt, is centred under them with its baseline 40.08 pt
// below the item's top. Draws nothing when the text is not Code 39.
void draw_barcode(Canvas& canvas, const fontset::FontSet& fonts, std::string_view text, const layout::ImageBox& item,
                  float scale, std::int32_t row_offset, std::int32_t y0, std::int32_t y1);

struct BarcodePicture {
  std::string png_base64;
  float width_pt = 0;   // 0.9 pt a unit
  float height_pt = 0;  // 44
};

// The barcode drawn on white at 3 pixels per point as an 8-bit RGB PNG, in
// base64, with its size in points. None when the text is not Code 39 or the
// picture would be wider than a canvas can be.
std::optional<BarcodePicture> barcode_png_base64(std::string_view text, const fontset::FontSet& fonts);

}  // namespace snapshot
