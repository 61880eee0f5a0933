// The module's exports against the checked-in table: the export list, the
// neutral answers without fonts and without a document, bad arguments, and
// export scripts whose transcripts in the module must equal those of the
// same scripts run natively on the core layer (editor_wasm_script).
import { readFileSync, writeFileSync, readdirSync, mkdtempSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { deflateSync } from 'node:zlib';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { fragWrite } from './fragment_writer.mjs';
import { listScript } from './list_scripts.mjs';
import { mediaSearchFamilyScript, mediaSearchRandomScript } from './media_search_scripts.mjs';
import { clipboardScript, SAMPLE_BLOCKS, SAMPLE_TEXT } from './clipboard_scripts.mjs';
import { runStructureChecks } from './structure_checks.mjs';

// ---- The export table ----

function readTsv(path) {
  return readFileSync(path, 'utf8')
    .split('\n')
    .filter((l) => l && !l.startsWith('#'))
    .map((l) => l.split('\t'));
}

export function readTable(sourceDir) {
  const dir = join(sourceDir, 'lib/editor-wasm');
  const rows = readTsv(join(dir, 'exports.tsv')).map(([name, args, result, neutral]) => ({
    name,
    args: args === '-' ? [] : args.split(','),
    result,
    neutral,
  }));
  const pending = new Map(readTsv(join(dir, 'pending.tsv')).map(([name, why]) => [name, why]));
  const formula = new Set(readTsv(join(dir, 'formula.tsv')).map(([name]) => name));
  return { rows, byName: new Map(rows.map((r) => [r.name, r])), pending, formula };
}

// ---- FNV-1a 64 over bytes, in 32-bit halves ----

export function fnv64(bytes) {
  let hi = 0xcbf29ce4;
  let lo = 0x84222325;
  for (let i = 0; i < bytes.length; i++) {
    lo = (lo ^ bytes[i]) >>> 0;
    // h × (2^40 + 0x1b3): the 2^40 part moves lo's low 24 bits into hi.
    const a = lo * 0x1b3;
    const carry = Math.floor(a / 4294967296);
    hi = (hi * 0x1b3 + carry + ((lo << 8) >>> 0)) >>> 0;
    lo = a >>> 0;
  }
  return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
}

// ---- Scripts ----

const hex = (bytes) => Buffer.from(bytes).toString('hex');
export const T = (text) => `t:${hex(Buffer.from(text, 'utf8'))}`;
export const I = (n) => `i:${n}`;
export function F(x) {
  const v = new DataView(new ArrayBuffer(4));
  v.setFloat32(0, x, true);
  return `f:${v.getUint32(0, true).toString(16).padStart(8, '0')}`;
}

// The faces the renderer's own module test uses, as script lines.
export function fontLines(sourceDir) {
  return readFileSync(join(sourceDir, 'lib/snapshot/tests/render_faces.txt'), 'utf8')
    .split('\n')
    .filter((l) => l && !l.startsWith('#'))
    .map((l) => {
      const [family, bold, italic, file] = l.split('|');
      return ['tn_add_font', T(family), I(bold), I(italic), `file:/usr/share/fonts/truetype/${file}`].join('\t');
    });
}

function argBytes(token) {
  if (token.startsWith('file:')) return readFileSync(token.slice(5));
  return Buffer.from(token.slice(2), 'hex');
}

// A small opaque PNG of one colour with a darker frame.
export function makePng(w, h, rgb) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const raw = Buffer.alloc(h * (1 + 3 * w));
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const edge = x === 0 || y === 0 || x === w - 1 || y === h - 1;
      const o = y * (1 + 3 * w) + 1 + 3 * x;
      for (let c = 0; c < 3; c++) raw[o + c] = edge ? (rgb[c] >> 1) : rgb[c];
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header[8] = 8;
  header[9] = 2;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const BG_IDS = ['yargitay', 'teftis', 'dis', 'adalet', 'adalet/solust', 'adlitip', 'adalet/yuzuncuyil', 'adalet/yuzuncuyil2'];

// Every background module registered with a picture of our own, so that the
// native build (which would otherwise draw its built-in letterheads) and the
// module (which has none) paint the same pixels.
export function bgLines() {
  return BG_IDS.map((id, k) => `tn_add_bg_module\t${T(id)}\tb:${hex(makePng(60 + k, 85 + k, [200 + k * 5, 230, 250 - k * 7]))}`);
}

// Runs one script line in the module and answers its transcript line.
export function runLine(x, table, line) {
  const [name, ...tokens] = line.split('\t');
  const row = table.byName.get(name);
  const fn = x.exports[name];
  if (!row || !fn) return `${name}\t?`;
  const args = [];
  const buffers = [];
  row.args.forEach((kind, k) => {
    const token = tokens[k] ?? '';
    if (kind === 'i32') args.push(Number(token.slice(2)) | 0);
    else if (kind === 'f32') {
      const v = new DataView(new ArrayBuffer(4));
      v.setUint32(0, parseInt(token.slice(2), 16), true);
      args.push(v.getFloat32(0, true));
    } else {
      const bytes = argBytes(token);
      const ptr = x.exports.tn_alloc(bytes.length);
      x.mem().set(bytes, ptr);
      buffers.push([ptr, bytes.length]);
      args.push(ptr, bytes.length);
    }
  });
  const answer = fn(...args);
  for (const [p, n] of buffers) x.exports.tn_free(p, n);
  let text;
  switch (row.result) {
    case 'none':
      text = '-';
      break;
    case 'i32':
      text = `i:${answer}`;
      break;
    case 'f32':
      text = F(answer);
      break;
    default: {
      const v = BigInt.asUintN(64, answer);
      const ptr = Number(v >> 32n);
      const len = Number(v & 0xffffffffn);
      const bytes = x.mem().slice(ptr, ptr + len);
      x.exports.tn_free(ptr, len);
      text = row.result === 'bytes' ? `b:${len}:${fnv64(bytes)}` : `t:${new TextDecoder().decode(bytes).replace(/\\/g, '\\\\').replace(/\n/g, '\\n')}`;
    }
  }
  return `${name}\t${text}`;
}

// A small seeded generator (xorshift32), so that a failing script can be
// made again from its seed.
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

const QUERIES = [
  'tn_n_pages', 'tn_is_dirty', 'tn_can_undo', 'tn_can_redo', 'tn_state_marks', 'tn_font_families',
  'tn_document_families', 'tn_document_bg_module', 'tn_bg_state', 'tn_page_format', 'tn_strip_h_px',
  'tn_page_w_pt', 'tn_page_h_pt', 'tn_margin_left_pt', 'tn_margin_right_pt', 'tn_margin_top_pt',
  'tn_margin_bottom_pt', 'tn_body_top_pt', 'tn_body_bottom_pt',
];

// Opens the fixture, asks every query, then paints the dirty strips of the
// first pages at several scales, with marks, in the other mode, and saves.
export function fixtureScript(fonts, fixturePath, pages) {
  const lines = [...fonts, ...bgLines(), 'tn_build_fonts', `tn_open\tfile:${fixturePath}`, ...QUERIES, 'tn_save_fast'];
  const paint = (scale) => {
    lines.push(`tn_set_scale\t${F(scale)}`);
    for (let p = 0; p < pages; p++) {
      lines.push(`tn_dirty_strips\t${I(p)}`);
      // Every strip, dirty or not, so that the transcript holds the pixels.
      for (let k = 0; k < 120; k++) lines.push(`tn_render_strip\t${I(p)}\t${I(k)}`);
    }
  };
  for (const scale of [1, 4 / 3, 2.5, 6]) paint(scale);
  lines.push('tn_toggle_marks', 'tn_state_marks');
  paint(1);
  lines.push(`tn_set_mode\t${I(1)}`, ...QUERIES);
  paint(2);
  lines.push('tn_save_fast', 'tn_save', ...[0x41, 0x11f, 0x20ac, 0x378, 0xd800, 0x110000].map((c) => `tn_font_covers\t${I(c)}`));
  // Page setup and background changes, painted and saved again.
  lines.push(`tn_set_page\t${I(2)}\t${I(0)}\t${[30, 40, 50, 60, 10, 12].map(F).join('\t')}`, 'tn_page_format');
  lines.push(`tn_set_bg_image\t${T('1|1.5|0|0|/resources/modules/adalet/1.png|')}`, 'tn_bg_state', 'tn_document_bg_module');
  paint(1);
  lines.push('tn_save', 'tn_save_fast', 'tn_is_dirty', 'tn_can_undo');
  return lines;
}

// Random calls of the table's exports with arguments in and out of range.
export function randomScript(fonts, fixturePath, seed, count) {
  const r = rng(seed);
  const pick = (list) => list[Math.floor(r() * list.length)];
  const lines = [...fonts, ...bgLines(), 'tn_build_fonts', `tn_open\tfile:${fixturePath}`];
  const anyInt = () => pick([-1, 0, 1, 2, 3, 7, 64, 0x7fffffff, -0x80000000]);
  const anyScale = () => pick([0.1, 0.3, 1, 1.00005, 4 / 3, 2.5, 6, 10, -1, NaN, Infinity]);
  for (let i = 0; i < count; i++) {
    const what = r();
    if (what < 0.3) lines.push(pick(QUERIES));
    else if (what < 0.45) lines.push(`tn_dirty_strips\t${I(pick([-1, 0, 1, 2, 5]))}`);
    else if (what < 0.6) lines.push(`tn_render_strip\t${I(pick([-1, 0, 1, 2]))}\t${I(pick([-1, 0, 1, 5, 12, 80, 0x7fffffff]))}`);
    else if (what < 0.7) lines.push(`tn_set_scale\t${F(anyScale())}`);
    else if (what < 0.75) lines.push('tn_toggle_marks');
    else if (what < 0.8) lines.push(`tn_set_mode\t${I(anyInt())}`);
    else if (what < 0.85) lines.push(`tn_undo_group\t${I(anyInt())}`);
    else if (what < 0.9) lines.push(pick(['tn_invalidate', 'tn_mark_saved', 'tn_save_fast', 'tn_load_more_fonts', 'tn_save']));
    else if (what < 0.91) lines.push(`tn_font_covers\t${I(pick([0x41, 0x20ac, 0x378, 0xdc00, 0x10ffff, ...[-1, 0x7fffffff]]))}`);
    else if (what < 0.92) {
      const len = () => pick([0, 20, 56.7, -3, 1e30, NaN, Infinity, -Infinity]);
      lines.push(['tn_set_page', I(pick([1, 2, 3, 5, 0, 9, 257, -1])), I(pick([0, 1, 2, -1, 256])), ...Array.from({ length: 6 }, () => F(len()))].join('\t'));
    } else if (what < 0.93) {
      lines.push(`tn_set_bg_image\t${pick([T(''), T('1|2|3|4|/resources/modules/yargitay/1.png|'), T('x|y|z'), T('0|0|0|0||~keep~'), 'b:ff7c7c'])}`);
    } else if (what < 0.95) lines.push(`tn_open\tb:${hex(Buffer.from(pick(['', 'PK\u0003\u0004', 'not a zip'])))}`);
    else lines.push(pick(['tn_new', `tn_open\tfile:${fixturePath}`]));
  }
  return lines;
}

// The caret, selection and format-state queries the page asks after each
// change.
const EDIT_QUERIES = [
  'tn_caret_valid', 'tn_caret_page', 'tn_caret_x', 'tn_caret_top', 'tn_caret_h', 'tn_caret_off', 'tn_sel_start',
  'tn_has_multi_selection', 'tn_state_bold', 'tn_state_italic', 'tn_state_underline', 'tn_state_strike',
  'tn_state_sub', 'tn_state_sup', 'tn_state_alignment', 'tn_state_font_family', 'tn_state_font_size',
  'tn_para_state', 'tn_is_dirty', 'tn_can_undo', 'tn_can_redo', 'tn_n_pages',
];

// What the page reads after an edit: the queries, the dirty strips of the
// first pages and the pixels of a few strips.
function afterEdit(lines, pages = 2) {
  lines.push(...EDIT_QUERIES);
  for (let p = 0; p < pages; p++) lines.push(`tn_dirty_strips\t${I(p)}`);
  for (const k of [0, 3, 6]) lines.push(`tn_render_strip\t${I(0)}\t${I(k)}`);
}

// One script per family of calls, each ending with its answers, strips and
// saved bytes; undoing everything at the end.
export function familyScript(fonts, fixturePath) {
  const lines = [...fonts, ...bgLines(), 'tn_build_fonts', `tn_open\tfile:${fixturePath}`, ...EDIT_QUERIES];
  // Caret and hit testing, caret and selection.
  for (const off of [0, 3, 9, 20, -1, 0x7fffffff]) {
    lines.push(`tn_set_caret\t${I(off)}`, `tn_url_at\t${I(off)}`, `tn_click_caret\t${I(off)}`, ...EDIT_QUERIES);
  }
  for (const [x, y] of [[60, 60], [100, 70], [300, 90], [-5, -5], [NaN, 10], [10, Infinity]]) {
    lines.push(`tn_hit_test\t${I(0)}\t${F(x)}\t${F(y)}`, `tn_image_at\t${F(x)}\t${F(y)}\t${I(0)}`);
    lines.push(`tn_select_word\t${I(0)}\t${F(x)}\t${F(y)}\t${I(0)}`, 'tn_sel_start', 'tn_caret_off');
    lines.push(`tn_select_word\t${I(0)}\t${F(x)}\t${F(y)}\t${I(1)}`, 'tn_sel_start', 'tn_caret_off');
  }
  lines.push(`tn_set_selection\t${I(2)}\t${I(8)}`, `tn_extend_to\t${I(12)}`, ...EDIT_QUERIES, 'tn_select_all', ...EDIT_QUERIES);
  for (let d = -1; d <= 10; d++) {
    for (const sel of [0, 1]) lines.push(`tn_set_caret\t${I(5)}`, `tn_move\t${I(d)}\t${I(sel)}`, 'tn_caret_off', 'tn_sel_start');
  }
  // Editing.
  lines.push(`tn_set_caret\t${I(3)}`, `tn_insert\t${T('yazı ğüşıöç')}`);
  afterEdit(lines);
  for (const call of ['tn_enter', 'tn_backspace', 'tn_delete', 'tn_delete_word_back', 'tn_delete_word_forward',
    'tn_insert_page_break', 'tn_undo', 'tn_redo', 'tn_autolink', 'tn_word_tab_grid']) {
    lines.push(call);
    afterEdit(lines);
  }
  lines.push(`tn_insert\t${T('www.uyap.gov.tr ')}`, 'tn_autolink', `tn_url_at\t${I(5)}`);
  lines.push(`tn_extend_tab_grid\t${F(36)}`, `tn_cell_tab\t${I(1)}`, `tn_cell_tab\t${I(0)}`);
  for (const mode of [0, 1, 2, 3, 4, 9]) lines.push('tn_select_all', `tn_change_case\t${I(mode)}`);
  afterEdit(lines);
  // Character formatting, on a selection and at a bare caret.
  for (const [a, b] of [[1, 6], [4, 4]]) {
    lines.push(`tn_set_selection\t${I(a)}\t${I(b)}`);
    for (let code = 0; code <= 14; code++) lines.push(`tn_format\t${I(code)}`, ...EDIT_QUERIES);
    lines.push(`tn_font_size\t${F(200)}`, `tn_font_size_delta\t${F(-100)}`, `tn_font_size\t${F(NaN)}`);
    lines.push(`tn_char_color\t${I(0xff0000)}\t${I(-1)}`, `tn_font_family\t${T('Arial')}`, 'tn_copy_format');
    lines.push(`tn_set_selection\t${I(0)}\t${I(3)}`, 'tn_apply_format');
    afterEdit(lines);
  }
  // Paragraph formatting.
  lines.push(`tn_indent\t${F(36)}`, `tn_indent\t${F(-50)}`, `tn_set_indents\t${F(-5)}\t${F(10)}\t${F(-14)}`);
  lines.push(`tn_para_spacing\t${F(1.5)}\t${F(NaN)}\t${F(6)}`);
  lines.push(`tn_set_tab\t${F(92)}\t${I(1)}\t${F(NaN)}`, `tn_set_tab\t${F(106)}\t${I(257)}\t${F(NaN)}`, 'tn_para_state');
  lines.push(`tn_set_tab\t${F(112)}\t${I(2)}\t${F(106)}`, 'tn_para_state', `tn_remove_tab\t${F(100)}`, 'tn_para_state');
  lines.push('tn_clear_tabs', 'tn_para_state');
  afterEdit(lines);
  lines.push('tn_save_fast', 'tn_save');
  for (let i = 0; i < 80; i++) lines.push('tn_undo');
  afterEdit(lines);
  lines.push('tn_save_fast');
  return lines;
}

// Random mixes of caret, edit, format and undo calls with arguments in and
// out of range. Enter stays in the body: nothing here enters a header or
// footer.
export function editRandomScript(fonts, fixturePath, seed, count) {
  const r = rng(seed);
  const pick = (list) => list[Math.floor(r() * list.length)];
  const lines = [...fonts, ...bgLines(), 'tn_build_fonts', `tn_open\tfile:${fixturePath}`];
  const off = () => I(pick([0, 1, 2, 5, 8, 13, 21, 34, 55, -1, -0x80000000, 0x7fffffff]));
  const num = () => F(pick([0, 4, 11, 12, 36, 100, -5, -14, 200, -100, NaN, Infinity, -Infinity]));
  const code = () => I(pick([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, -1, 257, 0x7fffffff]));
  const text = () => pick([T('a'), T('ğ'), T(' '), T('söz '), T('x\ny'), T(''), 'b:ff', 'b:e282', T('\t')]);
  for (let i = 0; i < count; i++) {
    const what = r();
    if (what < 0.12) lines.push(`tn_set_caret\t${off()}`);
    else if (what < 0.17) lines.push(`tn_set_selection\t${off()}\t${off()}`);
    else if (what < 0.2) lines.push(pick([`tn_extend_to\t${off()}`, `tn_click_caret\t${off()}`, 'tn_select_all']));
    else if (what < 0.28) lines.push(`tn_move\t${code()}\t${I(pick([0, 1, 2]))}`);
    else if (what < 0.3) lines.push(`tn_select_word\t${I(pick([0, 1, -1]))}\t${num()}\t${num()}\t${I(pick([0, 1]))}`);
    else if (what < 0.4) lines.push(`tn_insert\t${text()}`);
    else if (what < 0.48) lines.push(pick(['tn_backspace', 'tn_delete', 'tn_delete_word_back', 'tn_delete_word_forward', 'tn_enter']));
    else if (what < 0.5) lines.push(pick(['tn_insert_page_break', 'tn_autolink', 'tn_word_tab_grid', `tn_extend_tab_grid\t${num()}`, `tn_cell_tab\t${code()}`, `tn_change_case\t${code()}`]));
    else if (what < 0.6) lines.push(pick([`tn_format\t${code()}`, `tn_font_size\t${num()}`, `tn_font_size_delta\t${num()}`, `tn_char_color\t${code()}\t${code()}`, `tn_font_family\t${text()}`, 'tn_copy_format', 'tn_apply_format']));
    else if (what < 0.68) lines.push(pick([`tn_indent\t${num()}`, `tn_set_indents\t${num()}\t${num()}\t${num()}`, `tn_para_spacing\t${num()}\t${num()}\t${num()}`, `tn_set_tab\t${num()}\t${code()}\t${num()}`, `tn_remove_tab\t${num()}`, 'tn_clear_tabs']));
    else if (what < 0.76) lines.push(pick(['tn_undo', 'tn_redo']));
    else if (what < 0.78) lines.push(`tn_undo_group\t${I(pick([0, 1]))}`);
    else if (what < 0.8) lines.push(pick([`tn_hit_test\t${I(pick([0, 1, -1, 0x7fffffff]))}\t${num()}\t${num()}`, `tn_image_at\t${num()}\t${num()}\t${I(pick([0, -1, 9]))}`, `tn_url_at\t${off()}`]));
    else if (what < 0.98) lines.push(pick(EDIT_QUERIES));
    else afterEdit(lines, 1);
  }
  afterEdit(lines);
  lines.push('tn_save_fast', 'tn_save');
  return lines;
}

// Every row of the table once with each extreme value in each argument
// (offsets and codes -1, -2^31, 2^31-1; NaN and both infinities; empty and
// invalid UTF-8 text), on an open document, then its answers.
export function extremesScript(fonts, fixturePath, table) {
  const lines = [...fonts, 'tn_build_fonts', `tn_open\tfile:${fixturePath}`];
  const skip = new Set(['tn_open', 'tn_new', 'tn_add_font', 'tn_build_fonts', 'tn_load_more_fonts', 'tn_render_strip', 'tn_dirty_strips']);
  const values = { i32: [I(-1), I(-0x80000000), I(0x7fffffff)], f32: [F(NaN), F(Infinity), F(-Infinity)], text: [T(''), 'b:ff80c0'], bytes: ['b:', 'b:00ff'] };
  for (const row of table.rows) {
    if (skip.has(row.name) || table.pending.has(row.name)) continue;
    const plain = row.args.map((k) => (k === 'i32' ? I(1) : k === 'f32' ? F(10) : k === 'text' ? T('a') : 'b:00'));
    row.args.forEach((kind, k) => {
      for (const v of values[kind]) {
        const args = [...plain];
        args[k] = v;
        lines.push([row.name, ...args].join('\t'), ...EDIT_QUERIES);
      }
    });
  }
  lines.push('tn_save_fast');
  return lines;
}

// ---- The checks ----

export async function run({ check, compile, instantiate, modulePath, selftestPath, runnerPath, sourceDir }) {
  const table = readTable(sourceDir);
  const fonts = fontLines(sourceDir);
  const fixtureDir = join(sourceDir, 'tests/data/udf');
  const fixtures = readdirSync(fixtureDir).filter((f) => f.endsWith('.udf')).sort();
  const module = compile(modulePath);
  const selftest = compile(selftestPath);
  const memoryExports = new Set(['tn_init', 'tn_alloc', 'tn_free']);

  await check('every tn_ export is in the table, every row is exported or pending, none both', () => {
    for (const [path, extra] of [[modulePath, () => false], [selftestPath, (n) => n.startsWith('tn_selftest_')]]) {
      const names = new Set(WebAssembly.Module.exports(compile(path)).map((e) => e.name));
      for (const n of names) {
        if (!n.startsWith('tn_') || memoryExports.has(n) || extra(n) || table.formula.has(n)) continue;
        assert.ok(table.byName.has(n), `${n} is exported but not in exports.tsv`);
      }
      for (const row of table.rows) {
        if (table.pending.has(row.name)) {
          assert.ok(!names.has(row.name), `${row.name} is exported but still listed in pending.tsv`);
        } else {
          assert.ok(names.has(row.name), `${row.name} is neither exported nor pending`);
        }
      }
    }
    for (const name of table.pending.keys()) assert.ok(table.byName.has(name), `pending ${name} is not in the table`);
    assert.equal(table.formula.size, 38);
    for (const name of table.formula) assert.ok(!table.byName.has(name), `${name} is a formula export`);
  });

  // The neutral answer of a row as a transcript.
  const neutral = (row) => {
    if (row.result === 'none') return '-';
    if (row.result === 'i32') return `i:${row.neutral}`;
    if (row.result === 'f32') return F(Number(row.neutral));
    if (row.result === 'bytes') return row.neutral === 'empty' ? `b:0:${fnv64([])}` : null;
    return `t:${row.neutral === 'empty' ? '' : row.neutral}`;
  };
  // Zero arguments, except an empty buffer for each pointer and length.
  const zeroLine = (row) =>
    [row.name, ...row.args.map((k) => (k === 'i32' ? I(0) : k === 'f32' ? F(0) : 'b:'))].join('\t');
  const present = table.rows.filter((r) => !table.pending.has(r.name));

  await check('without fonts and without a document every export answers its neutral value', async () => {
    for (const row of present) {
      if (row.name === 'tn_add_font') continue;  // takes a pending face
      const x = await instantiate(module);
      assert.equal(runLine(x, table, zeroLine(row)), `${row.name}\t${neutral(row)}`, row.name);
      assert.deepEqual(x.logs, []);
    }
    const x = await instantiate(module);
    for (const line of fonts) runLine(x, table, line);
    assert.equal(runLine(x, table, 'tn_build_fonts'), 'tn_build_fonts\ti:1');
    for (const row of present) {
      if (['tn_new', 'tn_add_font', 'tn_build_fonts', 'tn_load_more_fonts', 'tn_font_families'].includes(row.name)) continue;
      assert.equal(runLine(x, table, zeroLine(row)), `${row.name}\t${neutral(row)}`, `${row.name} with fonts`);
    }
    assert.equal(runLine(x, table, 'tn_n_pages'), 'tn_n_pages\ti:-1');
    assert.deepEqual(x.logs, []);
  });

  await check('bad buffers, pages, strips and frees: neutral answers, no trap, state unchanged', async () => {
    const x = await instantiate(selftest);
    for (const line of fonts) runLine(x, table, line);
    runLine(x, table, 'tn_build_fonts');
    assert.equal(runLine(x, table, `tn_open\tfile:${join(fixtureDir, 'tables.udf')}`), 'tn_open\ti:0');
    const state = () => ['tn_n_pages', 'tn_save_fast', 'tn_font_families', 'tn_document_families'].map((n) => runLine(x, table, n));
    const before = state();
    const memEnd = () => x.exports.memory.buffer.byteLength;
    const badPairs = [
      [0, 5], [memEnd() - 4, 8], [memEnd(), 1], [-1, 16], [-16, 32], [0x7fffffff, 0x7fffffff], [16, -1], [-2147483648, 1],
    ];
    for (const [p, n] of badPairs) {
      assert.equal(x.exports.tn_open(p, n), -1, `tn_open(${p}, ${n})`);
      x.exports.tn_add_font(p, n, 0, 0, 16, 4);
      x.exports.tn_add_font(16, 4, 0, 0, p, n);
      assert.equal(x.exports.tn_add_bg_module(p, n, 16, 4), 0);
    }
    assert.equal(runLine(x, table, 'tn_load_more_fonts'), 'tn_load_more_fonts\ti:0', 'no face came through');
    // Invalid UTF-8 in a text argument is decoded leniently, never refused.
    runLine(x, table, `tn_add_bg_module\tb:ff61\tb:00`);
    for (const [page, strip] of [[-1, 0], [-2147483648, 0], [0, -1], [0, 0x7fffffff], [0, 33554432], [99, 0]]) {
      assert.equal(runLine(x, table, `tn_render_strip\t${I(page)}\t${I(strip)}`), `tn_render_strip\tb:0:${fnv64([])}`);
    }
    for (const page of [-1, 99, 0x7fffffff]) {
      assert.equal(runLine(x, table, `tn_dirty_strips\t${I(page)}`), `tn_dirty_strips\tb:0:${fnv64([])}`);
    }
    // Frees of what the module did not hand out, or not exactly, do nothing:
    // a later allocation never lands inside a live buffer.
    const big = x.exports.tn_alloc(4096);
    x.mem().fill(0x5a, big, big + 4096);
    for (const [p, n] of [[big + 16, 64], [big, 4095], [big, 4097], [12345, 7], [-8, 8], [big, -1]]) x.exports.tn_free(p, n);
    for (let i = 0; i < 64; i++) {
      const p = x.exports.tn_alloc(64);
      assert.ok(p + 64 <= big || p >= big + 4096, 'an allocation inside a live buffer');
      x.exports.tn_free(p, 64);
      x.exports.tn_free(p, 64);  // a second free is ignored
    }
    assert.ok(x.mem().subarray(big, big + 4096).every((b) => b === 0x5a));
    x.exports.tn_free(big, 4096);
    assert.deepEqual(state(), before);
    assert.equal(x.exports.tn_selftest_live_buffers(), 0);
    assert.deepEqual(x.logs, []);
  });

  await check('fragments the page writes read back in the module, whole and cut at every byte', async () => {
    const x = await instantiate(selftest);
    const read = (bytes, merge = 0) => {
      const ptr = x.exports.tn_alloc(bytes.length);
      x.mem().set(bytes, ptr);
      const v = BigInt.asUintN(64, x.exports.tn_selftest_read_fragment(ptr, bytes.length, merge));
      x.exports.tn_free(ptr, bytes.length);
      const [rp, rl] = [Number(v >> 32n), Number(v & 0xffffffffn)];
      const text = new TextDecoder().decode(x.mem().slice(rp, rp + rl));
      x.exports.tn_free(rp, rl);
      return JSON.parse(text);
    };
    const cell = (t) => [{ runs: [{ t }] }];
    const blocks = [
      { p: { style: { align: 3, left: 1.5, first: -0.25, sb: 6, bul: true, lcode: '1.a)', lvl: 2 },
             runs: [{ t: 'Kalın kırmızı', fam: 'Arial', size: 14, b: true, fg: 0xff0000 }, { t: 'düz 𝔘' }] } },
      { t: { rows: [[cell('a'), cell('b')], [cell('c'), cell('d'), cell('e')]], cw: [1, 2, 3], border: 'all' } },
      { t: { rows: [[cell('x'), cell('y')]], cw: [1], border: '' } },
      { p: { style: { align: 7, lcode: 'ab', lvl: 0 }, runs: [] } },
    ];
    const bytes = fragWrite(blocks);
    const full = read(bytes);
    assert.equal(full.length, 4);
    const first = full[0].p;
    assert.deepEqual(first.style, { align: 3, f: [1.5, 0, -0.25, 0, 6, 0, 0], bul: true, num: false, lcode: '1.a)', lvl: 2 });
    assert.deepEqual(first.runs[0], { t: 'Kalın kırmızı', fam: 'Arial', size: 14, flags: 1, fg: 0xff0000, bg: 0xffffff });
    assert.deepEqual(first.runs[1], { t: 'düz 𝔘', fam: 'Times New Roman', size: 12, flags: 0, fg: 0, bg: 0xffffff });
    // Rows of 2 and 3 cells: three columns, the short row padded.
    assert.equal(full[1].t.columns, 3);
    assert.deepEqual(full[1].t.cw, [1, 2, 3]);
    assert.deepEqual(full[1].t.rows[0][2], []);
    assert.equal(full[1].t.rows[1][2][0].runs[0].t, 'e');
    // Weights of another count than the columns are not written.
    assert.deepEqual(full[2].t.cw, []);
    assert.deepEqual(full[3].p.style, { align: 0, f: [0, 0, 0, 0, 0, 0, 0], bul: false, num: false, lcode: null, lvl: 1 });
    const merged = read(bytes, 1);
    assert.equal(merged[0].p.style, null);
    assert.deepEqual(merged[0].p.runs[0], { t: 'Kalın kırmızı', fam: 'Calibri', size: 9, flags: 1, fg: 0x123456, bg: 0xffffff });
    for (let cut = 0; cut <= bytes.length; cut++) {
      const part = read(bytes.subarray(0, cut));
      assert.ok(part.length <= full.length, `cut ${cut}`);
      for (let i = 0; i + 1 < part.length; i++) assert.deepEqual(part[i], full[i], `cut ${cut}, block ${i}`);
    }
    // A string length meant to wrap the position back over read bytes.
    const wrap = fragWrite([{ p: { runs: [{ t: 'x' }] } }]);
    new DataView(wrap.buffer).setUint32(10, 0xfffffff0, true);
    assert.equal(read(wrap)[0].p.runs.length, 1);
    assert.equal(x.exports.tn_selftest_live_buffers(), 0);
    assert.deepEqual(x.logs, []);
  });

  await check('a fragment the page writes pastes its text in order, as one undo step', async () => {
    const x = await instantiate(module);
    for (const line of fonts) runLine(x, table, line);
    runLine(x, table, 'tn_build_fonts');
    runLine(x, table, 'tn_new');
    const bytes = Buffer.from(fragWrite(SAMPLE_BLOCKS)).toString('hex');
    runLine(x, table, `tn_paste_fragment\t${I(1)}\tb:${bytes}`);
    runLine(x, table, 'tn_select_all');
    // Then the newline of the paragraph the document ends with.
    assert.equal(runLine(x, table, 'tn_selected_text'), `tn_selected_text\tt:${SAMPLE_TEXT.replace(/\n/g, '\\n')}\\n`);
    runLine(x, table, 'tn_undo');
    runLine(x, table, 'tn_select_all');
    assert.equal(runLine(x, table, 'tn_selected_text'), 'tn_selected_text\tt:');
    assert.deepEqual(x.logs, []);
  });

  const runBoth = async (label, lines) => {
    const dir = mkdtempSync(join(tmpdir(), 'tn-script-'));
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
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  };

  // Inputs the two builds treat differently by design, left out of the
  // comparison with the reason.
  const differByDesign = new Map([
    ['absurd_offsets.udf', 'offsets past 2^32 fit the native build\'s 64-bit offsets, not the module\'s'],
  ]);
  // Their module transcripts (queries and the saved bytes) are compared with
  // recorded ones; TAVRIN_UPDATE_TRANSCRIPTS=1 records them anew.
  for (const [fixture, reason] of differByDesign) {
    await check(`${fixture}: the module's transcript equals the recorded one (${reason})`, async () => {
      const lines = [...fonts, 'tn_build_fonts', `tn_open\tfile:${join(fixtureDir, fixture)}`, ...QUERIES, 'tn_save_fast'];
      const x = await instantiate(module);
      const transcript = lines.map((l) => runLine(x, table, l)).join('\n') + '\n';
      const recorded = join(sourceDir, 'lib/editor-wasm/tests/transcripts', fixture.replace(/\.udf$/, '.txt'));
      if (process.env.TAVRIN_UPDATE_TRANSCRIPTS === '1') writeFileSync(recorded, transcript);
      assert.equal(transcript, readFileSync(recorded, 'utf8'));
    });
  }
  for (const fixture of fixtures) {
    if (differByDesign.has(fixture)) continue;
    await check(`${fixture}: the module's transcript equals the native one`, () =>
      runBoth(fixture, fixtureScript(fonts, join(fixtureDir, fixture), 2)));
  }
  // Generated documents of a few pages, made by the native runner.
  const generatedDir = mkdtempSync(join(tmpdir(), 'tn-generated-'));
  const generated = [1, 2].map((seed) => {
    const path = join(generatedDir, `generated-${seed}.udf`);
    execFileSync(runnerPath, ['--generate', path, '3', String(seed)]);
    return path;
  });
  try {
    for (const [k, path] of generated.entries()) {
      await check(`generated document ${k + 1}: the module's transcript equals the native one`, () =>
        runBoth(`generated ${k + 1}`, fixtureScript(fonts, path, 3)));
    }
    await check('seeded random edit scripts: the module\'s transcripts equal the native ones', async () => {
      const inputs = [...fixtures.filter((f) => !differByDesign.has(f)).map((f) => join(fixtureDir, f)), ...generated];
      for (const [k, path] of inputs.entries()) {
        await runBoth(`${path} edit seed ${k + 1}`, editRandomScript(fonts, path, 1000 + k, 250));
      }
    });
    await check('seeded random scripts: the module\'s transcripts equal the native ones', async () => {
      const inputs = [...fixtures.filter((f) => !differByDesign.has(f)).map((f) => join(fixtureDir, f)), ...generated];
      for (const [k, path] of inputs.entries()) {
        await runBoth(`${path} seed ${k + 1}`, randomScript(fonts, path, k + 1, 150));
      }
    });
    await check('list command scripts: the module\'s transcripts equal the native ones', async () => {
      for (const [k, path] of generated.entries()) {
        const prefix = [...fonts, ...bgLines(), 'tn_build_fonts', `tn_open\tfile:${path}`];
        await runBoth(`${path} lists seed ${k + 1}`, listScript(prefix, k + 1, 60));
      }
    });
    await check('picture, code and search scripts: the module\'s transcripts equal the native ones', async () => {
      const inputs = [...fixtures.filter((f) => !differByDesign.has(f)).map((f) => join(fixtureDir, f)), ...generated];
      for (const [k, path] of inputs.entries()) {
        const prefix = [...fonts, ...bgLines(), 'tn_build_fonts', `tn_open\tfile:${path}`];
        await runBoth(`${path} pictures and search`, mediaSearchFamilyScript(prefix));
        await runBoth(`${path} pictures and search seed ${k + 1}`, mediaSearchRandomScript(prefix, 500 + k, 80));
      }
    });
    await check('copy and paste scripts: the module\'s transcripts equal the native ones', async () => {
      const inputs = [...fixtures.filter((f) => !differByDesign.has(f)).map((f) => join(fixtureDir, f)), ...generated];
      for (const path of inputs) {
        const open = `tn_open\tfile:${path}`;
        await runBoth(`${path} copy and paste`, clipboardScript([...fonts, 'tn_build_fonts', open], open));
      }
    });
  } finally {
    rmSync(generatedDir, { recursive: true, force: true });
  }

  await check('caret, editing and formatting scripts: the module\'s transcripts equal the native ones', async () => {
    const inputs = [...fixtures.filter((f) => !differByDesign.has(f)).map((f) => join(fixtureDir, f))];
    for (const path of inputs) await runBoth(`${path} families`, familyScript(fonts, path));
  });
  await check('wrong arguments in every export: no trap, the module\'s answers equal the native ones', async () => {
    for (const name of ['tables.udf', 'header_footer_page_break.udf']) {
      await runBoth(`${name} extremes`, extremesScript(fonts, join(fixtureDir, name), table));
    }
  });

  await check('open-query-paint-save cycles keep memory flat and leave no live buffer', async () => {
    const x = await instantiate(selftest);
    for (const line of fonts) runLine(x, table, line);
    runLine(x, table, 'tn_build_fonts');
    const fixture = `tn_open\tfile:${join(fixtureDir, 'run_attributes.udf')}`;
    const cycle = () => {
      runLine(x, table, fixture);
      for (const q of QUERIES) runLine(x, table, q);
      runLine(x, table, `tn_dirty_strips\t${I(0)}`);
      runLine(x, table, `tn_render_strip\t${I(0)}\t${I(1)}`);
      runLine(x, table, 'tn_save_fast');
    };
    let atThousand = 0;
    for (let i = 1; i <= 10000; i++) {
      cycle();
      if (i === 1000) atThousand = x.exports.memory.buffer.byteLength;
    }
    assert.equal(x.exports.memory.buffer.byteLength, atThousand);
    assert.equal(x.exports.tn_selftest_live_buffers(), 0);
    assert.deepEqual(x.logs, []);
  });

  await runStructureChecks({ check, instantiate, module, selftest, table, fonts, fixtureDir, runnerPath, sourceDir,
    runBoth, comparable: fixtures.filter((f) => !differByDesign.has(f)) });
}
