// The save flow, the close guard and the modal boxes in Chromium, with the
// real engine module and a stand-in for native that records every call:
// save, save-as, a Word file saved as UDF, a renamed file found again, the
// six failure messages, the signature question, the close guard's answers
// and keys, and the boxes' texts, keys and records.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { chmodSync, copyFileSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, PAGE_DIR, TEST_HOST } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const SOURCE = join(here, '..', '..');
const FACES = readFileSync(join(SOURCE, 'lib/snapshot/tests/render_faces.txt'), 'utf8')
  .split('\n').filter((l) => l && !l.startsWith('#')).map((l) => l.split('|'))
  .map(([family, bold, italic, file]) => ({ family, bold: +bold, italic: +italic, file }));
const FIXTURE = join(SOURCE, 'tests/data/udf/paragraph_attributes.udf');

let host;
let browser;

// The page of entry.js, with the built page's markup, served by the
// loopback host (which also serves the engine module).
function startTestHost() {
  const dir = mkdtempSync(join(tmpdir(), 'tn-saveflow-'));
  copyFileSync(join(PAGE_DIR, 'index.html'), join(dir, 'index.html'));
  const built = spawnSync(process.env.TAVRIN_ESBUILD || 'esbuild', [join(here, 'saveflow', 'entry.js'), '--bundle',
    '--format=iife', '--target=es2020', '--log-level=warning', '--outfile=' + join(dir, 'main.js')]);
  if (built.status !== 0) throw new Error('esbuild: ' + built.stderr);
  return new Promise((resolve, reject) => {
    const child = spawn(TEST_HOST, ['--page', dir], { stdio: ['pipe', 'pipe', 'inherit'] });
    child.on('error', reject);
    createInterface({ input: child.stdout }).once('line', (line) => {
      const m = /^port (\d+)$/.exec(line);
      if (!m) return reject(new Error('unexpected host line: ' + line));
      resolve({ origin: `http://127.0.0.1:${m[1]}`, stop: () => { child.stdin.end(); child.kill(); } });
    });
  });
}

before(async () => {
  host = await startTestHost();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  host?.stop();
});

// Native as the save flow meets it. `answers` by command name: a value, or
// {reject: text}. Every call is kept in window.__calls (a raw body as its
// key and length; the bytes of the last save in window.__saved). The window
// handle's close request runs the page's handlers as the page API does and
// records "win:destroy" or "win:closeKept".
function fakeNative(answers) {
  const calls = [];
  window.__calls = calls;
  window.__answers = answers;
  const closeHandlers = [];
  const invoke = (name, args) => {
    let rec;
    if (args instanceof Uint8Array) {
      const n = new DataView(args.buffer, args.byteOffset).getUint32(0, true);
      const key = new TextDecoder().decode(args.subarray(4, 4 + n));
      window.__saved = Array.from(args.subarray(4 + n));
      rec = { name, key, size: args.length - 4 - n };
    } else {
      rec = { name, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) };
    }
    if (name !== 'js_log') calls.push(rec);
    else (window.__trace = window.__trace || []).push(args.msg);
    const a = window.__answers[name];
    if (a && typeof a === 'object' && 'reject' in a) return Promise.reject(a.reject);
    return Promise.resolve(a === undefined ? null : a);
  };
  const win = {
    onCloseRequested(fn) { closeHandlers.push(fn); return Promise.resolve(() => {}); },
    isMaximized: () => Promise.resolve(false),
  };
  window.__requestClose = async () => {
    let prevented = false;
    const event = { preventDefault() { prevented = true; } };
    for (const fn of closeHandlers) await fn(event);
    calls.push({ name: prevented ? 'win:closeKept' : 'win:destroy' });
    return prevented ? 'kept' : 'closed';
  };
  window.__TAVRIN__ = Object.freeze({ invoke, listen: () => Promise.resolve(() => {}), window: win });
}

const REPORT = { total: 0, converted: 0, before: 0, after: 0, skipped_signed: false };
const DEFAULTS = { save_udf_bytes: REPORT, file_exists: true, file_identity: 'kimlik-1', file_write_probe: '' };

