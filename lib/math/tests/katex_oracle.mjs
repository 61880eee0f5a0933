// An independent reader for the written formulas: KaTeX (npm katex) must
// accept every text the writer makes from generated trees and produce the
// same MathML structure: fractions, roots, scripts, table rows and cells,
// accents, fences, spaces and the same characters.
//   node katex_oracle.mjs math_katex_cases [COUNT]
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import assert from 'node:assert/strict';

const require = createRequire(import.meta.url);
let katex;
try {
  katex = require('katex');
} catch {
  console.error('katex is not installed: run npm ci in the repository root');
  process.exit(1);
}

const lines = execFileSync(process.argv[2], [process.argv[3] ?? '500'], { maxBuffer: 1 << 28 })
  .toString('utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));

// ---- MathML to a skeleton -------------------------------------------------

function parseXml(xml) {
  const root = { name: '#root', attrs: '', children: [] };
  const stack = [root];
  const re = /<(\/?)([a-zA-Z]+)([^>]*?)(\/?)>|([^<]+)/g;
  for (let m; (m = re.exec(xml));) {
    if (m[5] !== undefined) {
      stack.at(-1).children.push({ text: decode(m[5]) });
    } else if (m[1]) {
      stack.pop();
    } else {
      const node = { name: m[2], attrs: m[3], children: [] };
      stack.at(-1).children.push(node);
      if (!m[4]) stack.push(node);
    }
  }
  return root;
}

function decode(s) {
  return s.replace(/&(amp|lt|gt|quot|#x27|#39);/g, (_, e) =>
    ({ amp: '&', lt: '<', gt: '>', quot: '"', '#x27': "'", '#39': "'" })[e]);
}

// Characters KaTeX draws with other code points than the formula's.
const kKatexChars = new Map([['\u2212', '-'], ['\u2217', '*'], ['\u2223', '|'], ['\u2225', '\u2016'], ['\u00a0', ' ']]);
const kMarks = new Map([['^', '\u0302'], ['\u02c9', '\u0304'], ['\u20d7', '\u20d7'], ['~', '\u0303'],
  ['\u02d9', '\u0307'], ['\u00a8', '\u0308'], ['\\c', '\u0327'], ['\u00b8', '\u0327'],
  ['\u02d8', '\u0306']]);

function textOf(node) {
  return node.children.map((c) => (c.text !== undefined ? c.text : textOf(c))).join('');
}

function chars(text) {
  return [...text].filter((c) => c !== '\u2061').map((c) => kKatexChars.get(c) ?? c);
}

// A letter and an accent mark that compose into one character stand as that
// character (KaTeX draws "ç" as "c" under a cedilla).
function composed(base, mark) {
  if (base.length !== 1 || typeof base[0] !== 'string' || !mark) return null;
  const c = (base[0] + mark).normalize('NFC');
  return [...c].length === 1 ? c : null;
}

function elements(node) { return node.children.filter((c) => c.text === undefined); }

function seq(node) {
  const out = [];
  for (const child of node.children) out.push(...item(child));
  return out;
}

// KaTeX puts the function-application mark after a function name as an
// element of its own, also where the name is one argument of a fraction or
// a script: it is no argument.
function argumentKids(node) {
  return elements(node).filter((k) => !(k.name === 'mo' && textOf(k) === '\u2061'));
}

function item(node) {
  if (node.text !== undefined) return [];
  const kids = argumentKids(node);
  switch (node.name) {
    case 'mi': case 'mn': case 'mo': case 'mtext': return chars(textOf(node));
    case 'mspace': return [`space:${/width="([^"]*)"/.exec(node.attrs)?.[1]}`];
    case 'mfrac': return [{ t: 'frac', c: [item2(kids[0]), item2(kids[1])] }];
    case 'msqrt': return [{ t: 'sqrt', c: [seq(node)] }];
    case 'mroot': return [{ t: 'root', c: [item2(kids[0]), item2(kids[1])] }];
    case 'msup': return [{ t: 'sup', c: [item2(kids[0]), item2(kids[1])] }];
    case 'msub': return [{ t: 'sub', c: [item2(kids[0]), item2(kids[1])] }];
    case 'msubsup': return [{ t: 'subsup', c: [item2(kids[0]), item2(kids[1]), item2(kids[2])] }];
    case 'mover': {
      const base = item2(kids[0]);
      const c = composed(base, kMarks.get(textOf(kids[1])));
      return c ? [c] : [{ t: 'over', c: [base] }];
    }
    case 'mtable':
      return [{ t: 'table', rows: tableRows(elements(node).map((tr) => elements(tr).map((td) => seq(td)))) }];
    default: return seq(node);
  }
}
function item2(node) { return node ? item(node) : []; }

// An empty table and one row of one empty cell are the same matrix.
function tableRows(rows) { return rows.length === 0 ? [[[]]] : rows; }

function katexSkeleton(latex) {
  const tex = latex.replaceAll('\\\t', '{}');  // an empty base after an atom
  const ml = katex.renderToString(tex, { output: 'mathml', throwOnError: true, strict: 'ignore',
    macros: { '\\tnfont': '\\@secondoftwo' } });
  return seq(parseXml(ml));
}

// ---- the tree's expected skeleton -------------------------------------------

const kAccentMarks = ['\u0302', '\u0304', '\u20d7', '\u0303', '\u0307', '\u0308'];
const kFences = [['', ''], ['(', ')'], ['[', ']'], ['{', '}'], ['|', '|'], ['\u2016', '\u2016']];
const kSpaces = [[2, 'space:2em'], [1, 'space:1em'], [1 / 3, ' '], [5 / 18, '\u2005\u200a'],
  [2 / 9, '\u2005'], [-1 / 6, '\u2009\u2063'], [1 / 6, '\u2009']];

function expList(list) {
  const out = [];
  for (const a of list) {
    let base = expField(a);
    // TeX puts scripts after a space on an empty base of their own (but
    // "\ " is a character to KaTeX).
    if (a.tag === 11 && (a.sup || a.sub) && Math.abs(a.em - 1 / 3) > 0.01) {
      out.push(...base);
      base = [];
    }
    if (a.sup && a.sub) out.push({ t: 'subsup', c: [base, expList(a.sub), expList(a.sup)] });
    else if (a.sup) out.push({ t: 'sup', c: [base, expList(a.sup)] });
    else if (a.sub) out.push({ t: 'sub', c: [base, expList(a.sub)] });
    else out.push(...base);
  }
  return out;
}

function expField(a) {
  switch (a.tag) {
    case 0: return [];
    case 1: return [a.c];
    case 2: return expList(a.body);
    case 3: return [{ t: 'frac', c: [expList(a.num), expList(a.den)] }];
    case 4: return [{ t: 'sqrt', c: [expList(a.body)] }];
    case 5: return [{ t: 'root', c: [expList(a.body), expList(a.index)] }];
    case 6: return [...(a.open === '.' ? [] : [a.open]), ...expList(a.body), ...(a.close === '.' ? [] : [a.close])];
    case 7: return [...a.name];
    case 8: return [a.c];
    case 9: {
      const body = expList(a.body);
      const c = composed(body, kAccentMarks[a.kind]);
      return c ? [c] : [{ t: 'over', c: [body] }];
    }
    case 10: {
      const [open, close] = kFences[a.kind];
      const table = { t: 'table', rows: tableRows(a.rows.map((row) => row.map(expList))) };
      return [...(open ? [open] : []), table, ...(close ? [close] : [])];
    }
    case 11: {
      const hit = kSpaces.find(([w]) => Math.abs(w - a.em) < 0.01);
      const s = hit ? hit[1] : '\u2009';
      return s.startsWith('space:') ? [s] : [...s];
    }
    default: throw new Error(`tag ${a.tag}`);
  }
}

// Characters compare after composition (NFC), in both skeletons alike;
// spaces in a row count as one (text mode joins them); and KaTeX joins
// digits into one number that takes the script of the last digit, so a
// script's base of digits keeps only its last digit, the others go before.
function canonical(items) {
  const out = [];
  for (let it of items) {
    if (typeof it === 'object' && it.t !== 'table' && it.t !== 'frac' && it.t !== 'root' &&
        it.t !== 'sqrt' && it.t !== 'over') {
      const base = canonical(it.c[0]);
      if (base.length === 1 && typeof base[0] === 'string' && /^[0-9.]{2,}$/.test(base[0])) {
        out.push(...canonical([base[0].slice(0, -1)]));
        it = { t: it.t, c: [[base[0].slice(-1)], ...it.c.slice(1)] };
      }
    }
    if (typeof it === 'string' && !it.startsWith('space:')) {
      if (typeof out.at(-1) === 'string' && !out.at(-1).startsWith('space:')) out[out.length - 1] += it;
      else out.push(it);
    } else if (typeof it === 'string') {
      out.push(it);
    } else if (it.t === 'table') {
      out.push({ t: 'table', rows: it.rows.map((r) => r.map(canonical)) });
    } else {
      out.push({ t: it.t, c: it.c.map(canonical) });
    }
  }
  return out.map((x) => (typeof x === 'string' && !x.startsWith('space:')
    ? x.normalize('NFC').replace(/ +/g, ' ') : x));
}

let failures = 0;
for (const { latex, tree } of lines) {
  let got;
  try {
    got = JSON.stringify(canonical(katexSkeleton(latex)));
  } catch (e) {
    console.error(`KaTeX refused ${JSON.stringify(latex)}: ${e.message}`);
    if (++failures > 10) break;
    continue;
  }
  const want = JSON.stringify(canonical(expList(tree)));
  if (got !== want) {
    console.error(`different structure for ${JSON.stringify(latex)}\n  KaTeX: ${got}\n  tree:  ${want}`);
    if (++failures > 10) break;
  }
}
assert.equal(failures, 0, `${failures} formulas differ from KaTeX`);
console.log(`ok   ${lines.length} formulas read alike by KaTeX`);
