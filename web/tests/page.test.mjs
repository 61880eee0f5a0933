// The page in Chromium: start sequence, reveal, theme, window buttons,
// tooltips, markup injection, and the look (measured boxes and computed
// colours) of both themes at two window sizes. The shell's interface is a
// recording stand-in; the page comes from the loopback host with the
// shell's security policy, and any policy violation fails the test.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startHost, launch, openPage, calls, names, ARTEFACTS, PAGE_DIR } from './harness.mjs';

let host;
let browser;
before(async () => {
  host = await startHost();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  host?.stop();
});

async function clean(page, errors) {
  assert.deepEqual(await page.evaluate(() => window.__csp), [], 'security policy violations');
  assert.deepEqual(errors, [], 'page errors');
}

const START = new Set(['app_layout', 'startup_info', 'startup_theme', 'startup_empty', 'startup_wasm',
  'post_open_info', 'startup_edit', 'app_ready']);
const startCalls = async (page) => (await names(page)).filter((n) => START.has(n));

// On the engine path the module comes from the host in real time, while the
// page's timers run on the test's clock: the clock moves in small steps,
// with real time between them, until `done` holds in the page (at most 4 s
// of the page's time, short of the safety reveal).
async function runUntil(page, done) {
  for (let k = 0; k < 200 && !(await page.evaluate(done)); k++) {
    await new Promise((r) => setTimeout(r, 50));
    await page.clock.runFor(20);
  }
}

test('a welcome start: layout, answers, card, one reveal, no engine module', async () => {
  const wasm = [];
  const { page, context, errors } = await openPage(browser, host.origin, {}, { clock: true });
  page.on('request', (r) => { if (r.url().includes('/wasm')) wasm.push(r.url()); });
  await page.clock.runFor(1000);
  assert.deepEqual(await startCalls(page), ['app_layout', 'startup_info', 'app_ready']);
  const all = await calls(page);
  const ready = all.find((c) => c.name === 'app_ready');
  const t0 = all.find((c) => c.name === 'js_log').t;
  assert.ok(ready.t - t0 < 1000, 'revealed by the sequence, not by the safety timer');
  const trace = all.filter((c) => c.name === 'js_log').map((c) => c.args.msg);
  // no frame runs before the reveal: the paint stamp is traced as 0
  assert.match(trace[0], /^autoOpen başladı: \d+ ms · html \d+ ms · ilk kare 0 ms$/);
  assert.ok(trace.includes('karşılama ekranı (argümansız açılış)'));
  assert.ok(trace.includes('karşılama kutusu: GÖSTERİLDİ'));
  assert.ok(trace.some((t) => /^pencere gösterildi: \d+ ms \(app_ready \d+ ms\)$/.test(t)));
  assert.equal(await page.locator('#empty').evaluate((e) => getComputedStyle(e).display), 'flex');
  assert.equal(await page.locator('.wc-title').textContent(), 'Tavrin Editör');
  assert.equal(await page.getAttribute('body', 'data-build'), 'release');
  await page.clock.runFor(9000);
  assert.equal((await names(page)).filter((n) => n === 'app_ready').length, 1);
  assert.deepEqual(wasm, []);
  await clean(page, errors);
  await context.close();
});

test('a failing startup_info falls back to the single commands and selects no tab', async () => {
  const { page, context, errors } = await openPage(browser, host.origin, {
    fail: ['startup_info'],
    answers: { startup_theme: 'light', startup_empty: false, startup_wasm: true },
  }, { clock: true });
  await page.clock.runFor(1000);
  await runUntil(page, () => window.__calls.some((c) => c.name === 'app_ready'));
  assert.deepEqual(await startCalls(page), ['app_layout', 'startup_info', 'startup_theme', 'startup_empty',
    'startup_wasm', 'post_open_info', 'app_ready']);
  assert.deepEqual(await page.evaluate(() => window.__tabClicks), []);
  assert.equal(await page.getAttribute('body', 'data-theme'), 'light');
  assert.equal(await page.getAttribute('body', 'data-build'), 'release');
  await clean(page, errors);
  await context.close();

  // with the record, its tab is clicked and its build kind applied
  const ok = await openPage(browser, host.origin, {
    answers: { startup_info: { theme: '', empty: false, wasm: true, tab: 'ekle', debug: true } },
  }, { clock: true });
  await ok.page.clock.runFor(1000);
  await runUntil(ok.page, () => window.__calls.some((c) => c.name === 'app_ready'));
  assert.deepEqual(await ok.page.evaluate(() => window.__tabClicks), ['ekle']);
  assert.equal(await ok.page.getAttribute('body', 'data-build'), 'debug');
  await clean(ok.page, ok.errors);
  await ok.context.close();
});

