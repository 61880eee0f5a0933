// Times the changes of styles_media_bench.cpp inside the engine module under
// Node: a picture inserted at the start of the body and a named style that
// every body paragraph uses deleted, each with its undo, on generated
// documents of 75, 150 and 300 pages; prints the median of each (no
// threshold is checked).
//   node bench/editor-core/styles_media_wasm.mjs build/wasm/lib/editor-core/editor_core_wasm_check.wasm
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';

const module = new WebAssembly.Module(readFileSync(process.argv[2]));
const { exports } = new WebAssembly.Instance(module, {});
exports.__wasm_call_ctors?.();

const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rounds = Number(process.argv[3] ?? 50);
for (const pages of [75, 150, 300]) {
  exports.editor_core_bench_open(pages);
  exports.editor_core_bench_styles_media(0);
  for (const [op, name] of [[1, 'picture at body start + undo'], [2, 'delete_style used everywhere + undo']]) {
    const times = [];
    for (let i = 0; i < rounds; ++i) {
      const t = performance.now();
      exports.editor_core_bench_styles_media(op);
      times.push(performance.now() - t);
    }
    console.log(`${String(pages).padStart(3)} pages  ${name.padEnd(36)} ${median(times).toFixed(3)} ms`);
  }
}
