// Times the keys of typing_bench.cpp inside the engine module under Node:
// each key and its undo on the generated 300-page document, the caret in the
// middle of the body; prints the median of each (no threshold is checked).
//   node bench/editor-core/typing_wasm.mjs build/wasm/lib/editor-core/editor_core_wasm_check.wasm
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';

const module = new WebAssembly.Module(readFileSync(process.argv[2]));
const { exports } = new WebAssembly.Instance(module, {});
exports.__wasm_call_ctors?.();
exports.editor_core_bench_open(Number(process.argv[3] ?? 300));

const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rounds = Number(process.argv[4] ?? 200);
const keys = ['typed character', 'Enter', 'Backspace joining two paragraphs', 'Delete', 'word delete'];
for (const [code, name] of keys.entries()) {
  const key = [], undo = [];
  for (let i = 0; i < rounds; ++i) {
    let t = performance.now();
    exports.editor_core_bench_key(code);
    key.push(performance.now() - t);
    t = performance.now();
    exports.editor_core_bench_undo();
    undo.push(performance.now() - t);
  }
  console.log(`${name.padEnd(34)} ${median(key).toFixed(3)} ms, its undo ${median(undo).toFixed(3)} ms`);
}
exports.editor_core_bench_key(0);
const run = [];
for (let i = 0; i < rounds; ++i) {
  const t = performance.now();
  exports.editor_core_bench_key(5);
  run.push(performance.now() - t);
}
console.log(`${'character continuing a typing run'.padEnd(34)} ${median(run).toFixed(3)} ms`);
