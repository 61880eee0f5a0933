// Random sequences of the engine's formula calls, mixed with typing, caret
// moves, deletion and undo, on a generated one-page document: no crash, and
// the document keeps the editor's invariants after every call.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "editor_core/testing/invariants.h"
#include "editor_wasm/engine.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

// Reads a whole file as raw bytes; the empty braces stand for the end-of-stream iterator. A file
// that can't be opened gives an empty vector.
std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One engine, built on first use and never deleted, serves all inputs, so the fonts are loaded
// once. Its state therefore carries over from one input to the next, and the fuzzer entry has to
// reset it.
editor_wasm::Engine& engine() {
  static editor_wasm::Engine* instance = [] {
    auto* e = new editor_wasm::Engine();
    e->add_font("times new roman", false, false,
                read_file("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"));
    // The name passed here, not the file's own family name, is what the font is registered under.
    e->add_font("Cambria", false, false, read_file("/usr/share/fonts/truetype/crosextra/Caladea-Regular.ttf"));
    e->add_font("Cambria Math", false, false, read_file("/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf"));
    e->build_fonts();
    return e;
  }();
  return *instance;
}

// Generates and writes the document once; each run opens these same bytes. A failed write leaves
// them empty, and the check on open follows.
const std::vector<std::uint8_t>& document() {
  static const std::vector<std::uint8_t> bytes = [] {
    auto written = udf_io::write::write_udf(udf_model::testing::generate_pages(1, 7));
    return written ? std::move(*written) : std::vector<std::uint8_t>{};
  }();
  return bytes;
}

// The input's bytes, then bytes drawn from a generator seeded by the whole
// input, so that a short input still drives a long sequence of calls.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
    // FNV-1a over the whole input: the order of the bytes matters, and the same input gives the
    // same seed, so a failing sequence can be repeated.
    for (std::size_t i = 0; i < size; ++i) state_ = (state_ ^ data[i]) * 0x100000001b3ull;
  }
  std::uint8_t byte() {
    if (at_ < size_) return data_[at_++];
    // A splitmix64 step: the state advances by a fixed odd constant, and the mixed value's low
    // byte is returned. Unlike a reader that gives zeros at its end, this one never runs dry.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint8_t>(z ^ (z >> 31));
  }
  // Mixes ordinary counts with edge values, for arguments of any meaning: byte 251 picks entry 251
  // % 12 = 11, the smallest integer.
  std::int32_t small() {
    static constexpr std::array<std::int32_t, 12> values = {0, 1, 2, 3, 5, 8, 13, 40, -1, 255, 0x7fffffff,
                                                            std::numeric_limits<std::int32_t>::min()};
    return values[byte() % values.size()];
  }
  std::int32_t offset() {
    // The length is taken anew on each call, since earlier calls change the text.
    const std::int32_t n = static_cast<std::int32_t>(engine().state_for_tests()->editor.doc.text.size());
    const std::uint8_t b = byte();
    if (b >= 250) return b == 250 ? -3 : std::numeric_limits<std::int32_t>::max();
    // Scales 0 to 249 over the positions 0 to n: with n = 99, 125 gives 50 and 249 gives 99, the
    // end of the text. The product is formed in 64 bits so that a long text can't overflow it.
    return n == 0 ? 0 : static_cast<std::int32_t>(b * static_cast<std::int64_t>(n + 1) / 250);
  }
  float number() {
    static constexpr std::array<float, 10> values = {0.0f, 4.0f, 12.0f, 36.0f, 200.0f, 1.0f, -5.0f,
                                                     std::numeric_limits<float>::quiet_NaN(),
                                                     std::numeric_limits<float>::infinity(), 123.5f};
    return values[byte() % values.size()];
  }
  // Several pieces are incomplete on their own, such as a single dollar sign or an open brace.
  // Successive inserts can join them into a formula or leave it broken.
  std::string_view text() {
    static constexpr std::array<std::string_view, 18> pieces = {
        "$x$",  "$$", "$", "\\frac{a}{b}", " ", "\t", "\n", "a", "5", "x^2", "\\$", "$$\\sqrt{2}$$",
        "ğüş", "",   "{", "\\begin{matrix}a&b\\\\c\\end{matrix}", "\xc2\xb8", "\\quad"};
    return pieces[byte() % pieces.size()];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  std::uint64_t state_ = 0xcbf29ce484222325ull;
};

