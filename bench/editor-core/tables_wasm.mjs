// Times the table operations of tables_bench.cpp inside the engine module
// under Node: each operation on a 30-page generated document holding a
// 6-column table of 300 and of 3,000 rows, its undo not timed; prints the
// median of each (no threshold is checked).
//   node bench/editor-core/tables_wasm.mjs build/wasm/lib/editor-core/editor_core_wasm_check.wasm
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';

const module = new WebAssembly.Module(readFileSync(process.argv[2]));
const { exports } = new WebAssembly.Instance(module, {});
exports.__wasm_call_ctors?.();

const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rounds = Number(process.argv[3] ?? 30);
const ops = ['insert row', 'delete row', 'insert column', 'delete column', 'merge two cells',
  'split a merged cell', 'select column', 'border style', 'Tab in the last cell'];
for (const rows of [300, 3000]) {
  exports.editor_core_bench_table_open(rows);
  for (const [code, name] of ops.entries()) {
    const times = [];
    for (let i = 0; i < rounds; ++i) {
      exports.editor_core_bench_table_place(code);
      const t = performance.now();
      exports.editor_core_bench_table_op(code);
      times.push(performance.now() - t);
      if (code !== 6) exports.editor_core_bench_undo();
      if (code === 5) exports.editor_core_bench_undo();
    }
    console.log(`${String(rows).padStart(5)} rows  ${name.padEnd(22)} ${median(times).toFixed(3)} ms`);
  }
}
