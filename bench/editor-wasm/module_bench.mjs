// The engine module under Node on a generated document: module size (and
// gzip), load to tn_init, tn_open, tn_render_strip over every strip of the
// first 20 pages at 1, 2 and 6 px/pt with a warm glyph cache (median and
// 99th percentile), tn_save_fast and tn_save, then the caret and format-state
// queries, caret moves, edits (each with its relayout: the shipped module
// lays out inside every edit), a keystroke cycle, and a typed character,
// Enter and Backspace mid-document with their relayout (and its parts).
// Prints one line per figure.
//   node module_bench.mjs editor_wasm.wasm generated.udf SOURCE_DIR [editor_wasm_bench.wasm]
// The size is the shipped module's; everything else runs in the benchmark
// module when it is given (the same exports, and the relayout switch).
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { performance } from 'node:perf_hooks';
import { readTable, runLine, fontLines } from '../../lib/editor-wasm/tests/module_exports.mjs';

const [wasmPath, udfPath, sourceDir, benchPath] = process.argv.slice(2);
const shipped = readFileSync(wasmPath);
const wasm = benchPath ? readFileSync(benchPath) : shipped;
const table = readTable(sourceDir);
const report = (label, value) => console.log(`${label.padEnd(44)} ${value}`);
const ms = (v) => (v < 0.1 ? `${(v * 1000).toFixed(1)} µs` : `${v.toFixed(2)} ms`);

report('module size', `${shipped.length} bytes, ${(shipped.length / 1024).toFixed(0)} KiB (gzip ${(gzipSync(shipped, { level: 9 }).length / 1024).toFixed(0)} KiB)`);

const loadStart = performance.now();
let memory;
const instance = new WebAssembly.Instance(new WebAssembly.Module(wasm), {
  env: { host_log(p, l) { console.error(new TextDecoder().decode(new Uint8Array(memory.buffer, p, l))); } },
});
memory = instance.exports.memory;
instance.exports.tn_init();
report('load to tn_init', ms(performance.now() - loadStart));

const x = { exports: instance.exports, mem: () => new Uint8Array(instance.exports.memory.buffer) };
for (const line of fontLines(sourceDir)) runLine(x, table, line);
runLine(x, table, 'tn_build_fonts');

const doc = readFileSync(udfPath);
const open = () => {
  const ptr = x.exports.tn_alloc(doc.length);
  x.mem().set(doc, ptr);
  const start = performance.now();
  const rc = x.exports.tn_open(ptr, doc.length);
  // The first layout waits for the first call that needs it.
  x.exports.tn_n_pages();
  const spent = performance.now() - start;
  x.exports.tn_free(ptr, doc.length);
  if (rc !== 0) throw new Error('tn_open failed');
  return spent;
};
const opens = [open(), open(), open()].sort((a, b) => a - b);
report(`tn_open and first layout (${x.exports.tn_n_pages()} pages, median of 3)`, ms(opens[1]));

const packedFree = (packed) => {
  const v = BigInt.asUintN(64, packed);
  const len = Number(v & 0xffffffffn);
  x.exports.tn_free(Number(v >> 32n), len);
  return len;
};

const pages = Math.min(20, x.exports.tn_n_pages());
for (const scale of [1, 2, 6]) {
  x.exports.tn_set_scale(scale);
  const strips = Math.ceil((x.exports.tn_page_h_pt() * scale) / 64);
  // Warm the glyph cache with one pass, then time a second.
  for (let p = 0; p < pages; p++) for (let k = 0; k < strips; k++) packedFree(x.exports.tn_render_strip(p, k));
  const samples = [];
  for (let p = 0; p < pages; p++) {
    for (let k = 0; k < strips; k++) {
      const start = performance.now();
      const packed = x.exports.tn_render_strip(p, k);
      samples.push(performance.now() - start);
      packedFree(packed);
    }
  }
  samples.sort((a, b) => a - b);
  const pick = (q) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))];
  report(`tn_render_strip ${scale} px/pt (${samples.length} strips)`, `median ${ms(pick(0.5))}, p99 ${ms(pick(0.99))}, max ${ms(samples[samples.length - 1])}`);
}

const saveFast = [];
for (let i = 0; i < 3; i++) {
  const start = performance.now();
  const len = packedFree(x.exports.tn_save_fast());
  saveFast.push(performance.now() - start);
  if (len === 0) throw new Error('tn_save_fast failed');
}
saveFast.sort((a, b) => a - b);
report('tn_save_fast (median of 3)', ms(saveFast[1]));
if (x.exports.tn_save) {
  const start = performance.now();
  packedFree(x.exports.tn_save());
  report('tn_save', ms(performance.now() - start));
} else {
  report('tn_save', 'not exported yet');
}

