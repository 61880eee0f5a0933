/*
 * Folds everything into one running hash, first the formula images and then four renders of a
 * single editor whose state carries from step to step. The order of calls is therefore part of the
 * result, and changing any input, size or edit changes the digest on both sides.
 */
#include "formula_digest.h"

#include <bit>
#include <string>
#include <string_view>

#include "snapshot/formula_image.h"

namespace snapshot_test {

namespace {

struct Hash {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // Unsigned overflow wraps modulo 2^64, as the hash needs; zero bytes leave h unchanged.
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 0x100000001b3ull;
    }
  }
  void text(std::string_view s) { bytes(s.data(), s.size()); }
  // Hashes the value in memory order, so digests agree only between builds of the same endianness;
  // wasm is little-endian.
  void u32(std::uint32_t v) { bytes(&v, sizeof v); }
};

}  // namespace

std::uint64_t formula_digest(const snapshot::fontset::FontSet& set) {
  Hash hash;
  for (const char* text : {"x", "x=\\frac{-b\\pm\\sqrt{b^{2}-4ac}}{2a}", "\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}",
                           "\\sqrt{\\frac{\\frac{1}{2}}{\\frac{3}{4}}}", "\\sum_{i=1}^{n} i^{2}",
                           "\\hat{a}\\vec{v}\\left[ \\int_{0}^{1} f \\right]", "\\mathbf{Ab}\\tnfont{2}{c}"}) {
    for (const float size : {4.0f, 12.0f, 31.5f}) {
      snapshot::FormulaSettings settings;
      settings.size = size;
      const auto image = snapshot::formula_png(text, set, settings);
      if (!image.ok() || !image->has_value()) {
        // An error and an empty result leave the same marker, so a formula drawn on one side only
        // still shows.
        hash.text("none");
        continue;
      }
      hash.bytes((*image)->png.data(), (*image)->png.size());
      hash.u32((*image)->width);
      hash.u32((*image)->height);
      // The exact bits count: a descent off by one rounding step changes the digest.
      hash.u32(std::bit_cast<std::uint32_t>((*image)->descent));
    }
  }
  const snapshot::FormulaSettings settings;
  math::edit::MathEditor editor;
  hash.text(snapshot::math_edit_render(editor, set, settings));
  for (const char32_t c : std::u32string_view(U"x+(a")) editor.insert_char(c);
  editor.insert_frac();
  editor.insert_char(U'1');
  hash.text(snapshot::math_edit_render(editor, set, settings));
  editor.select_all();
  editor.select_left();
  hash.text(snapshot::math_edit_render(editor, set, settings));
  // The results of these three calls are dropped; their effect is hashed only through the render
  // that follows.
  snapshot::math_edit_vnav(editor, set, settings, true);
  snapshot::math_edit_hit(editor, set, settings, 20.5f, 30.25f);
  snapshot::math_edit_extend(editor, set, settings, 200, 10);
  hash.text(snapshot::math_edit_render(editor, set, settings));
  return hash.h;
}

}  // namespace snapshot_test
