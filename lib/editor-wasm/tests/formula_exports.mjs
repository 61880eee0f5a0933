// The module's 38 formula exports from the page's side: all present, their
// neutral answers without an editor, fonts or document, a whole formula-box
// session and random and extreme calls whose transcripts in the module must
// equal those of the same scripts run natively (editor_wasm_script), so that
// the view record is byte-identical to the native renderer's.
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { readTable, runLine, fontLines, T, I, F } from './module_exports.mjs';

function formulaRows(sourceDir) {
  return readFileSync(join(sourceDir, 'lib/editor-wasm/formula.tsv'), 'utf8')
    .split('\n')
    .filter((l) => l && !l.startsWith('#'))
    .map((l) => {
      const [name, args, result, neutral] = l.split('\t');
      return { name, args: args === '-' ? [] : args.split(','), result, neutral };
    });
}

// The formula family's stand-ins: Caladea as "Cambria", DejaVu Math TeX Gyre
// as "Cambria Math".
function formulaFontLines(sourceDir) {
  const styles = [['Regular', 0, 0], ['Bold', 1, 0], ['Italic', 0, 1], ['BoldItalic', 1, 1]];
  return [
    ...fontLines(sourceDir),
    ...styles.map(([s, b, i]) => ['tn_add_font', T('Cambria'), I(b), I(i), `file:/usr/share/fonts/truetype/crosextra/Caladea-${s}.ttf`].join('\t')),
    ['tn_add_font', T('Cambria Math'), I(0), I(0), 'file:/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf'].join('\t'),
    'tn_build_fonts',
  ];
}

const DOC_QUERIES = ['tn_is_dirty', 'tn_can_undo', 'tn_caret_off', 'tn_n_pages', 'tn_save_fast'];

