// Formula images and the structural editor's view: a formula layout drawn
// into an RGB canvas and encoded as PNG.
#include "snapshot/formula_image.h"

#include <algorithm>
#include <cmath>

#include "base/number_text.h"
#include "math/layout.h"
#include "raster/raster.h"
#include "snapshot/base64.h"
#include "snapshot/canvas.h"
#include "snapshot/image_encoding.h"

namespace snapshot {

namespace {

// The 0.25 factors in formula_png_base64 are the inverse of this value, so the two must change
// together.
constexpr float kPixelsPerPoint = 4;
constexpr float kMinPoints = 4;
constexpr float kMaxPoints = 200;
constexpr std::uint32_t kBlack = 0x000000;

// The nearest integer, halves away from zero, held inside the range that
// canvas coordinates can use (anything beyond lies off every canvas).
std::int32_t nearest(double v) {
  // NaN is the one value unequal to itself. It has to leave here, because clamp would pass it on
  // and converting it to an integer is undefined.
  if (!(v == v)) return 0;
  const double r = std::round(v);
  // The bounds are half the 32-bit range, so the cast cannot overflow; infinities land on them
  // too.
  return static_cast<std::int32_t>(std::clamp(r, -2147483648.0 / 2, 2147483647.0 / 2));
}

// The point (x0, y0) is where the layout's origin falls on the canvas, with y0 on the baseline. A
// glyph without a face or an outline is skipped, and the others are still drawn.
void draw_glyphs(Canvas& canvas, const math::MathLayout& layout, const math::MathContext& context, double x0,
                 double y0) {
  std::vector<font::OutlinePoint> points;
  for (const math::GlyphItem& item : layout.glyphs) {
    const font::Font* face = math::face_of(context, item.font, item.face);
    if (face == nullptr) continue;
    auto outline = face->outline(item.glyph);
    if (!outline.ok() || outline->empty()) continue;
    raster::GlyphBitmap bitmap;
    // Stretching edits points in place, so it works on a copy of the outline's points. Their
    // number and order stay the same, which keeps the outline's contour ends valid for the copy.
    if (item.scale_y != 1.0f) {
      const auto source = outline->points();
      points.assign(source.begin(), source.end());
      stretch_outline_y(points, item.scale_y, item.band);
      bitmap = raster::rasterize(points, outline->contour_ends(), face->units_per_em(), item.size);
    } else {
      bitmap = raster::rasterize(*outline, face->units_per_em(), item.size);
    }
    if (bitmap.empty()) continue;
    canvas.blit_coverage(bitmap, nearest(x0 + item.x), nearest(y0 + item.y), kBlack);
  }
}

// Each edge is rounded by itself, so rules that share an edge still meet after rounding. The pixel
// width therefore depends on position: 1.2 wide from 10.0 covers 10 to 11, but from 10.4 it covers
// 10 to 12. A rule whose two edges round to the same pixel is not drawn.
void draw_rules(Canvas& canvas, const math::MathLayout& layout, double x0, double y0) {
  for (const math::Rule& rule : layout.rules) {
    const std::int64_t left = nearest(x0 + rule.x);
    const std::int64_t top = nearest(y0 + rule.y);
    const std::int64_t right = nearest(x0 + rule.x + rule.width);
    const std::int64_t bottom = nearest(y0 + rule.y + rule.height);
    if (right <= left || bottom <= top) continue;
    canvas.fill_rect(left, top, right - left, bottom - top, Rgb{0, 0, 0});
  }
}

// A grey dotted frame around an empty slot: every third pixel of its edges.
void draw_slot_boxes(Canvas& canvas, const math::MathLayout& layout, double x0, double y0) {
  // Keeps a tenth of the old colour and adds grey: white 255 becomes 161 and black 0 becomes 135.
  // The bounds check must come first, since the pixel is read before it is written and the casts
  // would wrap negative coordinates.
  auto tint = [&](std::int64_t x, std::int64_t y) {
    if (!canvas.contains(x, y)) return;
    const Rgb old = canvas.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    auto channel = [](std::uint8_t c) {
      return static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(c) * 0.1f + 135.0f + 0.5f));
    };
    canvas.put(x, y, Rgb{channel(old.r), channel(old.g), channel(old.b)});
  };
  const std::int64_t width = canvas.width();
  const std::int64_t height = canvas.height();
  for (const math::SlotBox& box : layout.slots) {
    const std::int64_t X0 = nearest(x0 + box.x);
    const std::int64_t X1 = nearest(x0 + box.x + box.width);
    const std::int64_t Y0 = nearest(y0 + box.y);
    const std::int64_t Y1 = nearest(y0 + box.y + box.height);
    if (X0 >= X1) continue;
    // Only the part on the canvas is walked: a box far off it costs nothing.
    const std::int64_t x_end = std::min(X1, width);
    const std::int64_t y_end = std::min(Y1, height);
    // Moves a negative start forward by whole steps of three, so the dots keep the phase they
    // would have had from the true edge: -7 gives -7 + 9 = 2.
    auto first_on = [](std::int64_t start) { return start >= 0 ? start : start + ((-start + 2) / 3) * 3; };
    for (std::int64_t x = first_on(X0); x < x_end; x += 3) tint(x, Y0);
    for (std::int64_t x = first_on(X0); x < x_end; x += 3) tint(x, Y1 - 1);
    // The vertical edges start at the same corner as the horizontal ones, so a visible top left
    // corner is tinted twice: on white, 161 and then 151.
    for (std::int64_t y = first_on(Y0); y < y_end; y += 3) tint(X0, y);
    for (std::int64_t y = first_on(Y0); y < y_end; y += 3) tint(X1 - 1, y);
  }
}