async function openEditor({ answers = {}, doc = FIXTURE, path = '/belgeler/Dilekçe.udf', real = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'tr-TR' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.route('**/testfont/*', (route) => route.fulfill({
    body: readFileSync('/usr/share/fonts/truetype/' + FACES[+route.request().url().split('/').pop()].file),
  }));
  await page.route('**/testdoc', (route) => route.fulfill({ body: readFileSync(doc) }));
  if (real) {
    // The host's own page API: every command reaches the real native side.
    await page.addInitScript({ content: await (await fetch(host.origin + '/tavrin-api.js')).text() });
  } else {
    await page.addInitScript(fakeNative, { ...DEFAULTS, ...answers });
  }
  await page.goto(host.origin + '/index.html');
  await page.evaluate(([faces, withDoc, p]) => window.__t.startEngine(faces, withDoc ? '/testdoc' : null, p),
    [FACES.map(({ family, bold, italic }) => ({ family, bold, italic })), !!doc, path]);
  return { page, context, errors };
}

const calls = (page) => page.evaluate(() => window.__calls);
const callNames = async (page) => (await calls(page)).map((c) => c.name);
const status = (page) => page.locator('#st-msg').textContent();
const dirty = (page) => page.evaluate(() => window.__t.dirty());
const answer = (page, name, value) => page.evaluate(([n, v]) => { window.__answers[n] = v; }, [name, value]);
const typeText = (page, text) => page.evaluate((t) => window.__t.type(t), text);
// Runs fn in the page without waiting for its promise (a box may hold it).
const start = (page, fn) => page.evaluate((f) => { window.__done = null; Promise.resolve(window.__t.save[f]()).then((v) => { window.__done = { v }; }); }, fn);
const finished = (page) => page.waitForFunction(() => window.__done).then((h) => h.jsonValue());

// The document part of saved UDF bytes, read with Python's zipfile.
function savedContent(bytes) {
  const file = join(mkdtempSync(join(tmpdir(), 'tn-saved-')), 'saved.udf');
  writeFileSync(file, Buffer.from(bytes));
  const r = spawnSync('python3', ['-c', 'import sys,zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read("content.xml").decode())', file]);
  assert.equal(r.status, 0, String(r.stderr));
  return String(r.stdout);
}

async function done(page, context, errors) {
  assert.deepEqual(errors, [], 'page errors');
  await context.close();
}

test('Ctrl+S writes the open file through the keyed body and marks the document saved', async () => {
  const { page, context, errors } = await openEditor({
    answers: { save_udf_bytes: { total: 3, converted: 2, before: 2000000, after: 1000000, skipped_signed: false } },
  });
  await typeText(page, 'Sayın Mahkemeye, Çağrı ŞĞÜİÖç');
  assert.equal(await dirty(page), true);
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => window.__calls.some((c) => c.name === 'recovery_clear'));
  const all = await calls(page);
  assert.deepEqual(all.map((c) => c.name).filter((n) => n !== 'file_identity'),
    ['file_exists', 'save_udf_bytes', 'recovery_clear', 'recovery_clear']);
  assert.deepEqual(all[0].args, { path: '/belgeler/Dilekçe.udf' });
  const write = all.find((c) => c.name === 'save_udf_bytes');
  assert.equal(write.key, '/belgeler/Dilekçe.udf');
  assert.ok(savedContent(await page.evaluate(() => window.__saved)).includes('Sayın Mahkemeye, Çağrı ŞĞÜİÖç'));
  assert.equal(await dirty(page), false);
  assert.equal(await status(page), '✓ Kaydedildi · 2 görsel sıkıştırıldı (1.4 → 0.7 MB)');
  assert.equal(await page.evaluate(() => window.__t.W.docPath()), '/belgeler/Dilekçe.udf');
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('tavrin.recent'))), ['/belgeler/Dilekçe.udf']);
  await done(page, context, errors);
});

