// The engine host in Chromium with the real module, served by the loopback
// host (its real commands and routes; a test answers or fails a command
// through request interception): boot, the module cache, opening failures,
// pixels against native renders, the key and command tables against the
// engine's state, mouse selection, traps, and the canvas bound while
// scrolling a long document.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { startHost, launch } from './harness.mjs';
import {
  openEngine, ready, typeKeys, udf, writeFixture, generated, contentXml, documentText, hostCall, faceLines,
  nativeStrips, canvasStripHashes, SELFTEST_WASM,
} from './engine_harness.mjs';

let host;
let browser;
before(async () => {
  host = await startHost({ TAVRIN_NEW: '1' });
  browser = await launch();
});
after(async () => {
  await browser?.close();
  host?.stop();
});

const ev = (page, fn, arg) => page.evaluate(fn, arg);
const status = (page) => page.textContent('#st-msg');
const savedText = async (page) => documentText(contentXml(Buffer.from(await ev(page, () => {
  const ex = W.ex;
  const p = BigInt.asUintN(64, BigInt(ex.tn_save()));
  const addr = Number(p >> 32n);
  const len = Number(p & 0xffffffffn);
  const out = Array.from(new Uint8Array(ex.memory.buffer, addr, len));
  ex.tn_free(addr, len);
  return out;
}))));

async function clean(s) {
  assert.deepEqual(s.errors, [], 'page errors');
  await s.context.close();
}

test('boot: core faces in record order with a failed one left out, the document opened, ready', async () => {
  const meta = await hostCall(host.origin, 'wasm_font_meta');
  assert.ok(meta.length >= 4, 'core faces');
  const lost = meta[1];
  const doc = writeFixture('boot.udf', udf([['Açılış belgesi']]));
  const s = await openEngine(browser, host.origin, {
    answers: { startup_file: doc },
    init: () => { window.__recordEx = true; },
    routes: async (page) => {
      // the first face arrives last: the order must still be the records'
      await page.route(`**/font/${meta[0].idx}`, async (r) => {
        await new Promise((t) => setTimeout(t, 300));
        await r.continue();
      });
      await page.route(`**/font/${lost.idx}`, (r) => r.fulfill({ status: 404, body: '' }));
    },
  });
  const added = await ev(s.page, () => window.__ex.filter((c) => c[0] === 'tn_add_font').map((c) => [c[3], c[4], c[6]]));
  const expected = meta.filter((r) => r !== lost);
  assert.equal(added.length, expected.length);
  const fontSizes = await Promise.all(expected.map(async (r) => (await (await fetch(`${host.origin}/font/${r.idx}`)).arrayBuffer()).byteLength));
  assert.deepEqual(added, expected.map((r, k) => [r.bold ? 1 : 0, r.italic ? 1 : 0, fontSizes[k]]));
  assert.equal(await s.page.textContent('#st-name'), basename(doc));
  assert.equal(await s.page.getAttribute('#st-name', 'title'), doc);
  assert.equal(await ev(s.page, () => W.ex.tn_n_pages()), 1);
  assert.ok(s.trace.some((t) => /^belge hazır: \d+ ms, 1 sayfa, .*boot\.udf/.test(t)), s.trace.join('\n'));
  assert.ok(s.trace.some((t) => /^fontlar alındı: \d+ ms, \d+ yüz/.test(t)));
  assert.equal(await s.page.locator('#empty').evaluate((e) => getComputedStyle(e).display), 'none');
  await clean(s);
});

test('module cache: one entry per stamp, a second start fetches no module, failures fall back', async () => {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const wasmFetches = (s) => s.requests.filter((p) => p === '/wasm').length;
  const keys = (page) => ev(page, async () => (await (await caches.open('tn-wasm')).keys()).map((r) => r.url));

  const first = await openEngine(browser, host.origin, { context, answers: { wasm_stamp: 'eins' } });
  assert.equal(wasmFetches(first), 1);
  assert.ok(first.trace.some((t) => /^wasm hazır \(akışlı\): \d+ ms$/.test(t)), first.trace.join('\n'));
  assert.deepEqual(await keys(first.page), ['http://tavrin.localhost/wasm?v=eins']);
  await first.page.close();

  const second = await openEngine(browser, host.origin, { context, answers: { wasm_stamp: 'eins' } });
  assert.equal(wasmFetches(second), 0);
  assert.ok(second.trace.some((t) => /^wasm hazır \(akışlı\/önbellek\): \d+ ms$/.test(t)));
  await second.page.close();

  const third = await openEngine(browser, host.origin, { context, answers: { wasm_stamp: 'zwei' } });
  assert.equal(wasmFetches(third), 1);
  assert.deepEqual(await keys(third.page), ['http://tavrin.localhost/wasm?v=zwei']);
  assert.equal(await ev(third.page, () => W.active), true);
  await third.page.close();

  // a failing cache storage is traced and the module comes from the route
  const noCache = await openEngine(browser, host.origin, {
    context, answers: { wasm_stamp: 'drei' }, init: () => { caches.open = () => Promise.reject(new Error('kapalı')); },
  });
  assert.ok(noCache.trace.includes('wasm önbelleği kullanılamadı: kapalı'), noCache.trace.join('\n'));
  assert.equal(await ev(noCache.page, () => W.active), true);
  await noCache.page.close();

  // a response streaming compilation refuses (wrong type) is compiled from its bytes
  const classic = await openEngine(browser, host.origin, {
    context, answers: { wasm_stamp: '' },
    routes: (page) => page.route('**/wasm', async (r) => {
      const res = await r.fetch();
      await r.fulfill({ status: 200, contentType: 'application/octet-stream', body: await res.body() });
    }),
  });
  assert.ok(classic.trace.some((t) => /^wasm hazır \(klasik\): \d+ ms, \d+\.\d MB$/.test(t)), classic.trace.join('\n'));
  assert.equal(await ev(classic.page, () => W.active), true);
  assert.deepEqual([...first.errors, ...second.errors, ...third.errors, ...noCache.errors, ...classic.errors], []);
  await context.close();
});

