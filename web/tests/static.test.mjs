// Static checks of the built page: what the modules look up exists in the
// markup, every icon reference has its symbol, styles take their colours
// from the theme, the only inline script is the hashed timing script; and
// the page's pure helpers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, mkdtempSync } from 'node:fs';
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import http from 'node:http';

const SRC = process.env.TAVRIN_WEB_SRC;
const PAGE = process.env.TAVRIN_PAGE_DIR;
const html = readFileSync(join(PAGE, 'index.html'), 'utf8');
const moduleFiles = readdirSync(join(SRC, 'src'), { recursive: true }).filter((f) => f.endsWith('.js'));
const modules = moduleFiles.map((f) => readFileSync(join(SRC, 'src', f), 'utf8')).join('\n');

const all = (re, text) => [...text.matchAll(re)].map((m) => m[1]);
const markupIds = all(/\sid="([^"]+)"/g, html);
const idSet = new Set(markupIds);
const classSet = new Set(all(/\sclass="([^"]+)"/g, html).flatMap((c) => c.split(/\s+/)));
const symbols = new Set(all(/<symbol id="([^"]+)"/g, html));

const SYMBOLS = `i-new i-closex i-paste i-painter i-sun i-moon i-update i-min i-max i-restore i-undo i-redo i-sign
i-symbol i-barcode i-formula i-dollar-formula i-v-actual i-v-fit i-v-zoomout i-tbl-row-above i-tbl-row-below
i-tbl-row-del i-tbl-col-left i-tbl-col-right i-tbl-col-del i-tbl-col-even i-tbl-sel-cell i-tbl-sel-row
i-tbl-sel-col i-tbl-sel-table i-tbl-merge i-tbl-bdr-row i-tbl-cellbg i-tbl-bdr-all i-tbl-bdr-box i-tbl-bdr-none
i-tbl-bdr-color i-tbl-delete i-lock i-unlock i-frame i-wrap-right i-wrap-left i-tab-left i-tab-center
i-tab-right i-tab-decimal i-tab-bar i-indent-first i-indent-hanging d-save d-open d-file d-saveas d-recent
d-print d-pdf d-exp d-gear d-keys d-info d-exit d-cut d-copy d-paste d-pasteopt d-brush d-grow d-shrink
d-clearfmt d-fontcolor d-highlight d-casing d-bullets d-numbers d-indent d-outdent d-linespace d-paraspace
d-alignl d-alignc d-alignr d-alignj d-pilcrow d-borders d-tabclear d-search d-replace d-goto d-h1 d-h2 d-body
d-quote d-styleedit d-ruler d-grid d-table d-image d-bgimage d-link d-header d-footer d-pagenum d-date
d-margins d-orient d-psize d-pbreak d-sign d-verify d-zoomin d-fit d-onepage d-twopage d-read d-bounds d-split
d-wcell d-hcell d-tbldel`.split(/\s+/);

test('ids are unique and every id the modules look up is in the markup', () => {
  const dup = markupIds.filter((id, i) => markupIds.indexOf(id) !== i);
  assert.deepEqual(dup, []);
  const looked = new Set([
    ...all(/getElementById\('([^']+)'\)/g, modules),
    ...all(/\bon\('([^']+)'/g, modules),
    ...all(/\bbind\('([^']+)'/g, modules),
    ...all(/els\['([^']+)'\]/g, modules),
    ...all(/els\.([a-z]+)/g, modules),
  ]);
  const listed = /const ids = \[([^\]]+)\]/.exec(modules)[1];
  for (const id of all(/'([^']+)'/g, listed)) looked.add(id);
  const missing = [...looked].filter((id) => !idSet.has(id));
  assert.deepEqual(missing, []);
  assert.ok(looked.size > 25);
});