test('save-as: a new document, a cancelled dialog, and a Word file that is never written over', async () => {
  const { page, context, errors } = await openEditor({ doc: null, path: '', answers: { pick_save_path: null } });
  await typeText(page, 'yeni');
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => window.__calls.some((c) => c.name === 'pick_save_path'));
  assert.deepEqual((await calls(page)).find((c) => c.name === 'pick_save_path').args, { default_name: 'Adsız.udf' });
  assert.ok(!(await callNames(page)).includes('save_udf_bytes'), 'cancelled: nothing written');
  assert.equal(await dirty(page), true);

  await answer(page, 'pick_save_path', '/ev/Yeni Dilekçe.udf');
  await page.keyboard.press('Control+Shift+S');
  await page.waitForFunction(() => window.__calls.some((c) => c.name === 'save_udf_bytes'));
  assert.equal((await calls(page)).find((c) => c.name === 'save_udf_bytes').key, '/ev/Yeni Dilekçe.udf');
  await page.waitForFunction(() => !window.__t.dirty());
  assert.equal(await page.evaluate(() => window.__t.W.docPath()), '/ev/Yeni Dilekçe.udf');
  await done(page, context, errors);

  const word = await openEditor({ path: '/belgeler/Rapor.DOCX', answers: { pick_save_path: '/belgeler/Rapor.udf' } });
  await typeText(word.page, 'x');
  await start(word.page, 'doSave');
  await finished(word.page);
  const wc = await calls(word.page);
  assert.deepEqual(wc.find((c) => c.name === 'pick_save_path').args, { default_name: 'Rapor.udf' });
  assert.deepEqual(wc.filter((c) => c.name === 'save_udf_bytes').map((c) => c.key), ['/belgeler/Rapor.udf']);
  assert.ok(!wc.some((c) => c.name === 'file_exists'), 'the Word file is not even looked at');
  await done(word.page, word.context, word.errors);
});

test('a file renamed outside is found through its identity; a vanished one asks where to save', async () => {
  const { page, context, errors } = await openEditor({
    answers: { file_exists: false, locate_renamed: '/belgeler/Dilekçe (son).udf' },
  });
  await page.waitForFunction(() => window.__calls.some((c) => c.name === 'file_identity'));
  await typeText(page, 'x');
  await start(page, 'doSave');
  await finished(page);
  const all = await calls(page);
  assert.deepEqual(all.find((c) => c.name === 'locate_renamed').args, { path: '/belgeler/Dilekçe.udf', id: 'kimlik-1' });
  assert.deepEqual(all.filter((c) => c.name === 'save_udf_bytes').map((c) => c.key), ['/belgeler/Dilekçe (son).udf']);
  assert.deepEqual(all.find((c) => c.name === 'set_current_file').args, { path: '/belgeler/Dilekçe (son).udf' });
  assert.equal(await status(page), '✓ Kaydedildi — dosyanın adı değiştirilmiş: “Dilekçe.udf” → “Dilekçe (son).udf”');

  // Gone for good: the information box, then the save dialog.
  await page.evaluate(() => { window.__answers.file_exists = false; window.__answers.locate_renamed = null; window.__answers.pick_save_path = null; });
  await typeText(page, 'y');
  await start(page, 'doSave');
  const box = page.locator('.info-ov');
  await box.waitFor();
  assert.equal(await box.locator('h2').textContent(), 'Dosya bulunamadı');
  assert.deepEqual(await box.locator('p').allTextContents(), [
    '“Dilekçe (son).udf” bulunamadı — başka bir klasöre taşınmış ya da silinmiş olabilir.',
    'Belgeniz kaybolmadı. Nereye kaydedileceğini seçin.']);
  assert.ok(!(await callNames(page)).includes('pick_save_path'), 'the dialog waits for the box');
  await page.keyboard.press('Enter');
  await finished(page);
  assert.equal((await callNames(page)).filter((n) => n === 'pick_save_path').length, 1);
  assert.equal(await dirty(page), true);
  await done(page, context, errors);
});