// The formula box from opening to inserting, then reading the formula back
// by its position, editing it and replacing it; typed passages converted.
function sessionScript(fonts) {
  const lines = [...fonts, 'tn_math_render', 'tn_new', `tn_insert\t${T('Let $x^2$ be $a$ and\n$$\\frac{1}{2}$$\n')}`];
  const view = () => lines.push('tn_math_render', 'tn_math_latex', 'tn_math_selected_latex', 'tn_math_has_selection');
  lines.push(`tn_math_begin\t${T('')}`);
  view();
  for (const c of 'x') lines.push(`tn_math_char\t${I(c.codePointAt(0))}`);
  lines.push(`tn_math_insert\t${I(2)}`, `tn_math_char\t${I(50)}`, `tn_math_char\t${I(32)}`, `tn_math_char\t${I(43)}`);
  view();
  for (let kind = 0; kind <= 4; kind++) {
    lines.push(`tn_math_insert\t${I(kind)}`, `tn_math_char\t${I(97 + kind)}`, `tn_math_nav\t${I(1)}`);
    view();
  }
  lines.push(`tn_math_bigop\t${I(0x2211)}`, `tn_math_char\t${I(105)}`, `tn_math_vnav\t${I(-1)}`, `tn_math_char\t${I(110)}`, `tn_math_vnav\t${I(1)}`);
  lines.push(`tn_math_accent\t${I(2)}`, `tn_math_char\t${I(118)}`, `tn_math_fenced\t${I(40)}\t${I(41)}`, `tn_math_func\t${T('sin')}`);
  lines.push(`tn_math_matrix\t${I(2)}\t${I(2)}\t${I(1)}`, ...[0, 2, 1, 3, 9].map((op) => `tn_math_matrix_op\t${I(op)}`));
  lines.push(`tn_math_insert_latex\t${T('\\alpha+\\beta')}`);
  view();
  // Click and drag in the view, keyboard selection, restyling.
  for (const [x, y] of [[10, 30], [60, 40], [200, 20], [-5, 500], [NaN, 3]]) {
    lines.push(`tn_math_click\t${F(x)}\t${F(y)}`, `tn_math_extend\t${F(x + 40)}\t${F(y)}`);
    view();
  }
  lines.push(`tn_math_select\t${I(-1)}`, `tn_math_select\t${I(-1)}`, 'tn_math_bold_selection', 'tn_math_italic_selection', `tn_math_font_selection\t${I(2)}`);
  view();
  lines.push('tn_math_select_all', 'tn_math_delete_selection', 'tn_math_backspace', 'tn_math_delete');
  for (let k = 0; k < 6; k++) lines.push('tn_math_undo');
  lines.push('tn_math_redo');
  view();
  // Settings, then the formula into the document.
  lines.push(`tn_set_formula_font\t${T('Cambria')}`, `tn_set_formula_size\t${F(14)}`, `tn_set_formula_bold\t${I(1)}`, `tn_set_formula_italic\t${I(-1)}`);
  lines.push(`tn_set_caret\t${I(3)}`, 'tn_math_latex');
  lines.push(`tn_insert_formula\t${T('x^{2}+\\frac{a}{b}')}`, ...DOC_QUERIES, `tn_formula_latex\t${I(3)}`, `tn_formula_size\t${I(3)}`);
  lines.push(`tn_render_strip\t${I(0)}\t${I(1)}`, 'tn_math_end', 'tn_math_latex');
  // Reopened by its position, edited, replaced.
  lines.push(`tn_math_begin\t${T('x^{2}+\\frac{a}{b}')}`, `tn_math_char\t${I(45)}`, `tn_math_char\t${I(49)}`, 'tn_math_latex');
  lines.push(`tn_set_formula_size\t${F(1)}`, `tn_set_formula\t${I(3)}\t${T('x^{2}+\\frac{a}{b}-1')}`, `tn_formula_latex\t${I(3)}`, `tn_formula_size\t${I(3)}`, ...DOC_QUERIES);
  lines.push(`tn_set_formula_size\t${F(12)}`, `tn_convert_dollar_math\t${I(1)}`, ...DOC_QUERIES, 'tn_undo', ...DOC_QUERIES, 'tn_redo', 'tn_save');
  lines.push(`tn_formula_latex\t${I(-1)}`, `tn_formula_size\t${I(0x7fffffff)}`, 'tn_math_end', 'tn_math_render');
  return lines;
}

// Every formula row once with each extreme value in each argument, with an
// editor holding a matrix and a document with a formula.
function extremesScript(fonts, rows) {
  const lines = [...fonts, 'tn_new', `tn_insert_formula\t${T('\\sqrt{x}')}`];
  const values = { i32: [I(-1), I(-0x80000000), I(0x7fffffff), I(0xd800), I(0x110000)], f32: [F(NaN), F(Infinity), F(-Infinity)], text: [T(''), T('   '), 'b:ff80c0'] };
  for (const row of rows) {
    const plain = row.args.map((k) => (k === 'i32' ? I(1) : k === 'f32' ? F(10) : T('a')));
    row.args.forEach((kind, k) => {
      for (const v of values[kind]) {
        const args = [...plain];
        args[k] = v;
        lines.push(`tn_math_begin\t${T('\\begin{matrix}a&b\\\\c&d\\end{matrix}')}`, [row.name, ...args].join('\t'), 'tn_math_latex', `tn_formula_latex\t${I(0)}`, `tn_formula_size\t${I(0)}`);
      }
    });
  }
  lines.push('tn_math_render', 'tn_save_fast');
  return lines;
}

// A small seeded generator (xorshift32).
function rng(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
}

