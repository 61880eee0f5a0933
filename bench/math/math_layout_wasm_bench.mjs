// The typesetter in the engine module (lib/math/tests/layout_wasm_module.cpp),
// timed under Node on the inputs the native benchmark lays out (bench_math):
// the quadratic formula read and laid out, 1 000 generated formulas, and a
// long list, a square matrix and deep nests at growing sizes. Prints the
// median time of one run and, for the growing inputs, the time per item.
//   node math_layout_wasm_bench.mjs math_layout_module.wasm
import { performance } from 'node:perf_hooks';
import { loadTypesetter } from '../../lib/math/tests/layout_wasm.mjs';

const x = loadTypesetter(process.argv[2]);

function time(label, kind, input, count, items, inner) {
  x.layout_prepare(kind, input, count);
  x.layout_run(inner);  // compile and warm up
  const samples = [];
  const deadline = performance.now() + 2000;
  while (samples.length < 5 || (performance.now() < deadline && samples.length < 100)) {
    const start = performance.now();
    x.layout_run(inner);
    samples.push((performance.now() - start) / inner);
  }
  samples.sort((a, b) => a - b);
  const ms = samples[samples.length >> 1];
  const shown = ms < 0.1 ? `${(ms * 1000).toFixed(2)} µs` : `${ms.toFixed(2)} ms`;
  console.log(`${label.padEnd(34)} ${shown.padEnd(12)}` + (items ? `${((ms * 1e6) / items).toFixed(1)} ns/item` : ''));
}

for (const [kind, name] of [[0, 'Cambria'], [1, 'Cambria Math']]) {
  time(`quadratic formula (${name})`, kind, 0, 0, 0, 5000);
  time(`1000 generated formulas (${name})`, kind, 1, 1000, 0, 1);
}
for (const n of [1000, 10000, 100000]) time(`list of ${n} atoms`, 0, 2, n, n, n > 10000 ? 1 : 10);
for (const n of [10, 100, 300]) time(`${n} x ${n} matrix`, 0, 3, n, n * n, n > 100 ? 1 : 10);
for (const n of [16, 64, 256]) time(`nest ${n} deep`, 0, 4, n, n, 20);
