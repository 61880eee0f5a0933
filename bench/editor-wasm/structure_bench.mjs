// The engine module's structure exports under Node: the selection's
// rectangles of a paragraph and of the whole generated document, every
// table's guides, and rows, columns and merges in a 300-row table apart from
// their relayout (the benchmark module's switch). Medians of at least 50
// calls; prints one line per figure.
//   node structure_bench.mjs editor_wasm_bench.wasm generated.udf SOURCE_DIR
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { readTable, runLine, fontLines } from '../../lib/editor-wasm/tests/module_exports.mjs';

const [wasmPath, udfPath, sourceDir] = process.argv.slice(2);
const table = readTable(sourceDir);
const report = (label, value) => console.log(`${label.padEnd(52)} ${value}`);
const ms = (v) => (v < 0.1 ? `${(v * 1000).toFixed(1)} µs` : `${v.toFixed(2)} ms`);

let memory;
const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(wasmPath)), {
  env: { host_log(p, l) { console.error(new TextDecoder().decode(new Uint8Array(memory.buffer, p, l))); } },
});
memory = instance.exports.memory;
instance.exports.tn_init();
const x = { exports: instance.exports, mem: () => new Uint8Array(instance.exports.memory.buffer) };
const e = x.exports;
for (const line of fontLines(sourceDir)) runLine(x, table, line);
runLine(x, table, 'tn_build_fonts');
if (runLine(x, table, `tn_open\tfile:${udfPath}`) !== 'tn_open\ti:0') throw new Error('tn_open failed');

const packedFree = (packed) => {
  const v = BigInt.asUintN(64, packed);
  const len = Number(v & 0xffffffffn);
  e.tn_free(Number(v >> 32n), len);
  return len;
};
const median = (fn, n = 51) => {
  const samples = [];
  for (let i = 0; i < n; i++) {
    const start = performance.now();
    fn(i);
    samples.push(performance.now() - start);
  }
  samples.sort((a, b) => a - b);
  return samples[Math.floor(samples.length / 2)];
};

const pages = e.tn_n_pages();
const midPage = Math.min(10, pages - 1);
e.tn_select_word(midPage, 200, 300, 1);
let size = 0;
report('tn_sel_rects, a paragraph (goal < 0.1 ms)', ms(median(() => { size = packedFree(e.tn_sel_rects()); })));
e.tn_select_all();
const all = median(() => { size = packedFree(e.tn_sel_rects()); });
report(`tn_sel_rects, everything of ${pages} pages (goal < 40 ms)`, `${ms(all)}, ${(size / 1e6).toFixed(2)} MB`);
const guides = median(() => { size = packedFree(e.tn_all_table_guides()); });
report('tn_all_table_guides (goal < 5 ms)', `${ms(guides)}, ${(size / 1e3).toFixed(1)} kB`);

// A 300-row, 5-column table in a new document; the edits apart from their
// relayout.
e.tn_new();
e.tn_insert_table(300, 5);
const start = JSON.parse(runLine(x, table, 'tn_all_table_guides').slice('tn_all_table_guides\tt:'.length))[0].tableStart;
const intoRow = (row) => {
  e.tn_select_row_at(start, row);
  e.tn_set_caret(e.tn_sel_start());
};
e.tn_bench_defer_relayout(1);
intoRow(150);
report('tn_insert_row in a 300-row table (goal < 10 ms)', ms(median(() => e.tn_insert_row(0))));
intoRow(150);
const column = [];
for (let i = 0; i < 51; i++) {
  let t = performance.now();
  e.tn_insert_column(0);
  column.push(performance.now() - t);
  t = performance.now();
  e.tn_delete_column();
  column.push(performance.now() - t);
}
column.sort((a, b) => a - b);
report('tn_insert_column / tn_delete_column, same (goal < 10 ms)', ms(column[Math.floor(column.length / 2)]));
const merge = [];
for (let row = 0; row < 51; row++) {
  e.tn_select_row_at(start, row);
  const t = performance.now();
  if (e.tn_merge_cells() !== 1) throw new Error(`row ${row} did not merge`);
  merge.push(performance.now() - t);
}
merge.sort((a, b) => a - b);
report('tn_merge_cells of a row, same (goal < 10 ms)', ms(merge[25]));
const relayout = performance.now();
e.tn_bench_relayout();
report('relayout of the 300-row table', ms(performance.now() - relayout));
e.tn_bench_defer_relayout(0);