math::MathContext context_for(const fontset::FontSet& set, const FormulaSettings& settings) {
  return math_fonts(set, settings, build_alt_families(set));
}

// Whether a canvas of this size holds it whole (a larger one is cut).
bool fits_canvas(double width, double height) {
  // The product is taken in double, so large sides cannot overflow it. A NaN side fails the
  // comparisons and counts as not fitting.
  return width <= kMaxCanvasSide && height <= kMaxCanvasSide && width * height <= double{kMaxCanvasPixels};
}

}  // namespace

// NaN is replaced first because clamp would return it unchanged. Infinities and other out-of-range
// sizes go to the nearer limit: 2 becomes 4, and 500 becomes 200.
float formula_point_size(float size) {
  if (std::isnan(size)) return 12;
  return std::clamp(size, kMinPoints, kMaxPoints);
}

// Lengthens an outline while its top band keeps its thickness: points in the band are only
// shifted, and those below are scaled to fill the rest. With y from 0 to 1000, stretch 2 and band
// 100, the cut is 900 and the lift 1000; 950 moves to 1950, while 450 is scaled by 1900/900 to
// 950. Both formulas send the cut to 1900, so the outline does not tear there.
void stretch_outline_y(std::span<font::OutlinePoint> points, float stretch, float band) {
  if (points.empty()) return;
  float ymin = points[0].y, ymax = points[0].y;
  for (const auto& p : points) {
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  const float cut = ymax - band;
  const float low = stretch * ymin;
  const float high = stretch * ymax - band;
  // The band needs outline below it, or the divisor would be zero or negative, and the scaled part
  // must keep a positive height. Otherwise every point is scaled alike.
  if (band > 0 && cut > ymin && high > low) {
    const float lift = (stretch - 1) * ymax;
    const float scale = (high - low) / (cut - ymin);
    for (auto& p : points) {
      p.y = p.y >= cut ? p.y + lift : low + (p.y - ymin) * scale;
    }
    return;
  }
  for (auto& p : points) p.y *= stretch;
}

// There are three outcomes: an image, an empty optional when there is nothing to draw or the
// encoder returns no bytes, and an error when the picture exceeds the canvas limits.
base::Result<std::optional<FormulaImage>> formula_png(std::string_view text, const fontset::FontSet& set,
                                                      const FormulaSettings& settings) {
  const math::MathContext context = context_for(set, settings);
  const float pixels = formula_point_size(settings.size) * kPixelsPerPoint;
  const math::MathLayout layout = math::typeset(text, context, pixels);
  if (layout.glyphs.empty() && layout.rules.empty()) return std::optional<FormulaImage>{};

  // The margin goes on all four sides and grows with the type size. At 12 points, which is 48
  // pixels, it is 5.76, so a layout 100 pixels wide gets ceil(111.52) = 112.
  const double margin = 0.12 * double{pixels};
  const double width = std::max(std::ceil(2 * margin + double{layout.width}), 1.0);
  const double height = std::max(std::ceil(2 * margin + double{layout.ascent} + double{layout.descent}), 1.0);
  // This must precede the canvas: it bounds both sides before they are cast to integers, and
  // refuses a formula rather than cutting it.
  if (!fits_canvas(width, height)) return base::Err{std::string(kFormulaTooLarge)};

  Canvas canvas(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  const double x0 = margin;
  const double y0 = margin + double{layout.ascent};
  draw_glyphs(canvas, layout, context, x0, y0);
  draw_rules(canvas, layout, x0, y0);

  FormulaImage image;
  image.png = encode_png_rgb(canvas);
  if (image.png.empty()) return std::optional<FormulaImage>{};
  image.width = canvas.width();
  image.height = canvas.height();
  // Measured from the baseline down, bottom margin included, so that a caller can set the image on
  // a text line. Rounding the height up may leave a fraction of a pixel below it.
  image.descent = static_cast<float>(std::clamp(margin + double{layout.descent}, 0.0, height));
  return std::optional<FormulaImage>(std::move(image));
}

base::Result<std::optional<FormulaImageBase64>> formula_png_base64(std::string_view text,
                                                                   const fontset::FontSet& set,
                                                                   const FormulaSettings& settings) {
  auto image = TRY(formula_png(text, set, settings));
  if (!image) return std::optional<FormulaImageBase64>{};
  FormulaImageBase64 out;
  out.png = base64_encode(image->png);
  // Pixels go back to points here, so 112 pixels are reported as 28. The PNG itself keeps its full
  // resolution.
  out.width = static_cast<float>(image->width) * 0.25f;
  out.height = static_cast<float>(image->height) * 0.25f;
  out.descent = image->descent * 0.25f;
  return std::optional<FormulaImageBase64>(std::move(out));
}

// Returns a JSON object with the picture, its pixel size, and the caret and selection, each null
// when the editor reports none. The strings written are fixed keys and base64, so nothing needs
// escaping.
std::string math_edit_render(const math::edit::MathEditor& editor, const fontset::FontSet& set,
                             const FormulaSettings& settings) {
  const math::MathContext context = context_for(set, settings);
  // The size is the fixed view size, not settings.size. Hit testing and vertical movement use the
  // same one, and must, or clicks would miss what is drawn. The caret and selection below are also
  // found in this very layout.
  const math::MathLayout layout = editor.layout(context, kEditViewSize);
  const double margin = kEditViewMargin;
  // Sides beyond a canvas's limits are cut here, before any integer
  // conversion; the canvas then keeps what fits.
  auto side = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::ceil(v), 4.0, double{kMaxCanvasSide})); };
  // Each side is at least 4 pixels, so an empty layout still gives a picture.
  Canvas canvas(side(double{layout.width} + 2 * margin),
                side(double{layout.ascent} + double{layout.descent} + 2 * margin));
  const double x0 = margin;
  const double y0 = double{layout.ascent} + margin;
  draw_glyphs(canvas, layout, context, x0, y0);
  draw_rules(canvas, layout, x0, y0);
  draw_slot_boxes(canvas, layout, x0, y0);

  std::string out = "{\"png\":\"";
  out += base64_encode(encode_png_rgb(canvas));
  out += "\",\"w\":";
  base::append_decimal(out, canvas.width());
  out += ",\"h\":";
  base::append_decimal(out, canvas.height());
  out += ",\"caret\":";
  // Layout positions are shifted by the same x0 and y0 as the drawing, so the caret and selection
  // are in picture pixels.
  if (const auto caret = editor.find_caret(layout)) {
    out += "{\"x\":";
    base::append_fixed(out, double{caret->x} + x0, 1);
    out += ",\"top\":";
    base::append_fixed(out, y0 + double{caret->top}, 1);
    out += ",\"bot\":";
    base::append_fixed(out, y0 + double{caret->bottom}, 1);
    out += "}";
  } else {
    out += "null";
  }
  out += ",\"sel\":";
  if (const auto rect = editor.selection_rect(layout)) {
    out += "{\"x0\":";
    base::append_fixed(out, x0 + double{rect->left}, 1);
    out += ",\"x1\":";
    base::append_fixed(out, x0 + double{rect->right}, 1);
    out += ",\"top\":";
    base::append_fixed(out, y0 + double{rect->top}, 1);
    out += ",\"bot\":";
    base::append_fixed(out, y0 + double{rect->bottom}, 1);
    out += "}";
  } else {
    out += "null";
  }
  out += "}";
  return out;
}