// Makes one choice out of 40; an action with several case labels comes up more often, and typing
// has three.
void call(editor_wasm::Engine& e, Input& in) {
  switch (in.byte() % 40) {
    case 0: case 1: case 2: e.insert(in.text()); break;
    case 3: e.set_caret(in.offset()); break;
    case 4: e.set_selection(in.offset(), in.offset()); break;
    case 5: e.backspace(); break;
    case 6: e.delete_forward(); break;
    case 7: e.undo(); break;
    case 8: e.redo(); break;
    case 9: e.undo_group(in.byte() & 1); break;
    case 10: case 11: e.convert_dollar_math(in.small()); break;
    case 12: e.insert_formula(in.text()); break;
    case 13: e.set_formula(in.offset(), in.text()); break;
    case 14: e.formula_latex(in.offset()); e.formula_size(in.offset()); break;
    case 15: e.set_formula_size(in.number()); break;
    case 16: e.set_formula_italic(in.small()); e.set_formula_bold(in.small()); break;
    case 17: e.set_formula_font(in.byte() & 1 ? "Cambria" : "   "); break;
    // Nothing pairs the math calls with a begin: they may come before one, after the end, or
    // follow a second begin.
    case 18: e.math_begin(in.text()); break;
    // An odd byte leads to a letter, so 3 then 27 gives b; an even one leads to an edge value that
    // may be no character at all.
    case 19: e.math_char(in.byte() & 1 ? 'a' + in.byte() % 26 : in.small()); break;
    case 20: e.math_insert(in.small()); break;
    case 21: e.math_insert_latex(in.text()); break;
    case 22: e.math_func(in.byte() & 1 ? "sin" : "x y"); break;
    case 23: e.math_bigop(in.byte() & 1 ? 0x2211 : in.small()); break;
    case 24: e.math_accent(in.small()); break;
    case 25: e.math_fenced(in.small(), '('); break;
    // Sizes may be zero, negative or the largest integer.
    case 26: e.math_matrix(in.small(), in.small(), in.small()); break;
    case 27: e.math_matrix_op(in.small()); break;
    case 28: e.math_nav(in.small()); e.math_select(in.small()); break;
    case 29: e.math_vnav(in.small()); break;
    case 30: e.math_click(in.number(), in.number()); break;
    case 31: e.math_extend(in.number(), in.number()); break;
    case 32: e.math_backspace(); e.math_delete(); break;
    case 33: e.math_delete_selection(); e.math_select_all(); break;
    case 34: e.math_undo(); e.math_redo(); break;
    case 35: e.math_bold_selection(); e.math_italic_selection(); e.math_font_selection(in.small()); break;
    case 36: e.math_latex(); e.math_selected_latex(); e.math_has_selection(); break;
    // Rendering happens in a quarter of this case's turns, about one call in 160.
    case 37: if (in.byte() % 4 == 0) e.math_render(); break;
    case 38: e.math_end(); break;
    default: e.move(in.small(), in.byte() & 1); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  editor_wasm::Engine& e = engine();
  if (e.open(document()) != 0) std::abort();
  // Ends any formula edit and puts back the formula settings that an earlier input may have left
  // on the shared engine, so that this run starts from the same ones.
  e.math_end();
  e.set_formula_font("");
  e.set_formula_size(12);
  e.set_formula_bold(0);
  e.set_formula_italic(-1);
  Input in(data, size);
  // Even an empty input makes all 48 calls, on generated bytes.
  for (int calls = 0; calls < 48; ++calls) {
    call(e, in);
    // Checking after each call means that the last call made is the one that broke the document.
    const std::string broken = editor_core::testing::check_invariants(e.state_for_tests()->editor);
    if (!broken.empty()) {
      std::fprintf(stderr, "invariant broken: %s\n", broken.c_str());
      std::abort();
    }
  }
  return 0;
}