test('selectors the modules query match the markup or what the modules create', () => {
  const created = new Set(all(/className = '([^']+)'/g, modules).flatMap((c) => c.split(/\s+/)));
  for (const c of all(/\bdiv\('([^']+)'/g, modules)) for (const k of c.split(/\s+/)) created.add(k);
  // a question box carries its marker class on the overlay
  for (const c of all(/\bquestion\('([^']+)'/g, modules)) created.add(c);
  const selectors = all(/querySelector(?:All)?\('([^']+)'/g, modules);
  assert.ok(selectors.length >= 3);
  for (const sel of selectors) {
    for (const id of all(/#([\w-]+)/g, sel)) assert.ok(idSet.has(id), `#${id} in ${sel}`);
    for (const cls of all(/\.([\w-]+)/g, sel)) assert.ok(classSet.has(cls) || created.has(cls), `.${cls} in ${sel}`);
  }
  // data attributes the ribbon wiring relies on point at real elements
  for (const target of [...all(/data-for="([^"]+)"/g, html), ...all(/data-proxy="([^"]+)"/g, html)]) {
    assert.ok(idSet.has(target), target);
  }
  for (const choice of all(/data-choice="([^"]+)"/g, html)) {
    for (const pair of choice.split('|')) assert.ok(idSet.has(pair.split(':')[0]), pair);
  }
  const tabs = all(/class="rtab[^"]*"[^>]*data-tab="([^"]+)"/g, html);
  const panels = all(/data-panel="([^"]+)"/g, html);
  assert.deepEqual(tabs, ['dosya', 'giris', 'ekle', 'sayfa', 'gorunum', 'tablo', 'formul', 'gorsel']);
  assert.deepEqual(panels, tabs);
});

test('every icon reference has its symbol and every named symbol is drawn', () => {
  const refs = [...all(/<use href="#([^"]+)"/g, html), ...all(/'#((?:i|d)-[\w-]+)'/g, modules)];
  assert.ok(refs.length > 100);
  assert.deepEqual(refs.filter((r) => !symbols.has(r)), []);
  assert.deepEqual(SYMBOLS.filter((s) => !symbols.has(s)), []);
  // monoline drawings on a 24 grid
  for (const sym of html.match(/<symbol [^>]*>/g)) assert.match(sym, /viewBox="0 0 24 24"/);
  assert.doesNotMatch(html.match(/<svg [^>]*class="sprite"[\s\S]*?<\/svg>/)[0], /fill="(?!none)/);
});

test('table tools are disabled and hidden real controls are out of reach', () => {
  for (const tag of html.match(/<[^>]+\btbl-tool\b[^>]*>/g)) assert.match(tag, /\sdisabled[\s>]/, tag);
  for (const tag of html.match(/<(?:button|select|input)[^>]+class="zhidden[^"]*"[^>]*>/g)) {
    assert.match(tag, /tabindex="-1"/, tag);
  }
  const active = all(/class="zhidden active" id="([^"]+)"/g, html);
  assert.deepEqual(active.sort(), ['halo-hafif', 'lbl-on', 'mode-uyap', 'tab-uyap']);
});

// Colours a component may name itself: paper, ink on paper, selection and
// search marks, the white and black of fixed shades.
const FIXED = new Set(['#fff', '#1b1f24', '#06201d', '#eef2f3', '#dde4e6', '#1a2526', '#6b7678', '#c9cdd1',
  '#3a4046', '#343a40', '#f4f5f6', '#2b3035', '#eceef0', '#f6f7f8', '#2a2e33',
  'rgba(255,255,255,.03)', 'rgba(255,255,255,.07)', 'rgba(255,255,255,.7)', 'rgba(255,255,255,.11)',
  'rgba(255,255,255,.72)', 'rgba(0,0,0,.16)', 'rgba(0,0,0,.25)', 'rgba(0,0,0,.30)', 'rgba(0,0,0,.4)',
  'rgba(0,0,0,.42)', 'rgba(0,0,0,.45)', 'rgba(0,0,0,.5)', 'rgba(40,70,70,.07)', 'rgba(38,132,255,.28)',
  'rgba(38,132,255,.12)', 'rgba(38,132,255,.55)', 'rgba(255,213,0,.42)', 'rgba(214,170,0,.6)',
  'rgba(80,110,115,.55)', 'rgba(26,163,163,.10)', 'rgba(26,163,163,.18)', 'rgba(128,128,128,.35)',
  // the modal boxes' backdrop, shadow and error detail
  'rgba(10,12,15,.72)', 'rgba(0,0,0,.55)', '#e0918c', 'rgba(224,98,92,.10)']);

test('component styles take their colours from the theme', () => {
  const sheets = readdirSync(join(SRC, 'styles')).filter((f) => f.endsWith('.css'));
  assert.ok(sheets.includes('00-theme.css'));
  const stray = [];
  for (const f of sheets.filter((s) => s !== '00-theme.css')) {
    const css = readFileSync(join(SRC, 'styles', f), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
    for (const c of css.match(/#[0-9a-fA-F]{3,8}\b|rgba?\([^)]*\)|\b(?:white|black|red|gray|grey)\b(?!-)/g) || []) {
      if (/rgba?\(var\(/.test(c)) continue; // halo colours built from their own variables
      if (!FIXED.has(c.replace(/\s+/g, ''))) stray.push(`${f}: ${c}`);
    }
  }
  assert.deepEqual(stray, []);
  // the theme defines every property the components use
  const theme = readFileSync(join(SRC, 'styles', '00-theme.css'), 'utf8');
  const defined = new Set(all(/(--[\w-]+):/g, theme));
  const perPage = new Set(['--grid-size', '--grid-mm', '--grid-mm-on', '--grid-ox', '--grid-oy', '--grid-ox2', '--grid-oy2']);
  const used = new Set(all(/var\((--[\w-]+)/g, html));
  assert.deepEqual([...used].filter((v) => !defined.has(v) && !perPage.has(v)), []);
});

test('the only inline script is the timing script, allowed by the policy the host sends', async () => {
  const scripts = [...html.matchAll(/<script([^>]*)>([\s\S]*?)<\/script>/g)];
  const inline = scripts.filter((m) => !/\ssrc=/.test(m[1]));
  assert.equal(inline.length, 1);
  assert.match(inline[0][2], /__TN_HTML_T=performance\.now\(\)/);
  const last = scripts[scripts.length - 1];
  assert.match(last[1], /src="main.js"/);
  assert.match(last[1], /\sdefer/);
  assert.doesNotMatch(html, /\son[a-z]+=/i, 'no inline handlers');
  assert.doesNotMatch(html, /<link\b|<img\b|@import|url\((?!#)/, 'nothing else is loaded');
  const hash = createHash('sha256').update(inline[0][2]).digest('base64');
  const policy = await hostPolicy();
  assert.ok(policy.includes(`'sha256-${hash}'`), policy);
  assert.ok(policy.startsWith("script-src 'self'"));
});

function hostPolicy() {
  return new Promise((resolve, reject) => {
    const child = spawn(process.env.TAVRIN_TEST_HOST, ['--page', PAGE], { stdio: ['pipe', 'pipe', 'inherit'] });
    createInterface({ input: child.stdout }).once('line', (line) => {
      const port = /^port (\d+)$/.exec(line)[1];
      http.get(`http://127.0.0.1:${port}/index.html`, (res) => {
        res.resume();
        child.stdin.end();
        resolve(res.headers['content-security-policy'] || '');
      }).on('error', reject);
    });
    child.on('error', reject);
  });
}

async function helpers() {
  const dir = mkdtempSync(join(tmpdir(), 'tn-web-'));
  const out = join(dir, 'helpers.mjs');
  const entry = join(dir, 'entry.js');
  const { writeFileSync } = await import('node:fs');
  writeFileSync(entry, `export * from ${JSON.stringify(join(SRC, 'src', 'view.js'))};
export * from ${JSON.stringify(join(SRC, 'src', 'status.js'))};`);
  execFileSync(process.env.TAVRIN_ESBUILD, [entry, '--bundle', '--format=esm', `--outfile=${out}`, '--log-level=warning']);
  return import(out);
}

test('page helpers: centimetres, render scale, sizes, escaping', async () => {
  globalThis.window = { devicePixelRatio: 1.5 };
  const h = await helpers();
  assert.equal(h.fmtCm(70.866), '2,5');
  assert.equal(h.fmtCm(0), '0,0');
  const a4 = { page_w_pt: 595.3, page_h_pt: 841.9, zoom: 1 };
  assert.equal(h.dispWidth(a4), 794);
  assert.equal(h.neededScale(a4), 2.5);
  assert.equal(h.neededScale({ ...a4, zoom: 4 }), 6, 'capped');
  assert.equal(h.dispWidth(null), 800);
  assert.equal(h.a4At96(null), 794);
  for (const [n, text] of [[0, '0 KB'], [undefined, '0 KB'], [100, '1 KB'], [1536, '2 KB'], [1572864, '1.5 MB']]) {
    assert.equal(h.fmtSize(n), text);
  }
  assert.equal(h.escapeHtml(`<img src=x onerror="a('b')">&`),
    '&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;');
  assert.equal(h.clip('abcdef', 4), 'abc…');
  assert.equal(h.clip(null, 4), '');
});
