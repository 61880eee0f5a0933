// The program's page on WebKitGTK with the real module, on a display of the
// test's own (Xvfb with openbox): the generated 300-page document opens,
// xdotool types Turkish, Ctrl+B, Enter and Backspace, and the engine's saved
// bytes, read natively, hold the text and its bold run. The start-up figures
// come from the trace; the picture is kept for review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { tmpdir, loadavg } from 'node:os';
import { join } from 'node:path';
import { contentXml, documentText } from './engine_harness.mjs';
import { eventually, pss, sleep, startDesktop, webProcesses } from './desktop.mjs';

const APP = process.env.TAVRIN_DRIVER_APP;
const RUNNER = process.env.TAVRIN_SCRIPT_RUNNER;
const ARTEFACTS = process.env.TAVRIN_ARTEFACTS || tmpdir();

test('WebKitGTK: typing into the 300-page document reaches the saved bytes', async (tc) => {
  const desk = await startDesktop('tn-webkit-engine-', ['drive']);
  const { root } = desk;
  const doc = join(root, 'uzun.udf');
  try {
    execFileSync(RUNNER, ['--generate', doc, '300', '7']);
    const t0 = Date.now();
    const app = desk.launch(APP, [], { TAVRIN_OPEN: doc, TAVRIN_EDIT: join(root, 'drive') });
    const lines = desk.lines;
    const ready = await eventually(() => lines().some((l) => l.startsWith('sürücü: hazır')) &&
      lines().some((l) => l.startsWith('pencere gösterildi: ')), 120000);
    assert.ok(ready, 'not ready:\n' + lines().join('\n') + '\n' + desk.stderr);
    const revealed = Date.now() - t0;
    for (const l of lines().filter((x) => /^(wasm hazır|fontlar|belge|pencere gösterildi|autoOpen başladı)/.test(x))) tc.diagnostic(l);
    tc.diagnostic(`exec to the driver's start (after the reveal): ${revealed} ms; load average ${loadavg().map((v) => v.toFixed(1)).join(' ')}`);
    assert.ok(lines().some((l) => /^wasm hazır \(akışlı\): \d+ ms$/.test(l)), 'the module compiles by streaming');
    assert.ok(lines().some((l) => /^belge hazır: \d+ ms, \d+ sayfa, .*uzun\.udf/.test(l)));

    const shot = join(ARTEFACTS, 'webkit-engine.png');
    const { id, shown, colour } = await desk.showWindow(shot);
    assert.ok(id, 'window not found');
    assert.ok(shown, 'page not on the screen: ' + colour);
    const xdo = desk.xdo;
    // a press on the page gives the view the keyboard focus whatever the
    // window manager did (the text then goes where the press put the caret)
    xdo('mousemove', '--window', id, '640', '260', 'click', '1');
    await sleep(1500);
    await desk.typeSlowly('Şişli ığdır ', 300);
    await desk.chord('Control_L', 'b', 300);
    await desk.typeSlowly('Kalın', 300);
    xdo('key', 'Return');
    await sleep(300);
    xdo('key', 'BackSpace');
    const web = webProcesses(app.pid);
    tc.diagnostic('web process PSS: ' + web.map((p) => pss(p).toFixed(0) + ' MB').join(', '));

    // 21 key presses were sent (12 letters, Control, B, 5 letters, Enter, Backspace)
    const handled = () => lines().filter((l) => /^tuş \d+$/.test(l)).length;
    assert.ok(await eventually(() => handled() >= 21, 120000), `only ${handled()} keys reached the page`);
    writeFileSync(join(root, 'drive', 'save'), '');
    const done = await eventually(() => lines().some((l) => l.startsWith('kayıt bitti ')), 60000);
    assert.ok(done, 'no saved bytes:\n' + lines().filter((l) => !l.startsWith('kayıt ')).join('\n'));
    const parts = lines().filter((l) => /^kayıt \d+ /.test(l)).map((l) => {
      const [, at, data] = /^kayıt (\d+) (.*)$/.exec(l);
      return [Number(at), data];
    }).sort((a, b) => a[0] - b[0]);
    desk.shoot(shot);
    tc.diagnostic('picture: ' + shot);
    const perf = lines().filter((l) => l.startsWith('düzenleme çevrimi'));
    for (const l of perf) tc.diagnostic(l);
    const saved = join(root, 'saved.udf');
    writeFileSync(saved, Buffer.from(parts.map((p) => p[1]).join(''), 'base64'));
    // the typed text stands where the caret was after opening; read natively,
    // Ctrl+B switched bold between "Şişli ığdır" and "Kalın" (the generated
    // document's first body line is bold, so the first part is bold there)
    const text = documentText(contentXml(readFileSync(saved)));
    const at = text.indexOf('Şişli ığdır Kalın');
    assert.ok(at >= 0, 'typed text not in the saved document');
    const k = [...text.slice(0, at)].length;
    const script = join(root, 'check.script');
    const hex = (s) => Buffer.from(s, 'utf8').toString('hex');
    writeFileSync(script, [
      ...['Regular', 'Bold'].map((w, b) => `tn_add_font\tt:${hex('times new roman')}\ti:${b}\ti:0\tfile:/usr/share/fonts/truetype/liberation2/LiberationSerif-${w}.ttf`),
      'tn_build_fonts', `tn_open\tfile:${saved}`,
      `tn_set_selection\ti:${k + 12}\ti:${k + 17}`, 'tn_state_bold',
      `tn_set_selection\ti:${k}\ti:${k + 11}`, 'tn_state_bold',
    ].join('\n') + '\n');
    const out = execFileSync(RUNNER, [script]).toString().trim().split('\n');
    assert.equal(out.find((l) => l.startsWith('tn_open\t')), 'tn_open\ti:0');
    const bold = out.filter((l) => l.startsWith('tn_state_bold\t'));
    assert.equal(bold.length, 2, out.join('\n'));
    assert.notEqual(bold[0], bold[1], 'Ctrl+B switched bold for "Kalın"');
  } finally {
    desk.stop();
  }
});