test('a start theme is applied before the reveal and stored; an odd stored value looks dark', async () => {
  const { page, context, errors } = await openPage(browser, host.origin, {
    answers: { startup_info: { theme: 'light', empty: true, wasm: false, tab: '', debug: false } },
  }, { storage: { 'tavrin-theme': 'dark' } });
  await page.waitForFunction(() => window.__calls.some((c) => c.name === 'app_ready'));
  const all = await calls(page);
  assert.equal(all.find((c) => c.name === 'app_ready').theme, 'light');
  assert.equal(await page.evaluate(() => localStorage.getItem('tavrin-theme')), 'light');
  assert.equal(all.filter((c) => c.name === 'set_window_bg').at(-1).args.hex, '#707a82');
  assert.equal(await page.getAttribute('#theme-toggle use', 'href'), '#i-sun');
  await clean(page, errors);
  await context.close();

  const odd = await openPage(browser, host.origin, {}, { storage: { 'tavrin-theme': 'blue' } });
  await odd.page.waitForFunction(() => window.__calls.some((c) => c.name === 'app_ready'));
  const bg = () => odd.page.locator('.titlebar').evaluate((e) => getComputedStyle(e).backgroundColor);
  assert.equal(await bg(), 'rgb(15, 18, 20)');
  assert.equal(await odd.page.getAttribute('#theme-toggle use', 'href'), '#i-moon');
  await odd.page.click('#theme-toggle');
  assert.equal(await odd.page.getAttribute('body', 'data-theme'), 'light');
  assert.equal(await bg(), 'rgb(216, 231, 227)');
  await odd.page.click('#theme-toggle');
  assert.equal(await odd.page.getAttribute('body', 'data-theme'), 'dark');
  assert.equal(await odd.page.evaluate(() => localStorage.getItem('tavrin-theme')), 'dark');
  await clean(odd.page, odd.errors);
  await odd.context.close();
});

test('a hung start reveals at 8 s, once; the indicator leaves 260 ms later', async () => {
  const { page, context, errors } = await openPage(browser, host.origin, { hang: ['startup_info'] }, { clock: true });
  // the safety timer starts with the sequence, whose first trace line is stamped
  const t0 = (await calls(page)).find((c) => c.name === 'js_log').t;
  await page.clock.runFor(Math.round(t0 + 7990 - (await page.evaluate(() => performance.now()))));
  assert.ok(!(await names(page)).includes('app_ready'));
  assert.equal(await page.locator('#tn-loading').count(), 1);
  assert.equal(await page.locator('#tn-loading.gone').count(), 0);
  await page.clock.runFor(20);
  assert.equal((await names(page)).filter((n) => n === 'app_ready').length, 1);
  assert.equal(await page.locator('#tn-loading.gone').count(), 1);
  await page.clock.runFor(230);
  assert.equal(await page.locator('#tn-loading').count(), 1, 'still fading');
  await page.clock.runFor(30);
  assert.equal(await page.locator('#tn-loading').count(), 0);
  await page.clock.runFor(20000);
  assert.equal((await names(page)).filter((n) => n === 'app_ready').length, 1);
  await clean(page, errors);
  await context.close();
});