const FAILURES = [
  ['readonly', 'Dosya salt okunur', '“Dilekçe.udf” salt okunur olarak işaretlenmiş'],
  ['locked', 'Dosya başka bir programda açık', '“Dilekçe.udf” şu anda başka bir program tarafından kullanılıyor'],
  ['no_permission', 'Bu klasöre yazma izniniz yok', 'Bu dosyanın ya da klasörün izinleri yazmanıza izin vermiyor.'],
  ['missing', 'Dosya bulunamadı', '“Dilekçe.udf” bulunamadı — silinmiş, taşınmış ya da adı değiştirilmiş olabilir.'],
  ['nodir', 'Klasör bulunamadı', 'Dosyanın bulunduğu klasöre ulaşılamıyor.'],
  ['', 'Belge kaydedilemedi', 'Dosya yazılamadı. Diskte yer olduğundan'],
  [{ reject: 'probe failed' }, 'Belge kaydedilemedi', 'Dosya yazılamadı.'],
];

test('a failed write names its cause from the probe and leaves the document dirty', async () => {
  const { page, context, errors } = await openEditor({
    answers: { save_udf_bytes: { reject: 'dosya değiştirilemedi: Permission denied (os error 13)' } },
  });
  await typeText(page, 'x');
  for (const [probe, title, text] of FAILURES) {
    await answer(page, 'file_write_probe', probe);
    await page.keyboard.press('Control+s');
    const box = page.locator('.err-ov');
    await box.waitFor();
    assert.equal(await box.locator('h2').textContent(), '⚠ ' + title);
    const paras = await box.locator('p').allTextContents();
    assert.ok(paras[0].startsWith(text), paras[0]);
    assert.equal(paras[1], 'Belgeniz kaybolmadı — açık ve kaydedilmemiş durumda.');
    assert.equal(paras[2], 'dosya değiştirilemedi: Permission denied (os error 13)');
    assert.equal(await box.locator('p.err-detail').count(), 1);
    await page.keyboard.press('Control+s'); // no second save from behind the box
    await page.keyboard.press('Enter');
    await box.waitFor({ state: 'detached' });
    assert.equal(await dirty(page), true);
  }
  const probes = (await calls(page)).filter((c) => c.name === 'file_write_probe');
  assert.equal(probes.length, FAILURES.length);
  assert.equal((await callNames(page)).filter((n) => n === 'save_udf_bytes').length, FAILURES.length);
  assert.deepEqual(probes[0].args, { path: '/belgeler/Dilekçe.udf' });
  assert.equal((await page.evaluate(() => window.__t.W._errors)).length, FAILURES.length);
  assert.equal(await page.evaluate(() => window.__t.W.docPath()), '/belgeler/Dilekçe.udf');

  // A PDF target, while PDF export is not there: a failed save.
  await page.evaluate(() => { window.__done = null; window.__t.save.writeTo('/ev/x.PDF').then((v) => { window.__done = { v }; }); });
  await page.locator('.err-ov').last().waitFor();
  assert.equal(await page.locator('.err-ov h2').last().textContent(), '⚠ Belge kaydedilemedi');
  await page.keyboard.press('Escape');
  assert.deepEqual(await finished(page), { v: false });
  await done(page, context, errors);
});

test('a signed file asks before its signature goes; declining writes nothing', async () => {
  const { page, context, errors } = await openEditor();
  await page.evaluate(() => { window.__t.W._sig = { signed: true, valid: true }; });
  await start(page, 'doSave');
  const box = page.locator('.box-ov:not(.info-ov):not(.err-ov)');
  await box.waitFor();
  assert.equal(await box.locator('h2').textContent(), 'Belge e-imzalı');
  assert.deepEqual(await box.locator('button').allTextContents(), ['Kaydet ve imzayı kaldır', 'Vazgeç']);
  // The focus is on "Vazgeç": Enter declines.
  await page.keyboard.press('Enter');
  await finished(page);
  assert.equal(await status(page), 'Kaydetme iptal edildi — e-imza korundu');
  assert.ok(!(await callNames(page)).includes('save_udf_bytes'));

  await start(page, 'doSave');
  await box.locator('.box-primary').click();
  await finished(page);
  assert.ok((await callNames(page)).includes('save_udf_bytes'), 'asked again on an unedited file, then written');
  await done(page, context, errors);
});

