// Find and replace, QR previews and copy and paste in the engine module under
// Node on a generated document; edits apart from their relayout in the
// benchmark module. Prints one line per figure.
//   node media_search_clipboard_bench.mjs editor_wasm_bench.wasm generated.udf SOURCE_DIR
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { readTable, runLine, fontLines } from '../../lib/editor-wasm/tests/module_exports.mjs';

const [wasmPath, udfPath, sourceDir] = process.argv.slice(2);
const table = readTable(sourceDir);
const report = (label, value) => console.log(`${label.padEnd(56)} ${value}`);
const ms = (v) => (v < 0.1 ? `${(v * 1000).toFixed(1)} µs` : `${v.toFixed(2)} ms`);

let memory;
const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(wasmPath)), {
  env: { host_log(p, l) { console.error(new TextDecoder().decode(new Uint8Array(memory.buffer, p, l))); } },
});
memory = instance.exports.memory;
instance.exports.tn_init();
const x = { exports: instance.exports, mem: () => new Uint8Array(instance.exports.memory.buffer) };
for (const line of fontLines(sourceDir)) runLine(x, table, line);
runLine(x, table, 'tn_build_fonts');

const doc = readFileSync(udfPath);
const docPtr = x.exports.tn_alloc(doc.length);
x.mem().set(doc, docPtr);
if (x.exports.tn_open(docPtr, doc.length) !== 0) throw new Error('tn_open failed');
const pages = x.exports.tn_n_pages();

const textArg = (text) => {
  const bytes = new TextEncoder().encode(text);
  const ptr = x.exports.tn_alloc(bytes.length);
  x.mem().set(bytes, ptr);
  return [ptr, bytes.length];
};
const packedFree = (packed) => {
  const v = BigInt.asUintN(64, packed);
  const len = Number(v & 0xffffffffn);
  x.exports.tn_free(Number(v >> 32n), len);
  return len;
};
const packedText = (packed) => {
  const v = BigInt.asUintN(64, packed);
  const [ptr, len] = [Number(v >> 32n), Number(v & 0xffffffffn)];
  const text = new TextDecoder().decode(x.mem().slice(ptr, ptr + len));
  x.exports.tn_free(ptr, len);
  return text;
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

// ---- Search ----
const [wordPtr, wordLen] = textArg('karar');
let count = 0;
let bytes = 0;
const searchAndRects = () => {
  count = x.exports.tn_search_set(wordPtr, wordLen, 0);
  bytes = packedFree(x.exports.tn_search_rects());
};
const t = median(searchAndRects);
report(`tn_search_set + tn_search_rects ("karar", ${count} matches, ${pages} pages)`, `${ms(t)} (${(bytes / 1e6).toFixed(2)} MB)`);
report('tn_search_next', ms(median(() => x.exports.tn_search_next())));

// Replace-all of about 10,000 matches, each undone (untimed) before the next.
const [queryPtr, queryLen] = textArg('e ');
const [replPtr, replLen] = textArg('E ');
const matches = x.exports.tn_search_set(queryPtr, queryLen, 1);
x.exports.tn_bench_defer_relayout(1);
let replaced = 0;
const samples = [];
for (let i = 0; i < 51; i++) {
  x.exports.tn_search_set(queryPtr, queryLen, 1);
  const start = performance.now();
  replaced = x.exports.tn_replace_all(replPtr, replLen);
  samples.push(performance.now() - start);
  x.exports.tn_undo();
}
samples.sort((a, b) => a - b);
report(`tn_replace_all (${replaced} of ${matches} matches, apart from relayout)`, ms(samples[25]));
x.exports.tn_replace_all(replPtr, replLen);
let start = performance.now();
x.exports.tn_bench_relayout();
report('relayout after it', ms(performance.now() - start));
x.exports.tn_undo();
x.exports.tn_bench_relayout();

// ---- QR preview ----
const [qrPtr, qrLen] = textArg('https://vatandas.uyap.gov.tr/dogrula?belge=' + 'ABCDEF0123456789'.repeat(7).slice(0, 107));
report(`tn_qr_preview (${qrLen} bytes)`, ms(median(() => packedFree(x.exports.tn_qr_preview(qrPtr, qrLen)))));

// ---- Copy and paste of everything ----
x.exports.tn_select_all();
let copied = '';
report('tn_copy, everything', ms(median(() => { copied = packedText(x.exports.tn_copy()); }, 11)));
report('tn_selected_html, everything', ms(median(() => packedFree(x.exports.tn_selected_html()), 11)));
report('tn_selected_rtf, everything', ms(median(() => packedFree(x.exports.tn_selected_rtf()), 11)));
const [copyPtr, copyLen] = textArg(copied);
// A few samples only: each pastes the whole document.
const pasteSamples = [];
for (let i = 0; i < 3; i++) {
  x.exports.tn_bench_defer_relayout(0);
  x.exports.tn_new();
  x.exports.tn_bench_defer_relayout(1);
  start = performance.now();
  x.exports.tn_paste(1, copyPtr, copyLen);
  pasteSamples.push(performance.now() - start);
}
pasteSamples.sort((a, b) => a - b);
report('tn_paste of everything into a blank document (apart from relayout, median of 3)', ms(pasteSamples[1]));
start = performance.now();
x.exports.tn_bench_relayout();
report(`relayout after it (${x.exports.tn_n_pages()} pages)`, ms(performance.now() - start));
x.exports.tn_bench_defer_relayout(0);