function randomScript(fonts, seed, count) {
  const r = rng(seed);
  const pick = (list) => list[Math.floor(r() * list.length)];
  const lines = [...fonts, 'tn_new'];
  const int = () => I(pick([-1, 0, 1, 2, 3, 4, 5, 9, 0x2211, 0x28, 0xd800, 0x7fffffff]));
  const num = () => F(pick([0, 4, 12, 30, 80, -3, 250, NaN, Infinity]));
  const text = () => T(pick(['$x$ ', 'a', '\\frac{a}{b}', ' ', '$$y^2$$\n', '', '\\sum_{i}', '¸', '$5 and $6']));
  for (let i = 0; i < count; i++) {
    const what = r();
    if (what < 0.15) lines.push(`tn_insert\t${text()}`);
    else if (what < 0.2) lines.push(`tn_set_caret\t${int()}`);
    else if (what < 0.25) lines.push(pick(['tn_undo', 'tn_redo', 'tn_backspace']));
    else if (what < 0.3) lines.push(`tn_convert_dollar_math\t${int()}`);
    else if (what < 0.35) lines.push(`tn_insert_formula\t${text()}`, `tn_formula_latex\t${int()}`, `tn_formula_size\t${int()}`);
    else if (what < 0.38) lines.push(`tn_set_formula\t${int()}\t${text()}`);
    else if (what < 0.42) lines.push(pick([`tn_set_formula_size\t${num()}`, `tn_set_formula_italic\t${int()}`, `tn_set_formula_bold\t${int()}`, `tn_set_formula_font\t${T(pick(['', 'Cambria', 'Arial']))}`]));
    else if (what < 0.47) lines.push(`tn_math_begin\t${text()}`);
    else if (what < 0.6) lines.push(`tn_math_char\t${int()}`);
    else if (what < 0.7) lines.push(pick([`tn_math_insert\t${int()}`, `tn_math_bigop\t${int()}`, `tn_math_accent\t${int()}`, `tn_math_fenced\t${int()}\t${int()}`, `tn_math_matrix\t${int()}\t${int()}\t${int()}`, `tn_math_matrix_op\t${int()}`, `tn_math_func\t${T(pick(['sin', 'log', 'x1', '']))}`, `tn_math_insert_latex\t${text()}`]));
    else if (what < 0.8) lines.push(pick([`tn_math_nav\t${int()}`, `tn_math_vnav\t${int()}`, `tn_math_select\t${int()}`, 'tn_math_select_all', `tn_math_click\t${num()}\t${num()}`, `tn_math_extend\t${num()}\t${num()}`]));
    else if (what < 0.88) lines.push(pick(['tn_math_backspace', 'tn_math_delete', 'tn_math_delete_selection', 'tn_math_undo', 'tn_math_redo', 'tn_math_bold_selection', 'tn_math_italic_selection', `tn_math_font_selection\t${int()}`]));
    else if (what < 0.98) lines.push(pick(['tn_math_latex', 'tn_math_selected_latex', 'tn_math_has_selection', 'tn_math_render', 'tn_is_dirty']));
    else lines.push('tn_math_end');
  }
  lines.push('tn_math_render', 'tn_save_fast');
  return lines;
}

