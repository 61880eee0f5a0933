// Formulas as PNG images: the picture a formula becomes in the document, and
// the formula box's live view of the structural editor with its caret and
// selection.
//
// Images are drawn at four pixels per point; the view at an em size of 48
// pixels with a margin of 7.68. Nothing is cached between calls: every
// keystroke lays the formula out and encodes the view again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "font/outline.h"
#include "math/edit/editor.h"
#include "snapshot/fontset.h"
#include "snapshot/math_fonts.h"

namespace snapshot {

// A formula image: 8-bit RGB PNG bytes, its size in pixels, and the distance
// in pixels from its bottom edge up to the formula's baseline.
struct FormulaImage {
  std::vector<std::uint8_t> png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float descent = 0;
};

// The same as base64 text, with width, height and descent in points.
struct FormulaImageBase64 {
  std::string png;
  float width = 0;
  float height = 0;
  float descent = 0;
};

// Message of a formula whose image would not fit a canvas whole.
inline constexpr std::string_view kFormulaTooLarge = "formül resmi çok büyük";

// The point size an image is drawn at: settings outside [4, 200] are
// clamped, and a size that is not a number counts as 12.
float formula_point_size(float size);

// The image of a formula text. None for a formula that draws nothing (empty
// or only spaces); the error kFormulaTooLarge when the image would be larger
// than a canvas holds (it would be cut, and a cut image must not stand for
// the formula).
base::Result<std::optional<FormulaImage>> formula_png(std::string_view text, const fontset::FontSet& set,
                                                      const FormulaSettings& settings);
base::Result<std::optional<FormulaImageBase64>> formula_png_base64(std::string_view text,
                                                                   const fontset::FontSet& set,
                                                                   const FormulaSettings& settings);

// Stretches glyph points vertically in place by `stretch` (font units, y up).
// With a positive `band`, the top band of that height moves up rigidly and
// keeps its thickness (a radical's bar does not thicken) while the rest
// maps linearly below it; otherwise every y is scaled. x never changes.
void stretch_outline_y(std::span<font::OutlinePoint> points, float stretch, float band);

// The editor view as JSON: {"png":"<base64>","w":W,"h":H,"caret":{"x","top",
// "bot"} or null,"sel":{"x0","x1","top","bot"} or null}, coordinates in
// view pixels with one decimal. A formula too large for a canvas shows the
// part that fits.
std::string math_edit_render(const math::edit::MathEditor& editor, const fontset::FontSet& set,
                             const FormulaSettings& settings);

// A point of the view image placing the cursor, extending the selection;
// false for a point that is not finite or finds no caret stop.
bool math_edit_hit(math::edit::MathEditor& editor, const fontset::FontSet& set, const FormulaSettings& settings,
                   float x, float y);
bool math_edit_extend(math::edit::MathEditor& editor, const fontset::FontSet& set,
                      const FormulaSettings& settings, float x, float y);
// The cursor one line up (down = false) or down in the view.
bool math_edit_vnav(math::edit::MathEditor& editor, const fontset::FontSet& set, const FormulaSettings& settings,
                    bool down);

// Em size and margin of the editor view, in pixels.
inline constexpr float kEditViewSize = 48;
inline constexpr float kEditViewMargin = 7.68f;

}  // namespace snapshot