test('event payloads stay text: a failed child window, a file to open', async () => {
  const { page, context, errors } = await openPage(browser, host.origin, {}, { clock: true });
  await page.clock.runFor(500);
  const evil = '<img src=x onerror="window.__pwned=1"> "a" & b';
  await page.evaluate((p) => window.__emit('tn-spawn-failed', p), evil);
  await page.clock.runFor(1000);
  assert.equal(await page.textContent('#st-msg'), 'Yeni pencere açılamadı — ' + evil);
  assert.equal(await page.locator('#st-msg *').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  const trace = (await calls(page)).filter((c) => c.name === 'js_log').map((c) => c.args.msg);
  assert.ok(trace.includes('spawn başarısız: ' + evil));
  await clean(page, errors);

  // open-file hands the path to native and reloads into the new start
  const path = '/tmp/a "b" <c>.udf';
  await Promise.all([page.waitForEvent('load'), page.evaluate((p) => window.__emit('open-file', p), path)]);
  const log = await page.evaluate(() => JSON.parse(sessionStorage.getItem('tn-test-log')));
  const set = log.find((c) => c.name === 'set_current_file');
  assert.deepEqual(set.args, { path });
  assert.ok(log.filter((c) => c.name === 'app_layout').length >= 2, 'the start ran again');
  await context.close();
});

test('window buttons and drag regions use the granted operations', async () => {
  const { page, context, errors } = await openPage(browser, host.origin);
  await page.waitForFunction(() => window.__calls.some((c) => c.name === 'app_ready'));
  const ops = async () => (await names(page)).filter((n) => n.startsWith('win:'));
  const maxTitle = () => page.locator('#win-max').evaluate((e) => e.getAttribute('title') || e.getAttribute('data-tntip'));
  assert.equal(await maxTitle(), 'Büyüt');
  await page.click('#win-min');
  await page.click('#win-max');
  await page.waitForFunction(() => document.querySelector('#win-max use').getAttribute('href') === '#i-restore');
  assert.equal(await maxTitle(), 'Küçült');
  await page.click('#win-max');
  await page.waitForFunction(() => document.querySelector('#win-max use').getAttribute('href') === '#i-max');
  assert.equal(await maxTitle(), 'Büyüt');
  await page.click('#win-close');
  assert.deepEqual(await ops(), ['win:minimize', 'win:toggleMaximize', 'win:toggleMaximize', 'win:close']);

  const before = (await ops()).length;
  await page.mouse.move(...(await centre(page, '.tb-spacer')));
  await page.mouse.down();
  await page.mouse.up();
  await page.dblclick('.tb-spacer');
  await page.click('.logo');
  await page.click('#tb-sign');
  await page.waitForTimeout(50);
  assert.deepEqual((await ops()).slice(before), ['win:startDragging', 'win:startDragging', 'win:toggleMaximize']);
  await clean(page, errors);
  await context.close();
});

async function centre(page, sel) {
  const b = await page.locator(sel).boundingBox();
  return [b.x + b.width / 2, b.y + b.height / 2];
}

test('tooltips: near the edges, kept over an icon, hidden by a click', async () => {
  const { page, context, errors } = await openPage(browser, host.origin);
  await page.waitForFunction(() => window.__calls.some((c) => c.name === 'app_ready'));
  const tip = () => page.evaluate(() => {
    const t = document.getElementById('tn-tip');
    const r = t.getBoundingClientRect();
    return { on: t.classList.contains('on'), text: t.textContent, left: r.left, right: r.right, top: r.top, bottom: r.bottom };
  });
  // the zoom field stands at the bottom right: the tip opens above it, 6 px inside
  await page.hover('#st-zoom');
  await page.waitForFunction(() => document.getElementById('tn-tip').classList.contains('on'));
  let t = await tip();
  const zoom = await page.locator('#st-zoom').boundingBox();
  assert.equal(t.text, 'Yakınlaştırma — tıkla: %100 ↔ genişliğe sığdır');
  assert.ok(t.bottom <= zoom.y, 'above the field');
  assert.ok(Math.abs(t.right - (1366 - 6)) <= 1, `right edge ${t.right}`);
  assert.equal(await page.getAttribute('#st-zoom', 'title'), null, 'the browser shows no tip of its own');
  // below a title-bar button; from the button onto its icon the tip stays
  await page.mouse.move(1366 - 22, 5);
  await page.waitForFunction(() => document.getElementById('tn-tip').textContent === 'Kapat');
  t = await tip();
  assert.ok(t.top >= 38 && t.right <= 1366 - 6 + 1);
  const icon = await page.locator('#win-close svg').boundingBox();
  await page.mouse.move(icon.x + icon.width / 2, icon.y + icon.height / 2);
  await page.waitForTimeout(300);
  assert.equal((await tip()).on, true);
  await page.mouse.down();
  assert.equal((await tip()).on, false);
  await page.mouse.up();
  // a title set again by code is what the next hover shows
  await page.mouse.move(600, 400);
  await page.evaluate(() => { document.getElementById('st-size').title = 'yeni metin'; });
  await page.hover('#st-size');
  await page.waitForFunction(() => document.getElementById('tn-tip').textContent === 'yeni metin');
  await clean(page, errors);
  await context.close();
});

// Theme colours resolved by the page itself, for comparison with what the
// components compute.
const themeColour = (page, prop) => page.evaluate((p) => {
  const probe = document.createElement('i');
  probe.style.color = `var(${p})`;
  document.body.append(probe);
  const c = getComputedStyle(probe).color;
  probe.remove();
  return c;
}, prop);

const LOOK = [
  ['.titlebar', 'backgroundColor', '--titlebar'],
  ['.statusbar', 'backgroundColor', '--titlebar'],
  ['.statusbar', 'color', '--text-muted'],
  ['#stage', 'backgroundColor', '--stage'],
  ['#tn-tip', 'backgroundColor', '--surface-2'],
  ['.ruler-row', 'backgroundColor', '--ruler-bg'],
  ['.vruler', 'backgroundColor', '--ruler-bg'],
  ['.rtab.active', 'color', '--accent'],
  ['.rtab:not(.active)', 'color', '--text-muted'],
  ['.welcome', 'backgroundColor', '--surface-2'],
  ['.welcome', 'borderTopColor', '--accent'],
  ['.wc-primary', 'backgroundColor', '--accent'],
  ['#st-sep-probe', null, null],
  ['.titlebar', 'borderBottomColor', '--line'],
  ['.st-sep', 'backgroundColor', '--line'],
  ['body', 'color', '--text'],
  ['#tb-sign', 'color', '--sign-ink'],
  ['#tb-sign', 'backgroundColor', '--sign-bg'],
  ['#findbar', 'backgroundColor', '--surface'],
  ['.ctrl', 'backgroundColor', '--surface-2'],
  ['.zdanger', 'color', '--danger'],
].filter((row) => row[1]);

const box = (page, sel) => page.locator(sel).first().evaluate((e) => {
  const r = e.getBoundingClientRect();
  return [Math.round(r.width * 100) / 100, Math.round(r.height * 100) / 100];
});

for (const [width, height] of [[1366, 768], [1920, 1080]]) {
  for (const theme of ['dark', 'light']) {
    test(`look at ${width}×${height}, ${theme}`, async () => {
      const { page, context, errors } = await openPage(browser, host.origin, {}, { width, height, storage: { 'tavrin-theme': theme } });
      await page.waitForFunction(() => window.__calls.some((c) => c.name === 'app_ready'));
      await page.waitForTimeout(300); // the indicator's fade
      const shots = join(ARTEFACTS, 'look');
      mkdirSync(shots, { recursive: true });
      const shot = (name) => page.screenshot({ path: join(shots, `${width}x${height}-${theme}-${name}.png`) });
      await shot('welcome');

      assert.equal((await box(page, '.titlebar'))[1], 38);
      assert.equal((await box(page, '.ribbon'))[1], 112);
      assert.equal((await box(page, '.statusbar'))[1], 25);
      assert.equal((await box(page, '.ruler-row'))[1], 26);
      assert.equal((await box(page, '.vruler'))[0], 26);
      assert.deepEqual(await box(page, '.ribbon-body.active .zbtn-big'), [58, 58]);
      assert.deepEqual(await box(page, '.ribbon-body.active .zbtn'), [36, 27]);
      const { x, y, w } = await page.evaluate(() => {
        const r = document.getElementById('xcross').getBoundingClientRect();
        const s = document.getElementById('ycross').getBoundingClientRect();
        return { x: r.left, y: s.top - document.querySelector('.rulerspace').getBoundingClientRect().top, w: r.width };
      });
      assert.deepEqual([x, y, w], [25, 25, 2]);

      for (const [sel, prop, variable] of LOOK) {
        const got = await page.locator(sel).first().evaluate((e, p) => getComputedStyle(e)[p], prop);
        assert.equal(got, await themeColour(page, variable), `${sel} ${prop}`);
      }
      assert.equal(await themeColour(page, '--stage'), theme === 'light' ? 'rgb(112, 122, 130)' : 'rgb(14, 17, 18)');

      // all eight panels; then labels off; the debug build; reading mode
      for (const tab of ['dosya', 'giris', 'ekle', 'sayfa', 'gorunum', 'tablo', 'formul', 'gorsel']) {
        await page.evaluate((k) => {
          for (const b of document.querySelectorAll('.ribbon-body')) b.classList.toggle('active', b.dataset.panel === k);
        }, tab);
        const panel = page.locator(`.ribbon-body[data-panel="${tab}"]`);
        assert.equal((await panel.boundingBox()).height, 111, tab); // 112 less the bottom line
        for (const big of await panel.locator('.zbtn-big').all()) {
          const b = await big.boundingBox();
          assert.deepEqual([b.width, b.height], [58, 58], tab);
        }
        await shot(`panel-${tab}`);
      }
      await page.evaluate(() => {
        for (const b of document.querySelectorAll('.ribbon-body')) b.classList.toggle('active', b.dataset.panel === 'gorunum');
        document.body.dataset.btnlabels = 'off';
      });
      assert.deepEqual(await box(page, '#view-read'), [58, 58]);
      assert.equal(await page.locator('#view-read .zbl').isVisible(), false);
      await shot('labels-off');
      assert.equal(await page.locator('.zsec.dev-only').isVisible(), false, 'release build hides the developer group');
      await page.evaluate(() => { document.body.dataset.btnlabels = ''; document.body.dataset.build = 'debug'; });
      assert.equal(await page.locator('.zsec.dev-only').isVisible(), true);
      assert.equal(await page.locator('.zdivider.dev-only').isVisible(), true);
      await shot('debug');
      await page.evaluate(() => document.body.classList.add('reading'));
      for (const sel of ['.ribbon', '#tabs', '.ruler-row', '.vruler', '#xcross', '#ycross']) {
        assert.equal(await page.locator(sel).isVisible(), false, sel);
      }
      assert.equal(await page.locator('.titlebar').isVisible(), true);
      assert.equal(await page.locator('.statusbar').isVisible(), true);
      await shot('reading');
      await clean(page, errors);
      await context.close();
    });
  }
}

// Two reviewed pictures (the welcome start, dark and light) compared with a
// small tolerance; they belong to one Chromium major version and are
// skipped on another. TAVRIN_UPDATE_REFERENCES=1 writes them anew.
const REFS = join(process.env.TAVRIN_WEB_SRC, '..', 'tests', 'data', 'web');
for (const theme of ['dark', 'light']) {
  test(`welcome picture, ${theme}`, async (t) => {
    const major = browser.version().split('.')[0];
    const ref = join(REFS, `welcome-${theme}-chromium${major}.png`);
    const update = process.env.TAVRIN_UPDATE_REFERENCES === '1';
    if (!existsSync(ref) && !update) {
      t.skip(`no reference for Chromium ${major}`);
      return;
    }
    const { page, context } = await openPage(browser, host.origin, {}, { storage: { 'tavrin-theme': theme } });
    await page.waitForFunction(() => window.__calls.some((c) => c.name === 'app_ready'));
    await page.waitForTimeout(400);
    const got = join(ARTEFACTS, `welcome-${theme}.png`);
    await page.screenshot({ path: got, animations: 'disabled' });
    await context.close();
    if (update) {
      mkdirSync(REFS, { recursive: true });
      copyFileSync(got, ref);
      return;
    }
    // ImageMagick counts the pixels that differ by more than the fuzz (on stderr)
    const differing = spawnSync('compare', ['-metric', 'AE', '-fuzz', '4%', ref, got, 'null:']).stderr.toString();
    const n = Number.parseFloat(differing);
    assert.ok(Number.isFinite(n), differing);
    assert.ok(n <= 1366 * 768 * 0.002, `${n} pixels differ from ${ref}`);
  });
}