test('a file that does not open: the status names it and its cause, a blank document opens', async () => {
  const notUdf = writeFixture('notlar.udf', Buffer.from('bu bir UDF değil'));
  const missing = writeFixture('x', Buffer.from('')).replace(/x$/, 'yok.udf');
  for (const [path, cause] of [[notUdf, 'UDF belgesi olarak okunamadı'], [missing, null]]) {
    const s = await openEngine(browser, host.origin, { answers: { startup_file: path } });
    const msg = await status(s.page);
    if (cause) assert.equal(msg, `Belge açılamadı: ${basename(path)} (${cause})`);
    else assert.match(msg, new RegExp(`^Belge açılamadı: yok\\.udf \\(.+\\)$`));
    assert.equal(await s.page.textContent('#st-name'), 'Adsız.udf');
    assert.equal(await ev(s.page, () => [W.active, W.ex.tn_n_pages(), W.ex.tn_is_dirty()].join()), 'true,1,0');
    // Saving the blank document must not write over the file that failed.
    assert.equal(await ev(s.page, () => W.docPath()), '');
    assert.ok(s.trace.some((t) => t.startsWith('Belge açılamadı: ') && t.endsWith(path)));
    await clean(s);
  }
});

test('no face arrives: "WASM: font yüklenemedi" and no document', async () => {
  const s = await openEngine(browser, host.origin, {
    routes: (page) => page.route(/\/font\/\d+$/, (r) => r.fulfill({ status: 404, body: '' })),
  });
  assert.equal(await status(s.page), 'WASM: font yüklenemedi');
  assert.equal(await ev(s.page, () => [W.active, W.ex.tn_n_pages()].join()), 'false,-1');
  assert.equal(await s.page.locator('.page').count(), 0);
  await s.page.keyboard.press('a');
  await clean(s);
});

test('names from files are text: a family name with markup selects nothing and injects nothing', async () => {
  const doc = writeFixture('markup.udf', udf([['Yazı', { family: '<img src=x onerror=alert(1)>' }]]));
  const s = await openEngine(browser, host.origin, { answers: { startup_file: doc } });
  assert.equal(await ev(s.page, () => W.docPath()), doc);
  assert.equal(await s.page.locator('#font-family img').count(), 0);
  // the ribbon follows the caret once the document's first paint is done
  await s.page.waitForFunction(() => document.querySelector('#font-family').selectedIndex === -1, null, { timeout: 30000 })
    .catch(() => {});
  assert.equal(await s.page.locator('#font-family').evaluate((e) => e.selectedIndex), -1);
  const names = await s.page.locator('#font-family option').evaluateAll((os) => os.map((o) => o.textContent));
  const list = await hostCall(host.origin, 'wasm_font_list');
  assert.deepEqual(names, list);
  await clean(s);
});

// ---- pixels ----

const WORDS = 'Mahkeme kararı gereğince davacının talebi üzerine şahitlerin ifadeleri ığdır çağrı öğün'.split(' ');
function longDocument(paragraphs) {
  const paras = [];
  for (let k = 0; k < paragraphs; k++) {
    const text = Array.from({ length: 18 }, (_, j) => WORDS[(k * 7 + j) % WORDS.length]).join(' ');
    paras.push([text, k % 3 === 0 ? { family: 'Arial', bold: 'true' } : k % 3 === 1 ? { italic: 'true', size: '14' } : {}]);
  }
  return udf(paras);
}

// Waits until every page holding a canvas is painted (the idle queue ran).
const painted = (page) => page.waitForFunction(() => {
  const withCanvas = [...document.querySelectorAll('.page')].filter((p) => p.querySelector(':scope > canvas'));
  return withCanvas.length > 0 && withCanvas.every((p) => !p.classList.contains('loading'));
}, null, { timeout: 90000, polling: 100 });

// The page's canvases that hold a canvas, against the native render of the
// same faces, document and resolution.
async function assertCanvasesNative(s, doc, { after = [], extraFaces = [] } = {}) {
  await painted(s.page);
  const info = await ev(s.page, () => ({
    w: W.ex.tn_page_w_pt(), h: W.ex.tn_page_h_pt(),
    pages: [...document.querySelectorAll('.page')].filter((p) => p.querySelector(':scope > canvas')).map((p) => Number(p.dataset.i)),
    cw: document.querySelector('.page > canvas').width, ch: document.querySelector('.page > canvas').height,
  }));
  const dpr = await ev(s.page, () => window.devicePixelRatio);
  const px = Math.min(6, Math.ceil((((info.w * 96) / 72) * dpr / info.w) * 2) / 2);
  assert.equal(info.cw, Math.ceil(info.w * px));
  const meta = await hostCall(host.origin, 'wasm_font_meta');
  const before = [...(await faceLines(host.origin, meta)), ...extraFaces];
  const strips = Math.ceil(info.ch / 64);
  const native = nativeStrips({ before, doc, after, px, pages: info.pages, stripsPerPage: strips });
  for (const i of info.pages) {
    assert.deepEqual(await canvasStripHashes(s.page, i, 64), native.get(i), `page ${i} at ${px} px/pt`);
  }
  return info;
}

