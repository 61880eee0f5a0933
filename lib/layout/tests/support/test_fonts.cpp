/*
 * Supplies layout tests with fonts, either parsed from installed files or assembled in memory as
 * sfnt tables. Both routes end in font::Font::parse, where an error records a test failure and
 * aborts, so callers need no error path. The resolver owns its faces in a map keyed by family,
 * bold and italic, and relies on registration and lookup lowercasing the family the same way.
 */
#include "test_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sfnt_builder.h"
#include "support.h"

namespace layout_test {

std::string TestResolver::lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Adding the same family and style again replaces the earlier face and destroys it, so references
// already returned by resolve for it would dangle.
void TestResolver::add(std::string_view family, bool bold, bool italic, font::Font face) {
  faces_[{lower(family), bold, italic}] = std::make_unique<font::Font>(std::move(face));
}

// Expects `family` already lowercased, as the keys are; returns null when that exact style is
// missing.
const font::Font* TestResolver::find(const std::string& family, bool bold, bool italic) const {
  const auto it = faces_.find({family, bold, italic});
  return it == faces_.end() ? nullptr : it->second.get();
}

const font::Font& TestResolver::resolve(std::string_view family, bool bold, bool italic) const {
  ++calls_;
  const std::string key = lower(family);
  // Bold italic tries bold italic, bold, then regular; plain italic tries italic, then regular
  // twice, which is harmless.
  for (const auto& [b, i] : {std::pair{bold, italic}, std::pair{bold, false}, std::pair{false, false}}) {
    if (const font::Font* face = find(key, b, i)) return *face;
  }
  if (const font::Font* face = find(default_family_, false, false)) return *face;
  // Tests always register their default family; fail loudly otherwise.
  ADD_FAILURE() << "TestResolver: no face for " << family << " and no default";
  std::abort();
}

font::Font debian_face(const std::string& relative_path) {
  auto face = font::Font::parse(fonttest::read_file(fonttest::system_font(relative_path)));
  if (!face) {
    ADD_FAILURE() << relative_path << ": " << face.error().message();
    std::abort();
  }
  return *std::move(face);
}

const TestResolver& debian_resolver() {
  // The call counter is mutable, so it keeps running across all users of this one instance;
  // compare differences, not totals.
  static const TestResolver resolver = [] {
    TestResolver r;
    const struct {
      const char* family;
      const char* prefix;
      const char* styles[4];  // regular, bold, italic, bold italic
    } families[] = {
        {"Times New Roman", "liberation2/LiberationSerif-", {"Regular", "Bold", "Italic", "BoldItalic"}},
        {"Arial", "liberation2/LiberationSans-", {"Regular", "Bold", "Italic", "BoldItalic"}},
        {"Courier New", "liberation2/LiberationMono-", {"Regular", "Bold", "Italic", "BoldItalic"}},
        {"Calibri", "crosextra/Carlito-", {"Regular", "Bold", "Italic", "BoldItalic"}},
        {"Cambria", "crosextra/Caladea-", {"Regular", "Bold", "Italic", "BoldItalic"}},
    };
    for (const auto& f : families) {
      for (int s = 0; s < 4; ++s) {
        // s = 1 is bold, 2 italic and 3 both, matching the order of `styles`.
        r.add(f.family, s == 1 || s == 3, s >= 2, debian_face(std::string(f.prefix) + f.styles[s] + ".ttf"));
      }
    }
    r.add("Segoe UI Symbol", false, false, debian_face("dejavu/DejaVuSans.ttf"));
    r.add("Arial Unicode MS", false, false, debian_face("dejavu/DejaVuSans.ttf"));
    return r;
  }();
  return resolver;
}

font::Font make_face(const SyntheticFace& spec) {
  using namespace fonttest;
  auto chars = spec.chars;
  // Format 4 needs segments in ascending character order, and glyph numbers follow this order too.
  std::sort(chars.begin(), chars.end());
  // One segment per character, glyph i + 1 for the i-th, then the closing
  // segment of format 4.
  std::vector<Segment> segments;
  std::vector<std::uint16_t> advances = {spec.notdef_advance};
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const auto ch = static_cast<std::uint16_t>(chars[i].first);
    // The delta is added modulo 65536: for 'A' (65) at i = 0 it is 1 - 65 = -64, stored as 65472,
    // and 65 + 65472 wraps to glyph 1.
    segments.push_back({ch, ch, static_cast<std::uint16_t>(i + 1 - ch)});
    advances.push_back(chars[i].second);
  }
  // 0xFFFF + 1 wraps to 0, the notdef glyph.
  segments.push_back({0xFFFF, 0xFFFF, 1});
  // One empty outline per advance, notdef included, keeps the glyph count equal in maxp, hhea,
  // hmtx and loca.
  const std::vector<Bytes> glyphs(advances.size());
  auto [glyf, loca] = glyf_loca(glyphs);
  const Bytes bytes = sfnt({
      {"head", head_table(true, spec.units_per_em)},
      {"maxp", maxp_table(static_cast<std::uint16_t>(glyphs.size()))},
      {"hhea", hhea_table(static_cast<std::uint16_t>(advances.size()), spec.ascender, spec.descender, spec.line_gap)},
      {"hmtx", hmtx_table(advances)},
      {"loca", loca},
      {"glyf", glyf},
      {"cmap", cmap_table({{3, 1, cmap4(segments)}})},
  });
  auto face = font::Font::parse(bytes);
  if (!face) {
    ADD_FAILURE() << "synthetic face: " << face.error().message();
    std::abort();
  }
  return *std::move(face);
}

SyntheticFace ascii_face(std::uint16_t advance, std::uint16_t space_advance, std::uint16_t tab_advance) {
  SyntheticFace spec;
  spec.chars.push_back({U'\t', tab_advance});
  spec.chars.push_back({U' ', space_advance});
  // Stops at 0x7E, since 0x7F is the DEL control character.
  for (char32_t c = 0x21; c < 0x7F; ++c) spec.chars.push_back({c, advance});
  return spec;
}

}  // namespace layout_test
