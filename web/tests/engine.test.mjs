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
    assert.ok(s.trace.some((t) => t.startsWith('Belge açılamadı: ') && t.endsWith(path)));
    await clean(s);
  }
});

test('names from files are text: a family name with markup selects nothing and injects nothing', async () => {
  const doc = writeFixture('markup.udf', udf([['Yazı', { family: '<img src=x onerror=alert(1)>' }]]));
  const s = await openEngine(browser, host.origin, { answers: { startup_file: doc } });
  assert.equal(await s.page.locator('#font-family img').count(), 0);
  assert.equal(await s.page.locator('#font-family').evaluate((e) => e.selectedIndex), -1);
  const names = await s.page.locator('#font-family option').evaluateAll((os) => os.map((o) => o.textContent));
  const list = await hostCall(host.origin, 'wasm_font_list');
  assert.deepEqual(names, list);
  await clean(s);
});