test('the close guard: clean closes, cancel keeps, discard closes, save closes only when saved', async () => {
  const { page, context, errors } = await openEditor({ answers: { pick_save_path: null } });
  const closeNow = () => page.evaluate(() => { window.__closed = null; window.__requestClose().then((r) => { window.__closed = r; }); });
  const closed = () => page.waitForFunction(() => window.__closed).then((h) => h.jsonValue());
  const guard = page.locator('.close-ov');

  await closeNow();
  assert.equal(await closed(), 'closed', 'a clean document closes with no question');
  assert.equal(await guard.count(), 0);

  await typeText(page, 'x');
  await page.evaluate(() => { window.__t.W.recoveryClear = () => { window.__calls.push({ name: 'W.recoveryClear' }); }; });
  await closeNow();
  await guard.waitFor();
  assert.equal(await guard.locator('h2').textContent(), 'Kaydedilmemiş değişiklikler');
  assert.equal(await guard.locator('p').innerText(), 'Bu belgede kaydedilmemiş değişiklikler var.\nKapatmadan önce kaydetmek ister misiniz?');
  assert.deepEqual(await guard.locator('button').allTextContents(), ['Vazgeç', 'Kaydetme', 'Kaydet']);
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Kaydet');
  // A second request while the box is open: "cancel", no second box.
  assert.equal(await page.evaluate(() => window.__t.close.askSaveOnClose()), 'cancel');
  assert.equal(await guard.count(), 1);
  await guard.getByText('Vazgeç').click();
  assert.equal(await closed(), 'kept');

  await closeNow();
  await page.keyboard.press('Escape');
  assert.equal(await closed(), 'kept');

  // The mouse on the backdrop cancels; the arrows move, Enter presses.
  await closeNow();
  await guard.waitFor();
  await page.mouse.click(5, 5);
  assert.equal(await closed(), 'kept');
  await closeNow();
  await guard.waitFor();
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Kaydetme');
  await page.keyboard.press('Enter');
  assert.equal(await closed(), 'closed');
  assert.ok((await callNames(page)).includes('W.recoveryClear'), 'discarding removes the recovery copy');
  assert.equal(await dirty(page), true, 'discarding saves nothing');

  // Enter right away saves; the file is there, so the window closes.
  await closeNow();
  await guard.waitFor();
  await page.keyboard.press('Enter');
  assert.equal(await closed(), 'closed');
  assert.equal(await dirty(page), false);
  assert.equal((await callNames(page)).filter((n) => n === 'save_udf_bytes').length, 1);
  await done(page, context, errors);

  // A never-saved document: "Kaydet" opens the dialog; cancelling it keeps
  // the window and the changes.
  const blank = await openEditor({ doc: null, path: '', answers: { pick_save_path: null } });
  await typeText(blank.page, 'x');
  await blank.page.evaluate(() => { window.__closed = null; window.__requestClose().then((r) => { window.__closed = r; }); });
  await blank.page.locator('.close-ov .close-save').click();
  assert.equal(await blank.page.waitForFunction(() => window.__closed).then((h) => h.jsonValue()), 'kept');
  assert.ok((await callNames(blank.page)).includes('pick_save_path'));
  assert.equal(await dirty(blank.page), true);
  await done(blank.page, blank.context, blank.errors);
});

