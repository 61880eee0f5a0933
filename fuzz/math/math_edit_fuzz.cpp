// The structural formula editor driven by bytes: the first byte gives the
// length of a formula text that follows, the rest is a sequence of
// operations (one byte each, with argument bytes after some). Every step is
// rendered as the formula box's view. After each one the cursor and the
// anchor resolve, the history holds at most its limit, the text reads back
// as the tree (up to the writer's normalisations) and does not nest deeper
// than the reader reads (unless the starting text already did).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "math/edit/editor.h"
#include "math/edit/latex.h"
#include "math/parser.h"
#include "math/testing/tree.h"
#include "snapshot/fontset.h"
#include "snapshot/formula_image.h"

namespace {

// Each input drives one editor state, changed in place by up to 48 operations and checked after
// each one. The starting formula, the operation bytes and their arguments all come from one
// forward-moving reader, so an operation that takes arguments shifts the meaning of everything
// behind it. Hit testing, vertical moves and rendering share one font set, loaded once per
// process. A condition that does not hold aborts, which is how the fuzzer notices it.
void require(bool condition) {
  if (!condition) std::abort();
}

// A path that cannot be opened gives an empty vector, because the stream's iterators then start at
// the end.
std::vector<std::uint8_t> read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const snapshot::fontset::FontSet& font_set() {
  static const snapshot::fontset::FontSet set = [] {
    const std::string dir = "/usr/share/fonts/truetype/";
    std::vector<snapshot::fontset::FaceBytes> faces;
    faces.push_back({"Cambria", false, false, read(dir + "crosextra/Caladea-Regular.ttf")});
    faces.push_back({"Cambria", false, true, read(dir + "crosextra/Caladea-Italic.ttf")});
    faces.push_back({"Cambria Math", false, false, read(dir + "dejavu/DejaVuMathTeXGyre.ttf")});
    return snapshot::fontset::FontSet::from_bytes(std::move(faces));
  }();
  return set;
}

// The index may equal the list's size, since a position is a gap between atoms: a list of three
// atoms has positions 0 to 3. A null list means the path no longer leads anywhere in the tree.
bool resolves(const math::edit::MathEditor& e, const math::edit::Position& p) {
  const math::List* list = math::edit::slot_ref(e.root(), p.path);
  return list != nullptr && p.index <= list->size();
}

// Reading past the end yields zeros or a shorter view, so an operation cut off in its arguments
// still runs. at_ never passes size_, which keeps size_ - at_ from wrapping.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  std::string_view take(std::size_t n) {
    n = std::min(n, size_ - at_);
    const std::string_view s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Maps 0..255 to -40..470 in steps of 2, so that points at negative coordinates occur too.
float coordinate(std::uint8_t b) { return static_cast<float>(b) * 2.0f - 40.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  // The inner read runs first: a first byte of 3 makes the next three bytes the formula and the
  // fifth byte the first operation.
  math::edit::MathEditor e = math::edit::MathEditor::from_latex(in.take(in.next()));
  const std::uint32_t start_depth = math::edit::latex_depth(e.root());
  snapshot::FormulaSettings settings;
  const auto& set = font_set();
  for (int steps = 0; steps < 48 && !in.done(); ++steps) {
    const std::uint8_t op = in.next();
    // The low five bits choose the operation and, for some, the top bit a variant: 4 and 132 both
    // insert a script, with false and true.
    switch (op % 32) {
      // With the top bit set the character lies in U+2200 to U+22FF, the mathematical operators;
      // otherwise it is the plain byte.
      case 0: e.insert_char(static_cast<char32_t>(in.next()) | (op >= 128 ? 0x2200u : 0u)); break;
      case 1: e.insert_frac(); break;
      case 2: e.insert_sqrt(); break;
      case 3: e.insert_root(); break;
      case 4: e.insert_script(op >= 128); break;
      case 5: e.insert_bigop(op >= 128 ? U'\u2211' : U'\u222B'); break;
      case 6: e.insert_func(in.take(in.next() % 8)); break;
      case 7: e.insert_accent(in.next()); break;
      case 8: e.insert_fenced(in.next(), in.next()); break;
      case 9: e.insert_matrix(in.next() % 6, in.next() % 6, in.next()); break;
      case 10: e.insert_latex(in.take(in.next() % 32)); break;
      case 11: e.backspace(); break;
      case 12: e.delete_fwd(); break;
      case 13: e.delete_selection(); break;
      case 14: e.move_left(); break;
      case 15: e.move_right(); break;
      case 16: snapshot::math_edit_vnav(e, set, settings, op >= 128); break;
      case 17: snapshot::math_edit_hit(e, set, settings, coordinate(in.next()), coordinate(in.next())); break;
      case 18: e.select_left(); break;
      case 19: e.select_right(); break;
      case 20: e.select_all(); break;
      case 21: snapshot::math_edit_extend(e, set, settings, coordinate(in.next()), coordinate(in.next())); break;
      case 22: e.set_selection_font(in.next()); break;
      case 23: e.toggle_selection_bold(); break;
      case 24: e.toggle_selection_italic(); break;
      case 25: e.matrix_add_row(); break;
      case 26: e.matrix_del_row(); break;
      case 27: e.matrix_add_col(); break;
      case 28: e.matrix_del_col(); break;
      case 29: e.undo(); break;
      case 30: e.redo(); break;
      default: e.snap(); break;
    }
    require(resolves(e, e.cursor()));
    require(!e.anchor() || resolves(e, *e.anchor()));
    require(e.undo_depth() <= math::edit::kMaxUndo);
    // The ceiling is fixed before the first edit, so a formula that starts too deep may stay so
    // but may not grow deeper.
    require(math::edit::latex_depth(e.root()) <= std::max(start_depth, math::kMaxDepth));
    const std::string json = snapshot::math_edit_render(e, set, settings);
    // rfind at position 0 can only match the start. That test comes first because back() needs a
    // non-empty string.
    require(json.rfind("{\"png\":\"", 0) == 0 && json.back() == '}');
  }
  // Checked once, on the final tree, and skipped when that tree is deeper than the parser reads,
  // where the text could not give it back.
  if (math::edit::latex_depth(e.root()) <= math::kMaxDepth) {
    require(math::parse(e.to_latex()) == math::testing::normalized(e.root()));
  }
  return 0;
}
