// Times the list operations of list_bench.cpp inside the engine module under
// Node: Enter on item 2 of a 1 000 and a 10 000 item text list, and
// converting all lists to list paragraphs and back; each undone untimed;
// prints the medians (no threshold is checked).
//   node bench/editor-core/list_wasm.mjs build/wasm/lib/editor-core/editor_core_wasm_check.wasm
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';

const module = new WebAssembly.Module(readFileSync(process.argv[2]));
const { exports } = new WebAssembly.Instance(module, {});
exports.__wasm_call_ctors?.();

const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const time = (what, rounds) => {
  const out = [];
  for (let i = 0; i < rounds; ++i) {
    const t = performance.now();
    exports.editor_core_bench_list(what);
    out.push(performance.now() - t);
    exports.editor_core_bench_undo();
  }
  return median(out);
};
for (const items of [1000, 10000]) {
  exports.editor_core_bench_list_open(items);
  const rounds = items > 1000 ? 15 : 60;
  const enter = time(0, rounds);
  const toAttributes = time(1, rounds);
  exports.editor_core_bench_list(1);  // the list as list paragraphs, kept
  const toText = time(2, rounds);
  console.log(`${String(items).padStart(6)} items: Enter on item 2 ${enter.toFixed(3)} ms, ` +
              `to list paragraphs ${toAttributes.toFixed(3)} ms, to text lists ${toText.toFixed(3)} ms`);
}