namespace {

// A view point as a layout point: the baseline lies at the ascent of a fresh
// layout plus the margin.
template <class Fn>
bool at_view_point(math::edit::MathEditor& editor, const fontset::FontSet& set, const FormulaSettings& settings,
                   float x, float y, Fn&& fn) {
  // A rejected point returns before any layout is made, and the editor is not asked to move.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const math::MathContext context = context_for(set, settings);
  const float ascent = editor.layout(context, kEditViewSize).ascent;
  const float lx = x - kEditViewMargin;
  const float ly = y - (ascent + kEditViewMargin);
  // Finite input can still give a non-finite result if the ascent is not finite or the subtraction
  // overflows.
  if (!std::isfinite(lx) || !std::isfinite(ly)) return false;
  return fn(context, lx, ly);
}

}  // namespace

bool math_edit_hit(math::edit::MathEditor& editor, const fontset::FontSet& set, const FormulaSettings& settings,
                   float x, float y) {
  return at_view_point(editor, set, settings, x, y, [&](const math::MathContext& context, float lx, float ly) {
    return editor.set_cursor_to_point(context, kEditViewSize, lx, ly);
  });
}

bool math_edit_extend(math::edit::MathEditor& editor, const fontset::FontSet& set,
                      const FormulaSettings& settings, float x, float y) {
  return at_view_point(editor, set, settings, x, y, [&](const math::MathContext& context, float lx, float ly) {
    return editor.extend_to_point(context, kEditViewSize, lx, ly);
  });
}

// Moving up or down depends on where things lie in the layout, hence the context and view size. No
// point is involved, so there is nothing to convert.
bool math_edit_vnav(math::edit::MathEditor& editor, const fontset::FontSet& set, const FormulaSettings& settings,
                    bool down) {
  const math::MathContext context = context_for(set, settings);
  return down ? editor.move_down(context, kEditViewSize) : editor.move_up(context, kEditViewSize);
}

}  // namespace snapshot
