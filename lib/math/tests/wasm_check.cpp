// Built only for the engine module: reads and writes formulas inside wasm32
// (libc++, the module's 8 MiB stack) and answers the source line of the first
// check that fails, or 0.
#include <string>

#include "math/edit/latex.h"
#include "math/parser.h"
#include "math/testing/tree.h"

#define CHECK(cond)               \
  do {                            \
    if (!(cond)) return __LINE__; \
  } while (0)

namespace {

using math::List;
using math::edit::list_to_latex;

std::string repeat(const char* s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

int check_language() {
  CHECK(list_to_latex(math::parse("x^2_i")) == "x^{2}_{i}");
  CHECK(list_to_latex(math::parse("\\alpha+\\beta")) == "\xCE\xB1+\xCE\xB2");
  CHECK(list_to_latex(math::parse("\\begin{pmatrix}1&2\\\\3&4\\\\\\end{pmatrix}")) ==
        "\\begin{pmatrix}1 & 2 \\\\ 3 & 4\\end{pmatrix}");
  CHECK(list_to_latex(math::parse("\\tnfont{99999999999999999999}{x}\\&\\text{\\}}")) == "x\\&\\text{\\}}");
  return 0;
}

int check_round_trip() {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    math::testing::TreeOptions o{.seed = seed, .max_atoms = 6, .max_depth = 4};
    const List tree = math::testing::generate_tree(o);
    const std::string text = list_to_latex(tree);
    const List back = math::parse(text);
    CHECK(back == math::testing::normalized(tree));
    CHECK(list_to_latex(back) == text);
  }
  return 0;
}

// Nesting far past the limit, with the module's stack.
int check_depth() {
  for (const std::size_t n : {300u, 10000u, 1000000u}) {
    const List tree = math::parse(repeat("{", n) + "x" + repeat("}", n) + "y");
    CHECK(tree.size() == 2);
    CHECK(list_to_latex(tree) == repeat("{", 256) + repeat("}", 256) + "y");
  }
  for (const char* piece : {"\\frac{", "\\mathbf{", "\\sqrt[", "\\left(", "^{", "\\begin{matrix}"}) {
    const List tree = math::parse(repeat(piece, 100000));
    const List again = math::parse(list_to_latex(tree));
    CHECK(math::parse(list_to_latex(again)) == again);
  }
  // A tree built by hand, deeper than the reader allows.
  List tree(1, math::Atom(math::field::Char{U'x'}));
  for (int i = 0; i < 100000; ++i) {
    math::Atom a(math::field::Frac{std::move(tree), {}});
    tree.clear();
    tree.push_back(std::move(a));
  }
  const List copy = tree;
  CHECK(copy == tree);
  CHECK(math::edit::latex_depth(tree) == math::kMaxDepth + 1);
  return 0;
}

}  // namespace

// Called explicitly, as the engine module does, so that the linker does not
// wrap exports in the WASI command start-up and exit code.
extern "C" void __wasm_call_ctors(void);

extern "C" __attribute__((export_name("math_check"))) int math_check() {
  __wasm_call_ctors();
  for (int (*check)() : {check_language, check_round_trip, check_depth}) {
    if (const int line = check()) return line;
  }
  return 0;
}