test('the boxes: labels, focus, paragraphs, keys that stay in the box, records and the alert', async () => {
  const { page, context, errors } = await openEditor();
  await page.evaluate(() => {
    window.__docKeys = [];
    document.addEventListener('keydown', (e) => window.__docKeys.push(e.key));
    window.__r = {};
    window.__t.boxes.askConfirm('Soru <b>', 'bir\nsatır').then((v) => { window.__r.confirm = v; });
  });
  const q = page.locator('.box-ov').last();
  assert.equal(await q.locator('h2').textContent(), 'Soru <b>');
  assert.deepEqual(await q.locator('button').allTextContents(), ['Devam et', 'Vazgeç']);
  assert.equal(await q.locator('p').textContent(), 'bir satır');
  await page.keyboard.press('Escape');
  assert.equal(await q.count(), 1, 'Escape leaves the question open');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__r.confirm === false);

  const message = 'Birinci paragraf.\n\nİkinci\nsatırlı paragraf.';
  await page.evaluate((m) => { window.__t.boxes.infoBox('Bilgi', m).then(() => { window.__r.info = true; }); }, message);
  const info = page.locator('.info-ov');
  assert.deepEqual(await info.locator('p').evaluateAll((ps) => ps.map((p) => p.innerText)), ['Birinci paragraf.', 'İkinci\nsatırlı paragraf.']);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__r.info);
  await page.evaluate((m) => { window.__t.boxes.errorBox('Hata', m, ''); window.__t.boxes.errorBox('İkinci', 'üstteki', 'ayrıntı'); }, message);
  const errs = page.locator('.err-ov');
  assert.equal(await errs.count(), 2);
  assert.deepEqual(await errs.first().locator('p').evaluateAll((ps) => ps.map((p) => p.innerText)), ['Birinci paragraf.', 'İkinci satırlı paragraf.']);
  assert.equal(await errs.first().locator('.err-detail').count(), 0);
  assert.equal(await status(page), '⚠ üstteki');
  await page.keyboard.press('Escape');
  assert.equal(await errs.count(), 1, 'the second closes, the first stays');
  await errs.locator('button').click();
  assert.deepEqual(await page.evaluate(() => window.__docKeys), [], 'no key reached the document');
  const records = await page.evaluate(() => window.__t.W._errors);
  assert.deepEqual(records.map(({ title, message: m, detail }) => [title, m, detail]), [['Hata', message, ''], ['İkinci', 'üstteki', 'ayrıntı']]);
  assert.ok(records.every((r) => typeof r.at === 'number' && r.at > 1.7e12));
  const trace = await page.evaluate(() => window.__trace);
  assert.ok(trace.includes('HATA: İkinci — üstteki — ayrıntı'));
  assert.ok(trace.some((t) => /^hata kutusu: 1280x800 px · z=9999 · display=flex · merkezdeki eleman=/.test(t)), trace.join('\n'));

  for (const [size, kb] of [[1536, '2 KB'], [1535, '1 KB']]) {
    await page.evaluate((s) => { window.__t.boxes.askRecover('1 Ocak 2026 10:00', s).then((v) => { window.__r.rec = v; }); }, size);
    const rec = page.locator('.rec-ov');
    assert.equal(await rec.locator('p').textContent(), 'Bu belgenin 1 Ocak 2026 10:00 tarihli, kaydedilmemiş bir kurtarma kopyası var (' + kb + '). Uygulama beklenmedik şekilde kapanmış olabilir.');
    assert.equal(await rec.locator('b').textContent(), '1 Ocak 2026 10:00');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__r.rec === true);
    await page.evaluate(() => { window.__r.rec = undefined; });
  }
  assert.equal(await page.evaluate(() => {
    window.__t.W._scripted = true;
    window.__t.W._autoRecover = 'no';
    return window.__t.boxes.askRecover('x', 1).then((v) => [v, document.querySelectorAll('.rec-ov').length]);
  }).then(JSON.stringify), '[false,0]');
  await page.evaluate(() => { window.__t.W._scripted = false; });

  assert.equal(await page.evaluate(() => { const r = alert('uyarı'); return [r, document.querySelectorAll('.info-ov').length]; }).then(JSON.stringify), '[null,1]');
  assert.equal(await page.locator('.info-ov h2').textContent(), 'Tavrin Editör');
  await done(page, context, errors);
});

