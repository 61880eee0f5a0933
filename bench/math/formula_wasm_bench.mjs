// Formula editing in the engine module (lib/snapshot/tests/formula_wasm_module.cpp)
// under Node: a keystroke (a character typed and the whole view rendered)
// in formulas of 10 and 400 atoms (goal: 16 ms at 400), and a left-right
// pair in a 2 000-atom formula (goal: 1 ms).
//   node formula_wasm_bench.mjs snapshot_formula_wasm.wasm
import { loadFormulas } from '../../lib/snapshot/tests/formula_wasm.mjs';

const x = loadFormulas(process.argv[2]);

function time(label, fn, unit, per) {
  fn(); // warm up
  const rounds = 5;
  let best = Infinity;
  for (let i = 0; i < rounds; ++i) {
    const start = performance.now();
    fn();
    best = Math.min(best, performance.now() - start);
  }
  console.log(`${label}: ${(best / per).toFixed(3)} ${unit} (best of ${rounds})`);
}

time('keystroke, 10 atoms', () => x.formula_keystrokes(10, 20), 'ms', 20);
time('keystroke, 400 atoms', () => x.formula_keystrokes(400, 8), 'ms', 8);
time('left and right, 2000 atoms', () => x.formula_left_right(2000, 200), 'ms', 200);
