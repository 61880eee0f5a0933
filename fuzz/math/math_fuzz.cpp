// Any bytes as formula text: reading never fails; what it reads, written and
// read again, is stable after that one round (the same tree and the same
// text), and a copy of a tree equals it.
//
// The text is then typeset with Debian's DejaVu Math TeX Gyre and Caladea,
// the mathematical font damaged by the input: its first byte gives a number
// of patches (0-7), each three bytes, a 16-bit offset into the MATH table and
// the byte to put there; the rest is the formula. Every number laid out is
// finite, every glyph id lies inside the face that draws it, and the
// top-level list has one caret stop more than atoms.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "font/font.h"
#include "math/edit/latex.h"
#include "math/layout.h"
#include "math/parser.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::uint8_t> read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Faces {
  std::vector<std::uint8_t> dejavu_bytes;
  std::optional<font::Font> dejavu;
  std::optional<font::Font> caladea;
  std::uint64_t math_offset = 0;
  std::uint64_t math_length = 0;
};

const Faces& faces() {
  static const Faces f = [] {
    Faces out;
    out.dejavu_bytes = read("/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf");
    if (auto face = font::Font::parse(out.dejavu_bytes)) {
      if (const auto math = face->table(font::make_tag("MATH"))) {
        out.math_offset = math->offset;
        out.math_length = math->length;
      }
      out.dejavu = *std::move(face);
    }
    if (auto face = font::Font::parse(read("/usr/share/fonts/truetype/crosextra/Caladea-Regular.ttf"))) {
      out.caladea = *std::move(face);
    }
    return out;
  }();
  return f;
}

bool finite(float v) { return std::isfinite(v); }

void check_layout(const math::MathLayout& l, const math::MathContext& context, std::size_t atoms) {
  require(finite(l.width) && finite(l.ascent) && finite(l.descent));
  for (const math::GlyphItem& g : l.glyphs) {
    require(finite(g.x) && finite(g.y) && finite(g.size) && finite(g.scale_y) && finite(g.band));
    const font::Font* face = math::face_of(context, g.font, g.face);
    require(face != nullptr && g.glyph < face->num_glyphs());
  }
  for (const math::Rule& r : l.rules) require(finite(r.x) && finite(r.y) && finite(r.width) && finite(r.height));
  for (const math::SlotBox& s : l.slots) require(finite(s.x) && finite(s.y) && finite(s.width) && finite(s.height));
  std::size_t top = 0;
  for (const math::CaretStop& c : l.carets) {
    require(finite(c.x) && finite(c.top) && finite(c.bottom));
    require(std::uint64_t{c.path.offset} + c.path.count <= l.path_steps.size());
    top += c.path.count == 0;
  }
  require(top == atoms + 1);
}

void typeset(const std::uint8_t* data, std::size_t size) {
  const Faces& f = faces();
  if (!f.dejavu || !f.caladea || size == 0) return;
  const std::size_t patches = data[0] % 8;
  if (size < 1 + 3 * patches) return;
  std::optional<font::Font> damaged;
  if (patches > 0 && f.math_length > 0) {
    std::vector<std::uint8_t> bytes = f.dejavu_bytes;
    for (std::size_t i = 0; i < patches; ++i) {
      const std::uint8_t* p = data + 1 + 3 * i;
      const std::uint64_t at = f.math_offset + ((std::uint64_t{p[0]} << 8 | p[1]) % f.math_length);
      if (at < bytes.size()) bytes[at] = p[2];
    }
    if (auto face = font::Font::parse(std::move(bytes))) damaged = *std::move(face);
  }
  const font::Font& math_font = damaged ? *damaged : *f.dejavu;
  const std::string_view text(reinterpret_cast<const char*>(data + 1 + 3 * patches), size - 1 - 3 * patches);
  if (text.size() > 4096) return;
  const math::List tree = math::parse(text);

  math::MathContext cambria;
  cambria.faces = {&*f.caladea, &*f.caladea, &*f.caladea, &*f.caladea};
  cambria.math_font = &math_font;
  math::MathContext cambria_math;
  cambria_math.faces = {&math_font, &math_font, &math_font, &math_font};
  if (const auto constants = math_font.math_constants()) cambria_math.constants = *constants;
  cambria_math.math_font = &math_font;
  cambria.alt_families = {cambria_math.faces};
  for (const math::MathContext* context : {&cambria, &cambria_math}) {
    for (const float size : {48.0f, 0.37f, 9.0e5f}) check_layout(math::layout_list(tree, *context, size, {}), *context, tree.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const math::List first = math::parse(text);
  const math::List once = math::parse(math::edit::list_to_latex(first));
  const std::string written = math::edit::list_to_latex(once);
  const math::List twice = math::parse(written);
  require(twice == once);
  require(math::edit::list_to_latex(twice) == written);
  require(math::edit::latex_depth(twice) <= math::kMaxDepth);
  const math::List copy = first;
  require(copy == first);
  typeset(data, size);
  return 0;
}