export async function run({ check, compile, instantiate, modulePath, selftestPath, runnerPath, sourceDir }) {
  const base = readTable(sourceDir);
  const rows = formulaRows(sourceDir);
  const table = { ...base, byName: new Map([...base.byName, ...rows.map((r) => [r.name, r])]) };
  const fonts = formulaFontLines(sourceDir);
  const module = compile(modulePath);

  await check('the module exports the 38 formula exports of formula.tsv', () => {
    assert.equal(rows.length, 38);
    const names = new Set(WebAssembly.Module.exports(module).map((e) => e.name));
    for (const row of rows) assert.ok(names.has(row.name), `${row.name} is not exported`);
    assert.deepEqual(rows.map((r) => r.name).sort(), [...base.formula].sort());
  });

  await check('formula exports answer their neutral values without an editor, fonts or document', async () => {
    const neutral = (row) => {
      if (row.result === 'none') return '-';
      if (row.result === 'i32') return `i:${row.neutral}`;
      if (row.result === 'f32') return F(Number(row.neutral));
      return `t:${row.neutral === 'empty' ? '' : row.neutral}`;
    };
    const zeroLine = (row) => [row.name, ...row.args.map((k) => (k === 'i32' ? I(0) : k === 'f32' ? F(0) : 'b:'))].join('\t');
    for (const withFonts of [false, true]) {
      const x = await instantiate(module);
      if (withFonts) for (const line of fonts) runLine(x, table, line);
      for (const row of rows) {
        assert.equal(runLine(x, table, zeroLine(row)), `${row.name}\t${neutral(row)}`, row.name);
        runLine(x, table, 'tn_math_end');
      }
      assert.equal(runLine(x, table, 'tn_n_pages'), 'tn_n_pages\ti:-1');
      assert.deepEqual(x.logs, []);
    }
    // Blank text gives an empty editor: its view exists, its text is empty.
    const x = await instantiate(module);
    for (const line of fonts) runLine(x, table, line);
    runLine(x, table, `tn_math_begin\t${T('   ')}`);
    assert.equal(runLine(x, table, 'tn_math_latex'), 'tn_math_latex\tt:');
    assert.match(runLine(x, table, 'tn_math_render'), /^tn_math_render\tt:\{"png":"iVBOR/);
  });

  await check('a formula cell entered twice reports and traps', async () => {
    const x = await instantiate(compile(selftestPath));
    assert.throws(() => x.exports.tn_selftest_reenter_formula_cell(), WebAssembly.RuntimeError);
    assert.equal(x.logs.length, 1);
    assert.match(x.logs[0], /başka bir çağrıda kullanılıyor/);
  });

  const runBoth = async (label, lines) => {
    const dir = mkdtempSync(join(tmpdir(), 'tn-formula-'));
    try {
      const scriptPath = join(dir, 'script.txt');
      writeFileSync(scriptPath, lines.join('\n') + '\n');
      const native = execFileSync(runnerPath, [scriptPath], { maxBuffer: 1 << 28 }).toString().split('\n').filter(Boolean);
      const x = await instantiate(module);
      const wasm = lines.map((l) => runLine(x, table, l));
      assert.equal(wasm.length, native.length, `${label}: transcript lengths`);
      for (let i = 0; i < wasm.length; i++) {
        assert.equal(wasm[i], native[i], `${label}: line ${i + 1} (${lines[i].slice(0, 80)})`);
      }
      assert.deepEqual(x.logs, [], label);
      return wasm;
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  };

  await check('a formula-box session: the module\'s transcript equals the native one', async () => {
    const transcript = await runBoth('session', sessionScript(fonts));
    const answer = (name) => transcript.filter((l) => l.startsWith(`${name}\t`));
    // The session did what it says: views were drawn, the formula went in,
    // was read back and replaced, and the passages converted.
    assert.ok(answer('tn_math_render').filter((l) => l.includes('"png"')).length > 10);
    assert.equal(answer('tn_formula_latex')[0], 'tn_formula_latex\tt:x^{2}+\\\\frac{a}{b}');
    assert.equal(answer('tn_formula_latex')[1], 'tn_formula_latex\tt:x^{2}+\\\\frac{a}{b}-1');
    assert.equal(answer('tn_formula_size')[1], `tn_formula_size\t${F(4)}`);
    assert.equal(answer('tn_convert_dollar_math')[0], 'tn_convert_dollar_math\ti:3');
    assert.equal(answer('tn_math_render').at(-1), 'tn_math_render\tt:{}');
  });
  await check('formula exports with extreme arguments: no trap, the module\'s answers equal the native ones', () =>
    runBoth('extremes', extremesScript(fonts, rows)));
  await check('seeded random formula scripts: the module\'s transcripts equal the native ones', async () => {
    for (const seed of [1, 2, 3]) await runBoth(`formula seed ${seed}`, randomScript(fonts, seed, 300));
  });
}
