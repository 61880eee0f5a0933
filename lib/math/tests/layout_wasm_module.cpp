// Built only for wasm32: the typesetter inside the engine module's toolchain,
// driven from Node (layout_wasm.mjs). Node hands over DejaVu Math TeX Gyre and
// Caladea's four faces; the module answers digests of the same layouts the
// native test digests, and times typesetting for bench/math.
//
// Exports (numbers; bytes through memory from layout_alloc):
//   layout_alloc(len) -> address
//   layout_add_face(slot, bytes, len) -> 1 when the face parses (slot 0 DejaVu
//       Math, 1-4 Caladea regular, italic, bold, bold italic)
//   layout_digest(kind, trees) -> suite digest (kind 0 "Cambria", 1 "Cambria Math")
//   layout_prepare(kind, input, count) -> atoms prepared: input 0 the quadratic
//       formula's text, 1 `count` generated formulas, 2 a list of `count` atoms,
//       3 a count x count matrix, 4 `count` nested structures
//   layout_run(times) -> glyph items of the last layout
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "font/font.h"
#include "math/edit/latex.h"
#include "math/layout.h"
#include "math/parser.h"
#include "math/testing/layout.h"
#include "math/testing/tree.h"

extern "C" void __wasm_call_ctors(void);

namespace {

struct State {
  std::array<std::optional<font::Font>, 5> faces;
  math::MathContext context;
  std::string text;                // input 0 and 1: texts to parse and lay out
  std::vector<std::string> texts;
  math::List tree;                 // inputs 2-4: a tree to lay out
};

State& state() {
  static bool constructed = false;
  if (!constructed) {
    constructed = true;
    __wasm_call_ctors();
  }
  static State instance;
  return instance;
}

bool set_context(std::uint32_t kind) {
  State& s = state();
  for (const auto& f : s.faces) {
    if (!f) return false;
  }
  s.context = kind == 0 ? math::testing::cambria_context(*s.faces[0], {&*s.faces[1], &*s.faces[2], &*s.faces[3],
                                                                        &*s.faces[4]})
                        : math::testing::cambria_math_context(*s.faces[0]);
  return true;
}

}  // namespace

extern "C" {

__attribute__((export_name("layout_alloc"))) std::uint32_t layout_alloc(std::uint32_t len) {
  state();
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(std::malloc(len == 0 ? 1 : len)));
}

__attribute__((export_name("layout_add_face"))) std::int32_t layout_add_face(std::uint32_t slot, std::uint32_t bytes,
                                                                             std::uint32_t len) {
  if (slot >= 5) return 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes);
  auto face = font::Font::parse(std::vector<std::uint8_t>(data, data + len));
  std::free(reinterpret_cast<void*>(bytes));
  if (!face) return 0;
  state().faces[slot] = *std::move(face);
  return 1;
}

__attribute__((export_name("layout_digest"))) std::uint64_t layout_digest(std::uint32_t kind, std::uint32_t trees) {
  if (!set_context(kind)) return 0;
  return math::testing::suite_digest(state().context, trees);
}

__attribute__((export_name("layout_prepare"))) std::uint32_t layout_prepare(std::uint32_t kind, std::uint32_t input,
                                                                            std::uint32_t count) {
  if (!set_context(kind)) return 0;
  State& s = state();
  s.texts.clear();
  s.tree.clear();
  switch (input) {
    case 0:
      s.texts.push_back("x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}");
      break;
    case 1:
      for (std::uint32_t seed = 1; seed <= count; ++seed) {
        math::testing::TreeOptions o{.seed = seed, .max_atoms = 6, .max_depth = 3};
        s.texts.push_back(math::edit::list_to_latex(math::testing::generate_tree(o)));
      }
      break;
    case 2: s.tree = math::testing::long_list(count); break;
    case 3: s.tree = math::testing::square_matrix(count); break;
    default: s.tree = math::testing::deep_nest(count); break;
  }
  return static_cast<std::uint32_t>(s.texts.size() + s.tree.size());
}

__attribute__((export_name("layout_run"))) std::uint32_t layout_run(std::uint32_t times) {
  State& s = state();
  std::size_t items = 0;
  for (std::uint32_t i = 0; i < times; ++i) {
    if (s.texts.empty()) {
      items = math::layout_list(s.tree, s.context, 48, {}).glyphs.size();
    } else {
      for (const std::string& text : s.texts) items = math::typeset(text, s.context, 48).glyphs.size();
    }
  }
  return static_cast<std::uint32_t>(items);
}

}  // extern "C"