test('pixels: the painted canvases equal the native render at the device scales 1, 1.25 and 2', async () => {
  const doc = writeFixture('long.udf', longDocument(70));
  for (const dpr of [1, 1.25, 2]) {
    const s = await openEngine(browser, host.origin, { answers: { startup_file: doc, wasm_font_meta_warm: [] }, dpr });
    const info = await assertCanvasesNative(s, doc);
    assert.ok(info.pages.length >= 2, 'two pages near the view');
    await clean(s);
  }
});

test('pages waiting for idle time are painted even when every frame is busy', async () => {
  const doc = writeFixture('busy.udf', longDocument(70));
  const cases = [
    // every frame takes 15 ms of script: no idle period comes and the idle
    // callback's own timeout expires
    ['frames of 15 ms', () => {
      const spin = () => {
        const end = performance.now() + 15;
        while (performance.now() < end) { /* busy */ }
        requestAnimationFrame(spin);
      };
      requestAnimationFrame(spin);
    }],
    // every frame leaves an idle period of 4 ms, shorter than the pump's
    // budget: the callback comes back in time, again and again, and its own
    // timeout never expires (a large canvas whose loading shimmer animates)
    ['idle periods of 4 ms', () => {
      window.requestIdleCallback = (cb) => setTimeout(() => cb({ didTimeout: false, timeRemaining: () => 4 }), 16);
    }],
  ];
  for (const [name, init] of cases) {
    const s = await openEngine(browser, host.origin, { answers: { startup_file: doc, wasm_font_meta_warm: [] }, init });
    await s.page.waitForFunction(() => {
      const withCanvas = [...document.querySelectorAll('.page')].filter((p) => p.querySelector(':scope > canvas'));
      return withCanvas.length >= 2 && withCanvas.every((p) => !p.classList.contains('loading'));
    }, null, { timeout: 20000, polling: 100 }).catch(() => assert.fail(`${name}: pages left loading`));
    await clean(s);
  }
});

test('pixels: a non-core family and a module background are in the first paint', async () => {
  const family = 'DejaVu Sans';
  const doc = writeFixture('family-bg.udf', udf([['Başlık satırı', { family }], ['Gövde metni burada.']], {
    props: '<bgImage bgImageSource="/resources/modules/adalet/solust/1.jpg" bgImageLeftMargin="0" bgImageRigtMargin="0" bgImageUpMargin="0" bgImageBottomMargin="0" />',
  }));
  const s = await openEngine(browser, host.origin, { answers: { startup_file: doc, wasm_font_meta_warm: [] } });
  assert.ok(s.ipc.indexOf('wasm_fonts_for_family') >= 0);
  assert.ok(s.requests.includes('/bgmodule/adalet/solust'));
  const records = await hostCall(host.origin, 'wasm_fonts_for_family', { family });
  assert.ok(records.length > 0);
  const bg = Buffer.from(await (await fetch(`${host.origin}/bgmodule/adalet/solust`)).arrayBuffer());
  const bgFile = writeFixture('bg.img', bg);
  const after = [...(await faceLines(host.origin, records)), 'tn_load_more_fonts',
    `tn_add_bg_module\tt:${Buffer.from('adalet/solust').toString('hex')}\tfile:${bgFile}`];
  await assertCanvasesNative(s, doc, { after });
  await clean(s);
});

// ---- keys, commands, mouse ----

const BASE = 'Merhaba dünya güzel gün';

// Puts the document back to BASE in the default style with the caret or
// selection given, without the page's help.
async function reset(page, anchor, head = anchor) {
  await ev(page, ([text, anchor, head]) => {
    const ex = W.ex;
    ex.tn_select_all();
    const bytes = new TextEncoder().encode(text);
    const p = ex.tn_alloc(bytes.length);
    new Uint8Array(ex.memory.buffer, p, bytes.length).set(bytes);
    ex.tn_insert(p, bytes.length);
    ex.tn_free(p, bytes.length);
    ex.tn_select_all();
    ex.tn_format(6);
    ex.tn_format(10);
    ex.tn_clear_tabs();
    ex.tn_set_indents(0, 0, 0);
    ex.tn_para_spacing(0, 0, 0);
    if (ex.tn_state_marks()) ex.tn_toggle_marks();
    ex.tn_set_selection(anchor, head);
    W.refreshOverlays();
  }, [BASE, anchor, head]);
}

const engineState = (page) => ev(page, () => {
  const ex = W.ex;
  return {
    caret: ex.tn_caret_off(), start: ex.tn_sel_start(), bold: ex.tn_state_bold(), italic: ex.tn_state_italic(),
    underline: ex.tn_state_underline(), align: ex.tn_state_alignment(), pages: ex.tn_n_pages(),
    marks: ex.tn_state_marks(), para: JSON.parse(new TextDecoder().decode((() => {
      const p = BigInt.asUintN(64, BigInt(ex.tn_para_state()));
      const a = Number(p >> 32n);
      const n = Number(p & 0xffffffffn);
      const out = new Uint8Array(ex.memory.buffer, a, n).slice();
      ex.tn_free(a, n);
      return out;
    })())),
  };
});

// AltGr arrives as Ctrl+Alt with the AltGraph state; a real key event
// cannot carry that state, so the row sends a synthetic one.
const altGr = (key) => (page) => ev(page, (key) => {
  window.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: true, altKey: true, modifierAltGraph: true, bubbles: true, cancelable: true }));
}, key);

// Tab in Word tab mode: the 36-point grid is written with the tab.
const wordTab = async (page) => {
  await ev(page, () => localStorage.setItem('tavrin.tabMode', 'word'));
  await page.keyboard.press('Tab');
  await ev(page, () => localStorage.removeItem('tavrin.tabMode'));
};

