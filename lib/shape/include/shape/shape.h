// Text shaping for one face: one glyph per character with the face's
// horizontal advance. No kerning, no glyph substitution, no mark positioning,
// no reordering; control characters and spaces are shaped like any other.
// Callers scale advances by size / units_per_em and pick fallback faces for
// characters that come back as glyph 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "font/font.h"

namespace shape {

struct ShapedGlyph {
  char32_t ch = 0;
  std::size_t index = 0;      // position in the run, in characters
  std::uint16_t glyph = 0;    // 0 when the face does not map the character
  std::uint16_t advance = 0;  // font units; 0 when it cannot be read

  friend bool operator==(const ShapedGlyph&, const ShapedGlyph&) = default;
};

// UTF-8 text; an invalid byte sequence is one U+FFFD character.
std::vector<ShapedGlyph> shape_run(const font::Font& face, std::string_view text);
// The same for text already held as characters.
std::vector<ShapedGlyph> shape_run(const font::Font& face, std::u32string_view text);

}  // namespace shape