// With the real native commands of the test host, on real files: the saved
// file holds the typed sentence for Python's zipfile, xmllint and the
// engine itself; a FIFO, a path with U+0000 and a read-only file end in
// their exact boxes.
test('saving through the real native side', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tn-kayit-'));
  const target = join(dir, 'Dilekçe ğüş.udf');
  copyFileSync(FIXTURE, target);
  const { page, context, errors } = await openEditor({ real: true, path: target });
  const sentence = 'Sayın Mahkemeye; İğdır, Çorum, Şırnak ve Ölüdeniz’de ÜÇ gün.';
  await typeText(page, sentence);
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => document.getElementById('st-msg').textContent === '✓ Kaydedildi');
  assert.equal(await dirty(page), false);
  const content = join(dir, 'content.xml');
  const unzip = spawnSync('python3', ['-c', 'import sys,zipfile; open(sys.argv[2],"wb").write(zipfile.ZipFile(sys.argv[1]).read("content.xml"))', target, content]);
  assert.equal(unzip.status, 0, String(unzip.stderr));
  assert.equal(spawnSync('xmllint', ['--noout', content]).status, 0, 'well-formed XML');
  assert.ok(readFileSync(content, 'utf8').includes(sentence));
  // The engine opens what was written and writes the sentence back.
  const reopened = await page.evaluate(async (p) => {
    const bytes = new Uint8Array(await window.__TAVRIN__.invoke('read_file_bytes', { path: p }));
    const ex = window.__t.W.ex;
    const at = ex.tn_alloc(bytes.length);
    new Uint8Array(ex.memory.buffer).set(bytes, at);
    if (ex.tn_open(at, bytes.length) < 0) return null;
    return Array.from(window.__t.save.engineOf(ex).save());
  }, target);
  assert.ok(reopened, 'the engine opens the saved file');
  assert.ok(savedContent(reopened).includes(sentence));

  const box = async () => {
    const b = page.locator('.err-ov');
    await b.waitFor();
    const texts = [await b.locator('h2').textContent(), ...(await b.locator('p').allTextContents())];
    await page.keyboard.press('Enter');
    await b.waitFor({ state: 'detached' });
    return texts;
  };
  const kept = 'Belgeniz kaybolmadı — açık ve kaydedilmemiş durumda.';
  const generic = 'Dosya yazılamadı. Diskte yer olduğundan ve dosyanın başka bir programda açık olmadığından emin olup tekrar deneyin, ya da “Farklı Kaydet” ile başka bir konuma yazın.';
  const fifo = join(dir, 'boru.udf');
  assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
  const readonly = join(dir, 'salt.udf');
  copyFileSync(FIXTURE, readonly);
  chmodSync(readonly, 0o444);
  const cases = [
    [fifo, ['⚠ Belge kaydedilemedi', generic, kept, 'dosya değiştirilemedi: düzenli bir dosya değil']],
    [join(dir, 'a.docx\u0000.udf'), ['⚠ Belge kaydedilemedi', generic, kept,
      'invalid args `path` for command `save_udf_bytes`: invalid value: a string containing U+0000, expected a path']],
    [readonly, ['⚠ Dosya salt okunur', '“salt.udf” salt okunur olarak işaretlenmiş, bu yüzden üzerine yazılamaz. Değişikliklerinizi korumak için “Farklı Kaydet” ile bir kopyasını oluşturun; ya da dosya yöneticisinde dosyanın Özellikler → İzinler bölümünden yazma iznini verip yeniden deneyin.',
      kept, 'dosya değiştirilemedi: Permission denied (os error 13)']],
  ];
  for (const [path, expected] of cases) {
    await page.evaluate((p) => window.__t.save.documentOpened(p), path);
    await typeText(page, 'x');
    await page.keyboard.press('Control+s');
    assert.deepEqual(await box(), expected, path);
    assert.equal(await dirty(page), true);
  }
  assert.deepEqual(readFileSync(readonly), readFileSync(FIXTURE), 'the read-only file is untouched');
  await done(page, context, errors);
});
