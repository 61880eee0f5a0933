// Built only for the engine module: the reader and writer on the benchmark
// texts, called from bench/math/math_wasm_bench.mjs, which times the calls.
#include <string>

#include "math/edit/latex.h"
#include "math/parser.h"
#include "math/testing/tree.h"

namespace {
std::string text;
}

extern "C" void __wasm_call_ctors(void);

extern "C" __attribute__((export_name("bench_init"))) void bench_init() { __wasm_call_ctors(); }

// Prepares a generated text of `bytes` bytes (0: the quadratic formula) and
// answers its length.
extern "C" __attribute__((export_name("bench_prepare"))) unsigned bench_prepare(unsigned bytes) {
  text = bytes == 0 ? "x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}" : math::testing::benchmark_text(bytes);
  return static_cast<unsigned>(text.size());
}

// Reads and writes the prepared text `times` times; answers the written length.
extern "C" __attribute__((export_name("bench_parse_write"))) unsigned bench_parse_write(unsigned times) {
  std::size_t n = 0;
  for (unsigned i = 0; i < times; ++i) n += math::edit::list_to_latex(math::parse(text)).size();
  return static_cast<unsigned>(n);
}