const KEY_ROWS = [
  // [keys, caret or [anchor, head] before, expected: text and/or state fields]
  [['ArrowRight'], 3, { caret: 4, start: 4 }],
  [['Shift+ArrowRight', 'Shift+ArrowRight'], 3, { caret: 5, start: 3 }],
  [['ArrowLeft'], 3, { caret: 2 }],
  [['Home'], 10, { caret: 0 }],
  [['End'], 3, { caret: BASE.length }],
  [['Shift+End'], 3, { caret: BASE.length, start: 3 }],
  [['Control+End'], 0, { caret: BASE.length }],
  [['Control+Home'], 10, { caret: 0 }],
  [['Control+ArrowRight'], 0, { caret: 8 }],
  [['Control+Shift+ArrowLeft'], 12, { caret: 8, start: 8 }],
  [['Backspace'], 5, { text: 'Merhba dünya güzel gün', caret: 4 }],
  [['Delete'], 5, { text: 'Merhaa dünya güzel gün', caret: 5 }],
  [['Enter'], 8, { text: 'Merhaba \ndünya güzel gün', caret: 9 }],
  [['Control+Backspace'], 13, { text: 'Merhaba  güzel gün' }],
  [['Control+Delete'], 8, { text: 'Merhaba güzel gün' }],
  [['Backspace'], [0, 8], { text: 'dünya güzel gün', caret: 0 }],
  [['Control+b'], [0, 7], { bold: 1, start: 0, caret: 7 }],
  [['Control+i', 'Control+u'], [0, 7], { italic: 1, underline: 1 }],
  [['Control+b', 'Control+b'], [0, 7], { bold: 0 }],
  [['Control+e'], 3, { align: 1 }],
  [['Control+r'], 3, { align: 2 }],
  [['Control+j'], 3, { align: 3 }],
  [['Control+e', 'Control+l'], 3, { align: 0 }],
  [['Control+a'], 3, { start: 0, caret: BASE.length }],
  [['Control+Enter'], 8, { pages: 2 }],
  [['x', 'Control+z'], 3, { text: BASE }],
  [['x', 'Control+z', 'Control+y'], 3, { text: 'Merxhaba dünya güzel gün' }],
  [['x', 'Control+z', 'Control+Shift+z'], 3, { text: 'Merxhaba dünya güzel gün' }],
  [['Control+Shift+Digit8'], 3, { marks: 1, text: BASE }],
  [['a', 'B', ' ', '1'], 0, { text: 'aB 1' + BASE, caret: 4 }],
  [['Tab'], 8, { text: 'Merhaba \tdünya güzel gün', caret: 9 }],
  [[wordTab], 8, { text: 'Merhaba \tdünya güzel gün', tabs: true }],
  [[wordTab, 'Control+z'], 8, { text: BASE, tabs: false }],
  [[(page) => typeKeys(page, 'ğüşıöçİĞÜŞÖÇ')], 0, { text: 'ğüşıöçİĞÜŞÖÇ' + BASE, caret: 12 }],
  [[(page) => typeKeys(page, 'a😀b')], 0, { text: 'ab' + BASE, status: '1 emoji eklenmedi — UYAP belgelerde emoji gösteremez' }],
  [[altGr('@'), altGr('€')], 0, { text: '@€' + BASE, bold: 0 }],
  [['Alt+x'], 0, { text: BASE }],
  [[async (page) => { await page.focus('#font-size'); await page.keyboard.press('a'); await page.keyboard.press('Backspace'); }], 3, { text: BASE, caret: 3 }],
];

test('keys: each row against the engine state and the saved text', async () => {
  const s = await openEngine(browser, host.origin, { answers: { wasm_font_meta_warm: [] } });
  for (const [keys, at, want] of KEY_ROWS) {
    const label = keys.map((k) => (typeof k === 'string' ? k : 'script')).join(' ');
    await reset(s.page, ...(Array.isArray(at) ? at : [at]));
    await s.page.evaluate(() => { document.getElementById('st-msg').textContent = ''; document.getElementById('pages').focus(); });
    for (const k of keys) {
      if (typeof k === 'string') await s.page.keyboard.press(k);
      else await k(s.page);
    }
    const got = await engineState(s.page);
    for (const f of ['caret', 'start', 'bold', 'italic', 'underline', 'align', 'pages', 'marks']) {
      if (f in want) assert.equal(got[f], want[f], `${label}: ${f}`);
    }
    if ('text' in want) assert.equal(await savedText(s.page), want.text + '\n', `${label}: text`);
    if ('tabs' in want) assert.equal(got.para.tabs.length > 0, want.tabs, `${label}: tab stops`);
    if ('status' in want) assert.equal(await status(s.page), want.status, `${label}: status`);
  }
  await clean(s);
});

