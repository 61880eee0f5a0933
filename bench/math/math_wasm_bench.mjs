// The formula reader and writer in the engine module, timed under Node on
// the texts the native benchmark reads (bench_math): the quadratic formula
// and generated texts of 256 KB, 1 MB and 4 MB. Prints the median time of a
// parse and write, and MB/s.
//   node math_wasm_bench.mjs math_bench_module.wasm
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';

const module = new WebAssembly.Module(readFileSync(process.argv[2]));
const { exports: x } = new WebAssembly.Instance(module, {});
x.bench_init();

function time(label, bytes, inner) {
  const length = x.bench_prepare(bytes);
  x.bench_parse_write(inner);  // compile and warm up
  const samples = [];
  const deadline = performance.now() + 2000;
  while (samples.length < 5 || (performance.now() < deadline && samples.length < 100)) {
    const start = performance.now();
    x.bench_parse_write(inner);
    samples.push((performance.now() - start) / inner);
  }
  samples.sort((a, b) => a - b);
  const ms = samples[samples.length >> 1];
  const mbs = length / (1 << 20) / (ms / 1000);
  console.log(`${label.padEnd(28)} ${ms < 0.1 ? `${(ms * 1000).toFixed(2)} µs` : `${ms.toFixed(2)} ms`}`.padEnd(44) +
              (bytes ? `${mbs.toFixed(1)} MB/s` : ''));
}

time('quadratic formula', 0, 20000);
time('generated 256 KB', 256 << 10, 1);
time('generated 1 MB', 1 << 20, 1);
time('generated 4 MB', 4 << 20, 1);
