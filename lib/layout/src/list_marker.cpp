// Shaping and placing a list paragraph's marker.
#include <algorithm>

#include "base/numeric.h"
#include "layout/lists.h"
#include "shape/shape.h"

namespace layout {

namespace {
constexpr std::u32string_view kBullet = U"\u2022";
// The marker ends at most this far before the text.
constexpr float kMaxMarkerGap = 4.0f;
}  // namespace

// An empty result means no marker is drawn: the paragraph is not bulleted and is either not
// numbered or has no number text. When both flags are set the bullet wins and `marker_text` is
// ignored.
std::vector<MarkerGlyph> list_marker_glyphs(const udf_model::Paragraph& paragraph, const StyleEntry& default_style,
                                            const FontResolver& resolver, float text_start_x,
                                            std::string_view marker_text) {
  std::vector<MarkerGlyph> out;
  const bool numbered = paragraph.numbered && !marker_text.empty();
  if (!paragraph.bulleted && !numbered) return out;

  const font::Font& face = resolver.resolve(default_style.family, default_style.bold, default_style.italic);
  const float scale = font_scale(face, default_style.size);
  const float reach = std::max(base::finite_or(paragraph.left_indent, 0.0f),
                               std::max(base::finite_or(paragraph.hanging, 0.0f), 0.0f));
  // A quarter of the reach, up to the cap: a reach of 10 gives a gap of 2.5, one of 36 gives 4 and
  // not 9.
  const float gap = std::min(0.25f * reach, kMaxMarkerGap);

  const auto shaped = paragraph.bulleted ? shape::shape_run(face, kBullet) : shape::shape_run(face, marker_text);
  if (shaped.empty()) return out;
  if (paragraph.bulleted) {
    const float advance = static_cast<float>(shaped[0].advance) * scale;
    // The left limit wins over the gap: with text at 100, a reach of 18 and an advance of 16, the
    // bullet starts at 82, not 80, and ends 2 before the text.
    out.push_back({std::max(text_start_x - gap - advance, text_start_x - reach), shaped[0].glyph, advance});
    return out;
  }
  // The total width is needed before the first glyph can be placed, because the number is aligned
  // by its right end.
  float width = 0;
  for (const shape::ShapedGlyph& g : shaped) width += static_cast<float>(g.advance) * scale;
  float x = std::max(text_start_x - gap - width, text_start_x - reach);
  out.reserve(shaped.size());
  for (const shape::ShapedGlyph& g : shaped) {
    const float advance = static_cast<float>(g.advance) * scale;
    out.push_back({x, g.glyph, advance});
    x += advance;
  }
  return out;
}

}  // namespace layout
