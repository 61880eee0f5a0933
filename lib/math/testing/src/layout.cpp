/*
 * Condenses finished layouts into one 64-bit number and builds the font contexts and trees that
 * tests and benchmarks lay out. A digest takes its start value as an argument, so suite_digest
 * chains layouts by passing each result into the next call, and the final number depends on their
 * order as well as their content. The three tree builders use no random numbers, so equal
 * arguments give equal trees.
 */
#include "math/testing/layout.h"

#include <bit>
#include <string>

#include "math/parser.h"
#include "math/testing/tree.h"

namespace math::testing {

namespace {

struct Hasher {
  std::uint64_t h;
  void byte(std::uint8_t b) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  // Shifts take the low byte first, so the digest does not depend on the machine's byte order.
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // Hashing the bits instead of the value means that even a last-bit rounding difference counts,
  // and that 0.0 and -0.0 differ.
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
};

}  // namespace

// Members are fed one by one, so padding bytes inside the structs stay out. Reordering the members
// or the loops changes the digest of an unchanged layout.
std::uint64_t layout_digest(const MathLayout& l, std::uint64_t hash) {
  Hasher h{hash};
  for (const GlyphItem& g : l.glyphs) {
    for (float v : {g.x, g.y, g.size, g.scale_y, g.band}) h.f32(v);
    h.u32(g.glyph);
    h.byte(g.face);
    h.byte(g.font);
  }
  for (const Rule& r : l.rules) {
    for (float v : {r.x, r.y, r.width, r.height}) h.f32(v);
  }
  for (const CaretStop& c : l.carets) {
    h.u32(c.path.offset);
    h.u32(c.path.count);
    h.u32(c.index);
    for (float v : {c.x, c.top, c.bottom}) h.f32(v);
  }
  for (const SlotBox& s : l.slots) {
    h.u32(s.path.offset);
    h.u32(s.path.count);
    for (float v : {s.x, s.y, s.width, s.height}) h.f32(v);
  }
  for (const PathStep& p : l.path_steps) {
    h.u32(p.atom);
    h.u32(p.cell);
    h.byte(static_cast<std::uint8_t>(p.kind));
  }
  for (float v : {l.width, l.ascent, l.descent}) h.f32(v);
  return h.h;
}

// The context keeps the addresses of the fonts, so they must outlive it.
MathContext cambria_context(const font::Font& dejavu_math, const std::array<const font::Font*, 4>& caladea) {
  MathContext c;
  c.faces = caladea;
  c.math_font = &dejavu_math;
  c.alt_families = {caladea, {&dejavu_math, &dejavu_math, &dejavu_math, &dejavu_math}};
  return c;
}

MathContext cambria_math_context(const font::Font& dejavu_math) {
  MathContext c;
  c.faces = {&dejavu_math, &dejavu_math, &dejavu_math, &dejavu_math};
  // A font without constants leaves the context's defaults in place.
  if (const auto constants = dejavu_math.math_constants()) c.constants = *constants;
  c.math_font = &dejavu_math;
  return c;
}

std::uint64_t suite_digest(const MathContext& context, std::uint32_t trees) {
  static const char* const kFormulas[] = {
      "x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}",
      "\\sum_{i=1}^{n} i^2 = \\frac{n(n+1)(2n+1)}{6}",
      "\\left( \\int_0^1 f(x)\\,dx \\right)^{2} \\leq \\lim_{n\\to\\infty} \\|f_n\\|",
      "\\begin{pmatrix}a&b\\\\c\\end{pmatrix} \\hat{x}\\vec{v}\\tilde{y}\\bar{z}\\ddot{q}",
      "\\sqrt[3]{\\alpha\\beta\\gamma} \\left\\{ \\begin{bmatrix}1\\\\2\\\\3\\\\4\\\\5\\\\6\\end{bmatrix} \\right.",
  };
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const float size : {48.0f, 13.7f}) {
    for (const char* text : kFormulas) hash = layout_digest(typeset(text, context, size), hash);
    for (std::uint32_t seed = 1; seed <= trees; ++seed) {
      TreeOptions options;
      options.seed = seed;
      options.max_atoms = 6;
      options.max_depth = 4;
      hash = layout_digest(layout_list(generate_tree(options), context, size, {}), hash);
    }
  }
  return hash;
}

List long_list(std::size_t atoms) {
  static constexpr char32_t kChars[] = {U'x', U'+', U'y', U'-', U'z', U'=', U'2', U'a'};
  List list;
  list.reserve(atoms);
  for (std::size_t i = 0; i < atoms; ++i) {
    Atom a(field::Char{kChars[i % std::size(kChars)]});
    // Indices 0, 16, 32 and so on get the script. As 16 is a multiple of the eight characters, it
    // lands on an x each time.
    if (i % 16 == 0) a.sup = List(1, Atom(field::Char{U'2'}));
    list.push_back(std::move(a));
  }
  return list;
}

List square_matrix(std::size_t n) {
  field::Matrix m;
  m.kind = kParenMatrix;
  m.rows.assign(n, std::vector<List>(n, List(1, Atom(field::Char{U'1'}))));
  return List(1, Atom(std::move(m)));
}

// Builds from the inside out: depth 0 is a bare x, and depth 4 is a fence around y with the
// superscript sqrt(frac(x|2)).
List deep_nest(std::size_t depth) {
  List inner(1, Atom(field::Char{U'x'}));
  for (std::size_t i = 0; i < depth; ++i) {
    Atom a;
    switch (i % 4) {
      case 0: a = Atom(field::Frac{std::move(inner), List(1, Atom(field::Char{U'2'}))}); break;
      case 1: a = Atom(field::Sqrt{std::move(inner)}); break;
      case 2: a = Atom(field::Char{U'y'}); a.sup = std::move(inner); break;
      default: a = Atom(field::Fenced{std::move(inner), U'(', U')'}); break;
    }
    // The old list was moved from, so it is replaced before it is filled again.
    inner = List();
    inner.push_back(std::move(a));
  }
  return inner;
}

}  // namespace math::testing
