// Fonts embedded for a PDF: each face as a Type0 font with the Identity-H
// encoding over a CIDFontType2 font whose glyph ids are the TrueType glyph
// ids themselves, so content streams show text as 2-byte glyph ids. The font
// program is a subset holding only the glyphs used, named with a six-letter
// tag; a face that cannot be subset is embedded whole under its plain family
// name. A ToUnicode map lets readers copy and search the text.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "font/font.h"
#include "udf_pdf/writer.h"

namespace udf_pdf::font_embed {

// A glyph and the character it stands for.
struct ToUnicodePair {
  std::uint16_t glyph = 0;
  char32_t character = 0;

  friend bool operator==(const ToUnicodePair&, const ToUnicodePair&) = default;
};

// The font names already given in one file. Two subsets never share a name
// (a reader may take the second for the first): on a clash the later one's
// hash steps on to the next value until its name is free.
class FontNames {
 public:
  bool contains(std::string_view name) const { return names_.find(name) != names_.end(); }
  void add(std::string name) { names_.insert(std::move(name)); }

 private:
  std::set<std::string, std::less<>> names_;
};

// FNV-1a (32-bit) over the family's UTF-8 bytes, continued over the glyph
// ids in their order, each taken as one 16-bit value.
std::uint32_t subset_hash(std::string_view family, std::span<const std::uint16_t> glyphs);

// Six capital letters from the hash, letter i being "A" + ((hash >> 5i) mod
// 26), the first from the lowest bits.
std::string subset_tag(std::uint32_t hash);

// The ToUnicode CMap text for the pairs, in their order and in blocks of at
// most 100; a glyph listed more than once keeps its first character, and a
// value that is not a Unicode scalar value is left out. Characters beyond
// U+FFFF are written as UTF-16 surrogate pairs.
std::string to_unicode_cmap(std::span<const ToUnicodePair> pairs);

// Writes the five objects of one font, numbered n to n + 4: the Type0 font,
// its CID font, the font descriptor, the font program and the ToUnicode map;
// answers n, the number to put in the pages' /Font resources. `used_glyphs`
// are the glyph ids shown, each once, in order of first use; `to_unicode`
// the characters they stand for. The name goes into `names`.
//
// A face that cannot be subset is embedded whole; a collection member is cut
// out of its collection first, since a font program must be one face. Should
// even that fail, the descriptor names no program (readers substitute a font)
// and object n + 3 is an empty stream, so that the numbering holds.
std::int32_t embed_font(Writer& pdf, std::int32_t n, const font::Font& face, std::string_view base_family,
                        std::span<const std::uint16_t> used_glyphs, std::span<const ToUnicodePair> to_unicode,
                        FontNames& names);

}  // namespace udf_pdf::font_embed