test('the ribbon follows: toggles, alignment, undo and redo, size, family, name and dirty mark', async () => {
  const s = await openEngine(browser, host.origin, { answers: { wasm_font_meta_warm: [] } });
  const active = (id) => s.page.locator('#' + id).evaluate((e) => e.classList.contains('active'));
  assert.equal(await s.page.textContent('#st-name'), 'Adsız.udf');
  assert.equal(await s.page.locator('#edit-undo').isDisabled(), true);
  await s.page.keyboard.press('Control+b');
  await typeKeys(s.page, 'Kalın');
  assert.equal(await active('fmt-bold'), true);
  assert.equal(await s.page.textContent('#st-name'), '● Adsız.udf');
  assert.equal(await s.page.locator('#edit-undo').isDisabled(), false);
  assert.equal(await s.page.locator('#edit-redo').isDisabled(), true);
  await s.page.keyboard.press('Control+e');
  assert.deepEqual(await Promise.all(['fmt-al', 'fmt-ac', 'fmt-ar', 'fmt-aj'].map(active)), [false, true, false, false]);
  await s.page.keyboard.press('Control+z');
  assert.equal(await s.page.locator('#edit-redo').isDisabled(), false);
  assert.equal(await s.page.inputValue('#font-size'), '12');
  assert.equal(await s.page.inputValue('#font-family'), 'Times New Roman');
  await s.page.keyboard.press('Control+a');
  await s.page.evaluate(() => W.cmd('doc_font_size', { size_pt: 200 }));
  assert.equal(await s.page.inputValue('#font-size'), '96');
  // while the user types into the size box, caret moves leave it alone
  await s.page.focus('#font-size');
  await s.page.fill('#font-size', '3');
  await s.page.evaluate(() => { W.ex.tn_set_caret(0); W.refreshOverlays(); });
  assert.equal(await s.page.inputValue('#font-size'), '3');
  assert.equal(await s.page.locator('.caret').count(), 1);
  await clean(s);
});

const CMD_ROWS = [
  // [name, args, caret or selection before, expected engine calls (name and arguments), state and text]
  ['doc_format', { kind: 'italic' }, [0, 7], [['tn_format', 1]], { italic: 1 }],
  ['doc_format', { kind: 'nope' }, [0, 7], [], { italic: 0 }],
  ['doc_format', { kind: 'align_right' }, 3, [['tn_format', 12]], { align: 2 }],
  ['doc_font_size', { size_pt: 200 }, [0, 7], [['tn_font_size', 200]], { size: 96 }],
  ['doc_font_size_delta', { delta: -100 }, [0, 7], [['tn_font_size_delta', -100]], { size: 4 }],
  ['doc_font_family', { family: 'Arial' }, [0, 7], [['tn_font_family', null, 5]], { family: 'Arial' }],
  ['doc_char_color', { foreground: 0xff0000, background: null }, [0, 7], [['tn_char_color', 16711680, -1]], {}],
  ['doc_set_indents', { first_line: -14 }, 3, [['tn_set_indents', NaN, NaN, -14]], { first: -14, left: 0 }],
  ['doc_indent', { delta_pt: 36 }, 3, [['tn_indent', 36]], { left: 36 }],
  ['doc_para_spacing', { line_spacing: 1, space_above: null, space_below: 6 }, 3, [['tn_para_spacing', 1, NaN, 6]],
    { line_spacing: 1, readout: ['Çift', '0 · 6 pt'] }],
  ['doc_set_tab', { position_pt: 100, align: 2, from_pt: null }, 3, [['tn_set_tab', 100, 2, NaN]], { tabs: [[100, 2]] }],
  ['doc_move', { dir: 'bogus' }, 3, [['tn_move', 1, 0]], { caret: 4 }],
  ['doc_move', { dir: 'wordright', select: true }, 0, [['tn_move', 9, 1]], { caret: 8, start: 0 }],
  ['doc_change_case', { mode: 'upper' }, [0, 7], [['tn_change_case', 0]], { text: 'MERHABA dünya güzel gün' }],
  ['doc_change_case', { mode: 'title' }, [8, 13], [['tn_change_case', 2]], { text: 'Merhaba Dünya güzel gün' }],
  ['doc_insert', { text: 'a😀b' }, 0, [['tn_insert', null, 2]], { text: 'ab' + BASE }],
  ['doc_insert_page_break', {}, 8, [['tn_insert_page_break']], { pages: 2 }],
  ['doc_toggle_marks', {}, 3, [['tn_toggle_marks']], { marks: 1 }],
  ['doc_set_mode', { optimized: true }, 3, [['tn_set_mode', 1]], {}],
  ['doc_list_level', { delta: 1.7 }, 3, [['tn_change_list_level', 1]], {}],
  ['doc_set_bg', {}, 3, [['tn_set_bg_image', null, 0]], {}],
  ['doc_whatever', { x: 1 }, 3, [], { cycle: false }],
];

// The exports the rows expect; every call of one of them is compared.
const EDIT_EXPORTS = new Set(CMD_ROWS.flatMap((r) => r[3].map((c) => c[0])));

