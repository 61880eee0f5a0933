// Built only for wasm32: formula images and the editor's view inside the
// engine module's toolchain, driven from Node (formula_wasm.mjs), which hands
// the faces over. The native test compares the digest with its own; the
// formula benchmark times keystrokes.
//
// Exports (numbers; bytes through memory from formula_alloc):
//   formula_alloc(len) -> address
//   formula_add_face(family, family_len, bold, italic, bytes, bytes_len)
//   formula_digest() -> the digest of formula_digest.h
//   formula_keystrokes(atoms, count) -> the length of the last view record
//       after typing `count` characters, each followed by the whole view,
//       into a formula of `atoms` atoms
//   formula_left_right(atoms, count) -> moves made by `count` left-right
//       pairs in the middle of a formula of `atoms` atoms
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formula_digest.h"
#include "math/edit/editor.h"
#include "math/edit/latex.h"
#include "math/testing/layout.h"
#include "snapshot/fontset.h"
#include "snapshot/formula_image.h"
#include "wasm_module.h"

namespace {

struct State {
  std::vector<snapshot::fontset::FaceBytes> faces;
  snapshot::fontset::FontSet fonts;
  bool ready = false;
};

State& state() { return wasm_module::state<State>(); }

const snapshot::fontset::FontSet& fonts() {
  State& s = state();
  if (!s.ready) {
    s.fonts = snapshot::fontset::FontSet::from_bytes(std::move(s.faces));
    s.ready = true;
  }
  return s.fonts;
}

}  // namespace

extern "C" {

__attribute__((export_name("formula_alloc"))) std::uint32_t formula_alloc(std::uint32_t len) {
  state();
  return wasm_module::alloc(len);
}

__attribute__((export_name("formula_add_face"))) void formula_add_face(std::uint32_t family, std::uint32_t family_len,
                                                                       std::uint32_t bold, std::uint32_t italic,
                                                                       std::uint32_t bytes, std::uint32_t bytes_len) {
  state().faces.push_back(wasm_module::take_face(family, family_len, bold != 0, italic != 0, bytes, bytes_len));
}

__attribute__((export_name("formula_digest"))) std::uint64_t formula_digest() {
  return snapshot_test::formula_digest(fonts());
}

__attribute__((export_name("formula_keystrokes"))) std::uint32_t formula_keystrokes(std::uint32_t atoms,
                                                                                     std::uint32_t count) {
  auto editor = math::edit::MathEditor::from_latex(math::edit::list_to_latex(math::testing::long_list(atoms)));
  std::string view;
  for (std::uint32_t i = 0; i < count; ++i) {
    editor.insert_char(U'x');
    view = snapshot::math_edit_render(editor, fonts(), snapshot::FormulaSettings{});
  }
  return static_cast<std::uint32_t>(view.size());
}

__attribute__((export_name("formula_left_right"))) std::uint32_t formula_left_right(std::uint32_t atoms,
                                                                                     std::uint32_t count) {
  auto editor = math::edit::MathEditor::from_latex(math::edit::list_to_latex(math::testing::long_list(atoms)));
  for (std::uint32_t i = 0; i < atoms / 2; ++i) editor.move_left();
  std::uint32_t moves = 0;
  for (std::uint32_t i = 0; i < count; ++i) moves += editor.move_left() + editor.move_right();
  return moves;
}

}  // extern "C"
