/*
 * Both overloads pass characters one at a time to a shared helper, so they differ only in how they
 * walk the text.
 */
#include "shape/shape.h"

#include "base/utf8.h"

namespace shape {

namespace {

// An unmapped character becomes glyph 0 and still gets that glyph's advance.
ShapedGlyph shape_char(const font::Font& face, char32_t ch, std::size_t index) {
  const std::uint16_t glyph = face.glyph_for_char(ch).value_or(0);
  auto advance = face.advance(glyph);
  return ShapedGlyph{ch, index, glyph, advance.ok() ? *advance : std::uint16_t{0}};
}

}  // namespace

std::vector<ShapedGlyph> shape_run(const font::Font& face, std::string_view text) {
  std::vector<ShapedGlyph> glyphs;
  glyphs.reserve(base::utf8_scalar_count(text));
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t ch = base::next_scalar(text, pos);
    // The size before the push is the character index, not the byte offset: in "éa" the a has
    // index 1, though it starts at byte 2.
    glyphs.push_back(shape_char(face, ch, glyphs.size()));
  }
  return glyphs;
}

std::vector<ShapedGlyph> shape_run(const font::Font& face, std::u32string_view text) {
  std::vector<ShapedGlyph> glyphs;
  glyphs.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) glyphs.push_back(shape_char(face, text[i], i));
  return glyphs;
}

}  // namespace shape