test('W.cmd: each name sends its export with the raw arguments and runs the edit cycle', async () => {
  const s = await openEngine(browser, host.origin, { answers: { wasm_font_meta_warm: [] } });
  for (const [name, args, at, calls, want] of CMD_ROWS) {
    await reset(s.page, ...(Array.isArray(at) ? at : [at]));
    const seq = await ev(s.page, () => W._editSeq);
    const sent = await ev(s.page, async ([name, args]) => {
      window.__ex = [];
      window.__recordEx = true;
      await W.cmd(name, args);
      window.__recordEx = false;
      return window.__ex.map((c) => c.map((v) => (typeof v === 'number' && Number.isNaN(v) ? 'NaN' : v)));
    }, [name, args]);
    const edits = sent.filter((c) => EDIT_EXPORTS.has(c[0]));
    const norm = (c) => c.map((v) => (typeof v === 'number' && Number.isNaN(v) ? 'NaN' : v));
    assert.deepEqual(edits.map((c, k) => (calls[k] && calls[k][1] === null ? [c[0], null, c[2]] : c)), calls.map(norm), `${name}: calls`);
    assert.equal(await ev(s.page, () => W._editSeq), want.cycle === false ? seq : seq + 1, `${name}: edit cycle`);
    const got = await engineState(s.page);
    for (const f of ['italic', 'align', 'caret', 'start', 'pages', 'marks']) if (f in want) assert.equal(got[f], want[f], `${name}: ${f}`);
    for (const f of ['first', 'left', 'line_spacing']) if (f in want) assert.equal(got.para[f], want[f], `${name}: ${f}`);
    if (want.tabs) assert.deepEqual(got.para.tabs.map((t) => [t.pos, t.align]), want.tabs);
    if ('size' in want) assert.equal(await ev(s.page, () => W.ex.tn_state_font_size()), want.size);
    if ('family' in want) assert.equal(await s.page.inputValue('#font-family'), want.family);
    if (want.readout) assert.deepEqual([await s.page.textContent('#ls-readout'), await s.page.textContent('#ps-readout')], want.readout);
    if ('text' in want) assert.equal(await savedText(s.page), want.text + '\n', `${name}: text`);
  }
  // a page setup to landscape builds the canvases anew at the new width
  const before = await s.page.locator('.page').first().evaluate((e) => e.getBoundingClientRect().width);
  await ev(s.page, () => W.cmd('doc_set_page', { media: 1, orient: 0, left: 42.52, right: 42.52, top: 42.52, bottom: 42.52, headerOff: 20, footerOff: 20 }));
  const after2 = await s.page.locator('.page').first().evaluate((e) => [e.getBoundingClientRect().width, e.querySelector('canvas').width]);
  assert.ok(after2[0] > before * 1.3, `landscape ${after2[0]} vs ${before}`);
  assert.equal(after2[1], Math.ceil((await ev(s.page, () => W.ex.tn_page_w_pt())) * 1.5));
  await clean(s);
});

// The client point of character offset k (its caret place, mid-height).
const pointOf = (page, k) => ev(page, (k) => {
  const ex = W.ex;
  const keep = [ex.tn_sel_start(), ex.tn_caret_off()];
  ex.tn_set_caret(k);
  const wrap = document.querySelector(`.page[data-i="${ex.tn_caret_page()}"]`);
  const r = wrap.getBoundingClientRect();
  const s = r.width / ex.tn_page_w_pt();
  const pt = { x: r.left + ex.tn_caret_x() * s + 1, y: r.top + (ex.tn_caret_top() + ex.tn_caret_h() / 2) * s };
  ex.tn_set_selection(keep[0], keep[1]);
  return pt;
}, k);

test('mouse: click, Shift+click, double and triple click, drag; Ctrl+click opens a link', async () => {
  const s = await openEngine(browser, host.origin, { answers: { wasm_font_meta_warm: [] } });
  await reset(s.page, 0);
  const sel = async () => { const g = await engineState(s.page); return [g.start, g.caret]; };
  const at = async (k) => pointOf(s.page, k);

  let p = await at(10);
  await s.page.mouse.click(p.x, p.y);
  assert.deepEqual(await sel(), [10, 10]);
  p = await at(16);
  await s.page.keyboard.down('Shift');
  await s.page.mouse.click(p.x, p.y);
  await s.page.keyboard.up('Shift');
  assert.deepEqual(await sel(), [10, 16], 'Shift+click extends from the anchor');
  assert.ok((await s.page.locator('.selrect').count()) + (await s.page.locator('.caret').count()) >= 1);
  p = await at(3);
  await s.page.mouse.click(p.x, p.y);
  assert.deepEqual(await sel(), [3, 3], 'a plain click collapses');

  p = await at(10);
  await s.page.mouse.dblclick(p.x, p.y);
  assert.deepEqual(await sel(), [8, 13], 'double click: the word');
  await s.page.mouse.click(p.x, p.y, { clickCount: 3 });
  const line = await sel();
  assert.equal(line[0], 0, 'triple click: the line');
  assert.ok(line[1] >= BASE.length);

  const a = await at(2);
  const b = await at(19);
  await s.page.mouse.move(a.x, a.y);
  await s.page.mouse.down();
  await s.page.mouse.move((a.x + b.x) / 2, a.y, { steps: 3 });
  await s.page.mouse.move(b.x, b.y, { steps: 3 });
  await s.page.mouse.up();
  assert.deepEqual(await sel(), [2, 19], 'drag selection');
  await clean(s);

  // a hyperlink under Ctrl+click goes to native and the caret stays
  const link = await openEngine(browser, host.origin, {
    answers: { wasm_font_meta_warm: [], startup_file: new URL('../../tests/data/udf/run_attributes.udf', import.meta.url).pathname, open_external: null },
  });
  await ev(link.page, () => { W.ex.tn_set_caret(0); W.refreshOverlays(); });
  const q = await pointOf(link.page, 21);
  const opened = link.page.waitForRequest((r) => r.url().includes('/ipc/open_external'));
  await link.page.keyboard.down('Control');
  await link.page.mouse.click(q.x, q.y);
  await link.page.keyboard.up('Control');
  assert.deepEqual(JSON.parse((await opened).postData()), { url: 'https://www.uyap.gov.tr/?a=1&b=2' });
  assert.equal((await engineState(link.page)).caret, 0);
  await clean(link);
});