// ---- Caret, queries and edits (median of at least 50 calls each) ----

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
// A place in the middle of the body: the caret after a click on page 10.
const midPage = Math.min(10, x.exports.tn_n_pages() - 1);
const mid = x.exports.tn_hit_test(midPage, 200, 300);
x.exports.tn_set_caret(mid);
report('tn_hit_test', ms(median(() => x.exports.tn_hit_test(midPage, 200, 300))));
report('tn_caret_x + tn_caret_top', ms(median(() => x.exports.tn_caret_x() + x.exports.tn_caret_top())));
const textQueries = ['tn_state_font_family', 'tn_para_state', 'tn_url_at'];
const cycle = () => {
  for (const n of ['tn_caret_valid', 'tn_caret_page', 'tn_caret_x', 'tn_caret_top', 'tn_caret_h', 'tn_caret_off',
    'tn_sel_start', 'tn_has_multi_selection', 'tn_state_bold', 'tn_state_italic', 'tn_state_underline',
    'tn_state_strike', 'tn_state_sub', 'tn_state_sup', 'tn_state_alignment', 'tn_state_font_size', 'tn_is_dirty',
    'tn_can_undo', 'tn_can_redo', 'tn_n_pages', 'tn_state_marks']) x.exports[n]();
  for (const n of textQueries) packedFree(n === 'tn_url_at' ? x.exports.tn_url_at(x.exports.tn_caret_off()) : x.exports[n]());
};
report('one edit cycle\'s 24 queries, bare caret', ms(median(cycle)));
x.exports.tn_select_word(midPage, 200, 300, 1);
report('one edit cycle\'s 24 queries, a line selected', ms(median(cycle)));
x.exports.tn_select_all();
report('one edit cycle\'s 24 queries, all selected', ms(median(cycle, 5)));
x.exports.tn_set_caret(mid);
report('tn_set_caret', ms(median((i) => x.exports.tn_set_caret(mid + (i % 7)))));
report('tn_move down (code 3)', ms(median((i) => x.exports.tn_move(i % 2 ? 3 : 2, 0))));

const textArg = (text) => {
  const bytes = new TextEncoder().encode(text);
  const ptr = x.exports.tn_alloc(bytes.length);
  x.mem().set(bytes, ptr);
  return [ptr, bytes.length];
};
const [aPtr, aLen] = textArg('a');
x.exports.tn_set_caret(mid);
// Each edit apart from its relayout (benchmark module), then the relayout.
const apart = !!x.exports.tn_bench_defer_relayout;
const tag = apart ? 'apart from relayout' : 'with relayout';
if (apart) x.exports.tn_bench_defer_relayout(1);
const edits = [
  ['tn_insert one character', () => x.exports.tn_insert(aPtr, aLen)],
  ['tn_backspace', () => x.exports.tn_backspace()],
  ['tn_enter', () => x.exports.tn_enter()],
  ['tn_delete_word_back', () => x.exports.tn_delete_word_back()],
  ['tn_undo', () => x.exports.tn_undo()],
];
for (const [label, fn] of edits) report(`${label} (${tag})`, ms(median(fn)));
if (apart) {
  x.exports.tn_bench_relayout();
  const samples = [];
  for (let i = 0; i < 11; i++) {
    x.exports.tn_insert(aPtr, aLen);
    const start = performance.now();
    x.exports.tn_bench_relayout();
    samples.push(performance.now() - start);
  }
  samples.sort((a, b) => a - b);
  report('relayout after one typed character', ms(samples[5]));
  x.exports.tn_bench_defer_relayout(0);
}
// A keystroke as the page does it: the edit with its relayout, the dirty
// strips and renders of three pages, the queries.
const keystroke = () => {
  x.exports.tn_insert(aPtr, aLen);
  for (let p = midPage; p < midPage + 3 && p < x.exports.tn_n_pages(); p++) {
    const v = BigInt.asUintN(64, x.exports.tn_dirty_strips(p));
    const ptr = Number(v >> 32n);
    const len = Number(v & 0xffffffffn);
    const dirty = new Uint32Array(x.mem().slice(ptr, ptr + len).buffer);
    x.exports.tn_free(ptr, len);
    for (const k of dirty) packedFree(x.exports.tn_render_strip(p, k));
  }
  cycle();
};
report('keystroke: insert, relayout, strips of 3 pages, queries', ms(median(keystroke, 21)));

// A typed character, an Enter and a Backspace in the middle of the
// document, each with the relayout and caret index that follow it (as the
// shipped module runs them), then, in the benchmark module, the edit and
// the relayout with its caret index apart. Medians of 51, the caret put
// back in the middle (untimed) before each.
const keys = [
  ['typed character', () => x.exports.tn_insert(aPtr, aLen)],
  ['Enter', () => x.exports.tn_enter()],
  ['Backspace', () => x.exports.tn_backspace()],
];
const middle = (samples) => samples.sort((a, b) => a - b)[Math.floor(samples.length / 2)];
for (const [label, fn] of keys) {
  const whole = [];
  for (let i = 0; i < 51; i++) {
    x.exports.tn_set_caret(mid);
    const start = performance.now();
    fn();
    whole.push(performance.now() - start);
  }
  let parts = '';
  if (apart) {
    x.exports.tn_bench_defer_relayout(1);
    const edit = [], relayout = [];
    for (let i = 0; i < 51; i++) {
      x.exports.tn_set_caret(mid);
      const t0 = performance.now();
      fn();
      const t1 = performance.now();
      x.exports.tn_bench_relayout();
      edit.push(t1 - t0);
      relayout.push(performance.now() - t1);
    }
    x.exports.tn_bench_defer_relayout(0);
    parts = ` (edit ${ms(middle(edit))}, relayout and caret index ${ms(middle(relayout))})`;
  }
  report(`${label} mid-document, with relayout`, `${ms(middle(whole))}${parts}`);
}
x.exports.tn_free(aPtr, aLen);
x.exports.tn_select_all();
if (apart) x.exports.tn_bench_defer_relayout(1);
report(`bold on everything (${tag})`, ms(median(() => x.exports.tn_format(0), 5)));
report(`font size on everything (${tag})`, ms(median((i) => x.exports.tn_font_size(10 + (i % 2)), 5)));
if (apart) {
  const start = performance.now();
  x.exports.tn_bench_relayout();
  report('relayout after a change on everything', ms(performance.now() - start));
}
