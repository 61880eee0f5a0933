// The engine module under Node on a generated document: module size (and
// gzip), load to tn_init, tn_open, tn_render_strip over every strip of the
// first 20 pages at 1, 2 and 6 px/pt with a warm glyph cache (median and
// 99th percentile), and
// tn_save_fast. Prints one line per figure.
//   node module_bench.mjs editor_wasm.wasm generated.udf SOURCE_DIR
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { performance } from 'node:perf_hooks';
import { readTable, runLine, fontLines } from '../../lib/editor-wasm/tests/module_exports.mjs';

const [wasmPath, udfPath, sourceDir] = process.argv.slice(2);
const wasm = readFileSync(wasmPath);
const table = readTable(sourceDir);
const report = (label, value) => console.log(`${label.padEnd(44)} ${value}`);
const ms = (v) => `${v.toFixed(2)} ms`;

report('module size', `${(wasm.length / 1024).toFixed(0)} KiB (gzip ${(gzipSync(wasm, { level: 9 }).length / 1024).toFixed(0)} KiB)`);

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
  const spent = performance.now() - start;
  x.exports.tn_free(ptr, doc.length);
  if (rc !== 0) throw new Error('tn_open failed');
  return spent;
};
const opens = [open(), open(), open()].sort((a, b) => a - b);
report(`tn_open (${x.exports.tn_n_pages()} pages, median of 3)`, ms(opens[1]));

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