test('after random clicks, keys and commands the strip-built canvases equal a fresh render', async () => {
  const doc = writeFixture('random.udf', longDocument(40));
  const s = await openEngine(browser, host.origin, { answers: { startup_file: doc, wasm_font_meta_warm: [] } });
  let seed = 12345;
  const rnd = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const keys = ['Enter', 'Backspace', 'Delete', 'Control+b', 'Control+e', 'ArrowDown', 'Shift+ArrowRight', 'Control+z', 'Tab'];
  const cmds = [['doc_font_size', { size_pt: 18 }], ['doc_format', { kind: 'underline' }], ['doc_insert', { text: 'şğ ' }],
    ['doc_para_spacing', { line_spacing: 0.5, space_above: 6, space_below: null }], ['doc_indent', { delta_pt: 20 }]];
  for (let step = 0; step < 40; step++) {
    const kind = rnd(3);
    if (kind === 0) {
      const box = await s.page.locator('.page').first().boundingBox();
      await s.page.mouse.click(box.x + 60 + rnd(500), box.y + 60 + rnd(Math.min(600, box.height - 120)));
    } else if (kind === 1) {
      const k = keys[rnd(keys.length)];
      if (k === 'Enter' || k === 'Tab') await s.page.keyboard.press(k);
      else await s.page.keyboard.press(k);
      await typeKeys(s.page, 'çı');
    } else {
      const [name, args] = cmds[rnd(cmds.length)];
      await ev(s.page, ([n, a]) => W.cmd(n, a), [name, args]);
    }
  }
  await painted(s.page);
  assert.deepEqual(await staleStrips(s.page), []);
  assert.ok(await ev(s.page, () => W._editSeq > 10));
  await clean(s);
});

// "page:strip" of every canvas strip that differs from the engine's render
// of it now.
const staleStrips = (page) => ev(page, () => {
  const ex = W.ex;
  const bad = [];
  for (const wrap of document.querySelectorAll('.page')) {
    const c = wrap.querySelector(':scope > canvas');
    if (!c) continue;
    const i = Number(wrap.dataset.i);
    const ctx = c.getContext('2d');
    for (let strip = 0; strip * 64 < c.height; strip++) {
      const p = BigInt.asUintN(64, BigInt(ex.tn_render_strip(i, strip)));
      const addr = Number(p >> 32n);
      const len = Number(p & 0xffffffffn);
      const fresh = new Uint8Array(ex.memory.buffer, addr, len).slice(8);
      ex.tn_free(addr, len);
      const h = Math.min(64, c.height - strip * 64);
      const shown = ctx.getImageData(0, strip * 64, c.width, h).data;
      if (shown.length !== fresh.length || shown.some((v, k) => v !== fresh[k])) bad.push(i + ':' + strip);
    }
  }
  return bad;
});

test('first paint: the shown part of the first page before it, the rest when idle, edits in between repainted', async () => {
  const doc = writeFixture('first-paint.udf', longDocument(40));
  // idle callbacks wait until the test lets them run
  const holdIdle = () => {
    window.__idle = [];
    window.requestIdleCallback = (fn) => window.__idle.push(fn);
  };
  const runIdle = (page) => page.waitForFunction(() => {
    for (const fn of window.__idle.splice(0)) fn({ didTimeout: true, timeRemaining: () => 50 });
    const withCanvas = [...document.querySelectorAll('.page')].filter((p) => p.querySelector(':scope > canvas'));
    return withCanvas.every((p) => !p.classList.contains('loading'));
  }, null, { timeout: 30000, polling: 50 });
  for (const edit of [false, true]) {
    const s = await openEngine(browser, host.origin, { answers: { startup_file: doc, wasm_font_meta_warm: [] }, init: holdIdle });
    const first = await ev(s.page, () => {
      const wrap = document.querySelector('.page');
      const c = wrap.querySelector(':scope > canvas');
      const stage = document.getElementById('stage');
      const alpha = (strip) => c.getContext('2d').getImageData(0, strip * 64, c.width, 1).data.some((v, k) => k % 4 === 3 && v);
      const shownEnd = (stage.clientHeight - wrap.offsetTop) / wrap.offsetHeight * c.height;
      return { loading: wrap.classList.contains('loading'), top: alpha(0), last: alpha(Math.floor((c.height - 1) / 64)),
        shownEnd, height: c.height };
    });
    assert.ok(first.shownEnd < first.height - 64, 'the stage shows only part of the first page');
    assert.deepEqual([first.loading, first.top, first.last], [true, true, false], 'shown strips painted, the rest not yet');
    if (edit) await ev(s.page, () => W.cmd('doc_insert', { text: 'Başa eklenen satır şğı ' }));
    await runIdle(s.page);
    assert.deepEqual(await staleStrips(s.page), [], edit ? 'after an edit' : 'without an edit');
    await clean(s);
  }
});

test('a trap stops the host: "WASM HATA" with the panic text, and no further call reaches the module', async () => {
  const module = readFileSync(SELFTEST_WASM);
  const s = await openEngine(browser, host.origin, {
    answers: { wasm_font_meta_warm: [], wasm_stamp: '' },
    routes: (page) => page.route('**/wasm', (r) => r.fulfill({ status: 200, contentType: 'application/wasm', body: module })),
  });
  const thrown = await ev(s.page, () => {
    try {
      W.ex.tn_selftest_panic();
      return null;
    } catch (e) {
      return e.constructor.name;
    }
  });
  assert.equal(thrown, 'RuntimeError');
  assert.match(await status(s.page), /^WASM HATA: sınama: bilerek durduruldu/);
  assert.equal(await ev(s.page, () => W.active), false);
  await ev(s.page, () => { window.__ex = []; window.__recordEx = true; });
  await s.page.keyboard.press('a');
  await s.page.keyboard.press('Control+b');
  await s.page.mouse.click(500, 400);
  await s.page.locator('#stage').evaluate((e) => { e.scrollTop += 300; });
  const refused = await ev(s.page, async () => {
    await W.cmd('doc_insert', { text: 'x' });
    try {
      W.ex.tn_n_pages();
      return 'called';
    } catch (e) {
      return e.name;
    }
  });
  assert.equal(refused, 'ModuleStopped');
  assert.deepEqual(await ev(s.page, () => window.__ex), []);
  assert.deepEqual(s.errors, []);
  await s.context.close();
});

