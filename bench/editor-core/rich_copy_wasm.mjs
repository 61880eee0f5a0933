// Times the rich copies of rich_copy_bench.cpp inside the engine module
// under Node, the whole body of a generated 300-page document selected: the
// HTML copy, the RTF copy (body text only), the fragment, and the fragment
// pasted into a blank document; prints the median of each (no threshold is
// checked).
//   node bench/editor-core/rich_copy_wasm.mjs build/wasm/lib/editor-core/editor_core_wasm_check.wasm [pages] [rounds]
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';

const module = new WebAssembly.Module(readFileSync(process.argv[2]));
const { exports } = new WebAssembly.Instance(module, {});
exports.__wasm_call_ctors?.();
const pages = Number(process.argv[3] ?? 300);
const rounds = Number(process.argv[4] ?? 9);
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const forms = [
  ['HTML copy', 0, 0],
  ['RTF copy (body text only)', 1, 1],
  ['fragment', 2, 0],
  ['fragment and paste into a blank document', 3, 0],
];
for (const [name, what, textOnly] of forms) {
  exports.editor_core_bench_rich_open(pages, textOnly);
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    const t = performance.now();
    exports.editor_core_bench_rich(what);
    times.push(performance.now() - t);
  }
  console.log(`${name.padEnd(42)} ${median(times).toFixed(1)} ms`);
}
