// The page renderer in the engine module, timed under Node on the document
// the native benchmark renders (bench_render), with the background module it
// names registered as the page registers it: the first page at 96 and
// 300 dpi, one 64-row strip at 96 dpi, and the page's strip signatures.
// "warm" keeps the module's glyph cache and prepared pictures between
// repetitions, "cold" empties the glyph cache before each, "first paint"
// also the background and picture caches. Only the rendering is timed; the
// canvas is hashed once afterwards, outside the timing, to check that the
// page was painted. Prints the median time of each figure.
//   node render_wasm_bench.mjs snapshot_render_wasm.wasm generated.udf [MODULE_IMAGE]
// (the CMake target bench_render_wasm writes both files and runs this).
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { loadRenderer, kDpi96 } from '../../lib/snapshot/tests/render_wasm.mjs';

const kDpi300 = 300 / 72;
const kStripFirstRow = 6 * 64;
const kModuleReference = 'resources/modules/adalet/1.png';

const modulePath = process.argv[4];
const modules =
  modulePath && readFileSync(modulePath).length > 0 ? [{ reference: kModuleReference, path: modulePath }] : [];
const { exports: x } = loadRenderer(process.argv[2], process.argv[3], modules);
if (modules.length === 0) console.log('(the document names no background module)');

// Median milliseconds of one call, over batches of `inner` calls.
function time(label, fn, inner, prepare = () => {}) {
  for (let i = 0; i < 3; ++i) {
    prepare();
    fn();  // compile and warm up
  }
  const samples = [];
  const deadline = performance.now() + 1500;
  while (samples.length < 15 || (performance.now() < deadline && samples.length < 200)) {
    let spent = 0;
    for (let i = 0; i < inner; ++i) {
      prepare();
      const start = performance.now();
      fn();
      spent += performance.now() - start;
    }
    samples.push(spent / inner);
  }
  samples.sort((a, b) => a - b);
  const median = samples[samples.length >> 1];
  if (x.render_last_hash() === 0n) throw new Error(`${label}: nothing was painted`);
  console.log(`${label.padEnd(34)} ${median.toFixed(3).padStart(9)} ms`);
}

const rows96 = x.render_page_rows(kDpi96);
const rows300 = x.render_page_rows(kDpi300);
const page96 = () => x.render_paint(0, kDpi96, 0, rows96, 1);
const page300 = () => x.render_paint(0, kDpi300, 0, rows300, 1);
const strip = () => x.render_paint(0, kDpi96, kStripFirstRow, kStripFirstRow + 64, 1);
const clear = () => x.render_clear_glyphs();
const clearAll = () => {
  x.render_clear_glyphs();
  x.render_clear_pictures();
};

time('page 96 dpi, warm', page96, 2);
time('page 96 dpi, cold', page96, 2, clear);
time('page 96 dpi, first paint', page96, 1, clearAll);
time('page 300 dpi, warm', page300, 1);
time('page 300 dpi, cold', page300, 1, clear);
time('page 300 dpi, first paint', page300, 1, clearAll);
time('strip 64 rows at 96 dpi, warm', strip, 20);
time('strip 64 rows at 96 dpi, cold', strip, 20, clear);
time('strip signatures at 96 dpi', () => x.render_signatures(0, kDpi96, 1), 50);