test('scrolling a generated 300-page document end to end keeps canvases to the pages near the view', async () => {
  const doc = generated(300, 7);
  const s = await openEngine(browser, host.origin, { answers: { startup_file: doc, wasm_font_meta_warm: [] } });
  const n = await ev(s.page, () => W.ex.tn_n_pages());
  assert.ok(n >= 300, `${n} pages`);
  assert.equal(await s.page.locator('.page').count(), n, 'every page keeps its element');
  const look = () => ev(s.page, () => {
    const stage = document.getElementById('stage');
    const sr = stage.getBoundingClientRect();
    const pages = [...document.querySelectorAll('.page')];
    const visible = pages.filter((p) => {
      const r = p.getBoundingClientRect();
      return r.bottom > sr.top && r.top < sr.bottom;
    });
    return {
      canvases: document.querySelectorAll('.page > canvas').length,
      // a page not yet painted shows the loading look, but only pages near
      // the view run its endless shimmer (hundreds of them slowed every frame)
      shimmering: document.getAnimations().filter((a) => a.animationName === 'tn-shimmer').length,
      loading: document.querySelectorAll('.page.loading').length,
      unpainted: visible.filter((p) => p.classList.contains('loading') || !p.querySelector(':scope > canvas')).length,
      top: stage.scrollTop, max: stage.scrollHeight - stage.clientHeight,
      current: document.getElementById('st-page').textContent,
    };
  });
  let most = 0;
  for (;;) {
    await s.page.locator('#stage').evaluate((e) => { e.scrollTop += 12000; });
    // the scroll handler paints what came into view within its 60 ms step
    await s.page.waitForFunction(() => {
      const stage = document.getElementById('stage');
      const sr = stage.getBoundingClientRect();
      return [...document.querySelectorAll('.page')].filter((p) => {
        const r = p.getBoundingClientRect();
        return r.bottom > sr.top && r.top < sr.bottom;
      }).every((p) => p.querySelector(':scope > canvas') && !p.classList.contains('loading'));
    });
    const v = await look();
    most = Math.max(most, v.canvases);
    assert.ok(v.canvases <= 7, `${v.canvases} canvases at ${v.top}`);
    assert.ok(v.shimmering <= 7, `${v.shimmering} pages shimmer at ${v.top}`);
    assert.ok(v.loading >= n - 7, `${v.loading} of ${n} pages look loading at ${v.top}`);
    if (v.top >= v.max) {
      assert.equal(v.current, `Sayfa ${n} / ${n}`);
      break;
    }
  }
  assert.ok(most >= 2);
  await clean(s);
});

test('selection and list-link overlays; a marker click selects the marker; Tab in a text list changes its level', async () => {
  const doc = writeFixture('list.udf', udf([['1.\tBirinci madde'], ['2.\tİkinci madde'], ['3.\tÜçüncü madde']]));
  const s = await openEngine(browser, host.origin, { answers: { startup_file: doc, wasm_font_meta_warm: [] } });
  const count = (cls) => s.page.locator('.page .' + cls).count();
  await ev(s.page, () => { W.ex.tn_set_selection(3, 8); W.refreshOverlays(); });
  assert.equal(await count('selrect'), 1);
  const r = await s.page.locator('.selrect').boundingBox();
  const a = await pointOf(s.page, 3);
  const b = await pointOf(s.page, 8);
  assert.ok(Math.abs(r.x - (a.x - 1)) < 2 && Math.abs(r.x + r.width - (b.x - 1)) < 2, 'the rectangle spans the selection');
  await ev(s.page, () => { W.ex.tn_set_caret(3); W.refreshOverlays(); });
  assert.deepEqual([await count('selrect'), await count('caret')], [0, 1]);

  // a press on the second item's marker selects it whole and starts no drag
  const m = await pointOf(s.page, 18);
  await s.page.mouse.move(m.x, m.y);
  await s.page.mouse.down();
  await s.page.mouse.move(m.x + 200, m.y + 40, { steps: 4 });
  await s.page.mouse.up();
  const marked = await engineState(s.page);
  // the marker is selected with the head at its start; a drag would have moved the head
  assert.deepEqual([marked.start, marked.caret], [17, 17]);
  assert.equal(await count('selrect'), 1, 'the marker "2.\\t" is selected');
  assert.ok((await count('listlink')) >= 1, 'the linked markers are shown');

  await ev(s.page, () => { W.ex.tn_set_caret(17); W.refreshOverlays(); window.__ex = []; window.__recordEx = true; });
  await s.page.keyboard.press('Tab');
  const calls = await ev(s.page, () => { window.__recordEx = false; return window.__ex.map((c) => c[0]); });
  assert.ok(calls.includes('tn_text_list_indent'));
  assert.ok(!calls.includes('tn_extend_tab_grid') && !calls.includes('tn_insert'), 'no tab typed');
  assert.equal(await savedText(s.page), '1.\tBirinci madde\n1.1.\tİkinci madde\n2.\tÜçüncü madde\n');
  assert.equal(await s.page.locator('#fmt-number').evaluate((e) => e.classList.contains('active')), true);
  await s.page.keyboard.press('Shift+Tab');
  assert.equal(await savedText(s.page), '1.\tBirinci madde\n2.\tİkinci madde\n3.\tÜçüncü madde\n');
  await clean(s);
});
