// Formulas in documents in the engine's benchmark module under Node, the
// module's side of formula_document_bench.cpp: tn_convert_dollar_math over
// 1 000 passages typed into a generated 100-page document (one undo step,
// its relayout included), and tn_insert_formula into the generated 300-page
// document with its relayout timed apart.
//   node formula_document_wasm_bench.mjs editor_wasm_bench.wasm gen-100.udf gen-300.udf SOURCE_DIR
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { readTable, runLine, fontLines, T, I } from '../../lib/editor-wasm/tests/module_exports.mjs';

const [wasmPath, udf100, udf300, sourceDir] = process.argv.slice(2);
const table = readTable(sourceDir);
const report = (label, value) => console.log(`${label.padEnd(52)} ${value}`);
const ms = (v) => `${v.toFixed(2)} ms`;

let memory;
const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(wasmPath)), {
  env: { host_log(p, l) { console.error(new TextDecoder().decode(new Uint8Array(memory.buffer, p, l))); } },
});
memory = instance.exports.memory;
instance.exports.tn_init();
const x = { exports: instance.exports, mem: () => new Uint8Array(instance.exports.memory.buffer) };
const ex = x.exports;
const styles = [['Regular', 0, 0], ['Bold', 1, 0], ['Italic', 0, 1], ['BoldItalic', 1, 1]];
for (const line of [
  ...fontLines(sourceDir),
  ...styles.map(([s, b, i]) => ['tn_add_font', T('Cambria'), I(b), I(i), `file:/usr/share/fonts/truetype/crosextra/Caladea-${s}.ttf`].join('\t')),
  ['tn_add_font', T('Cambria Math'), I(0), I(0), 'file:/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf'].join('\t'),
  'tn_build_fonts',
]) runLine(x, table, line);

const withBytes = (bytes, fn) => {
  const ptr = ex.tn_alloc(bytes.length);
  x.mem().set(bytes, ptr);
  const answer = fn(ptr, bytes.length);
  ex.tn_free(ptr, bytes.length);
  return answer;
};
const text = (t) => new TextEncoder().encode(t);
const open = (bytes) => {
  if (withBytes(bytes, (p, n) => ex.tn_open(p, n)) !== 0) throw new Error('tn_open failed');
};
const take = (packed) => {
  const v = BigInt.asUintN(64, packed);
  const [ptr, len] = [Number(v >> 32n), Number(v & 0xffffffffn)];
  const bytes = x.mem().slice(ptr, ptr + len);
  ex.tn_free(ptr, len);
  return bytes;
};

// The 100-page document with its passages, typed in the module.
const formulas = ['$x^2$', '$\\frac{a}{b}$', '$\\sqrt{2}$', '$a_i + b_i$', '$$\\sum_{i=1}^{n} i$$', '$\\alpha \\leq \\beta$', '$e^{i\\pi}+1=0$', '$(a+b)^2$'];
open(readFileSync(udf100));
ex.tn_bench_defer_relayout(1);
ex.tn_select_all();
ex.tn_move(7, 0);
const length = ex.tn_caret_off();
for (let i = 999; i >= 0; i--) {
  ex.tn_set_caret(Math.floor((length * i) / 1000));
  const passage = formulas[i % formulas.length];
  withBytes(text(i % 10 === 0 ? `\n${passage}\n` : ` ${passage} `), (p, n) => ex.tn_insert(p, n));
}
ex.tn_bench_defer_relayout(0);
const withPassages = take(ex.tn_save_fast());

const runs = [];
let converted = 0;
for (let k = 0; k < 3; k++) {
  open(withPassages);
  const start = performance.now();
  converted = ex.tn_convert_dollar_math(1);
  runs.push(performance.now() - start);
}
runs.sort((a, b) => a - b);
ex.tn_undo();
report(`tn_convert_dollar_math, ${converted} passages, ${ex.tn_n_pages()} pages (median of 3)`, `${ms(runs[1])}; one undo restores: ${ex.tn_can_undo() === 0 ? 'yes' : 'no'}`);

open(readFileSync(udf300));
ex.tn_select_all();
ex.tn_move(7, 0);
ex.tn_set_caret(Math.floor(ex.tn_caret_off() / 2));
const quadratic = text('x=\\frac{-b\\pm\\sqrt{b^{2}-4ac}}{2a}');
const insert = [];
const relayout = [];
ex.tn_bench_defer_relayout(1);
for (let k = 0; k < 21; k++) {
  let start = performance.now();
  withBytes(quadratic, (p, n) => ex.tn_insert_formula(p, n));
  insert.push(performance.now() - start);
  start = performance.now();
  ex.tn_bench_relayout();
  relayout.push(performance.now() - start);
  ex.tn_undo();
  ex.tn_bench_relayout();
}
ex.tn_bench_defer_relayout(0);
insert.sort((a, b) => a - b);
relayout.sort((a, b) => a - b);
report(`tn_insert_formula, ${ex.tn_n_pages()} pages (median of 21)`, ms(insert[10]));
report('  its relayout (median of 21)', ms(relayout[10]));
