// The real program on WebKitGTK, on a display of the test's own (Xvfb with
// openbox): started without a document it reveals once, at the full work
// area, in the start theme, and its picture is kept beside Chromium's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { eventually, pixel as pixelOf, startDesktop } from './desktop.mjs';

const APP = process.env.TAVRIN_APP;
const ARTEFACTS = process.env.TAVRIN_ARTEFACTS || tmpdir();

test('the program reveals its page once, maximised, in the start theme', async (tc) => {
  const desk = await startDesktop('tn-webkit-');
  const { env } = desk;
  try {
    const app = desk.launch(APP, [], { TAVRIN_THEME: 'light' });
    const lines = desk.lines;
    const shown = await eventually(() => lines().some((l) => l.startsWith('pencere gösterildi: ')), 60000, 250);
    assert.ok(shown, 'no reveal traced:\n' + lines().join('\n') + '\n' + desk.stderr);
    const t = lines();
    for (const l of t.filter((x) => /^(autoOpen başladı|pencere gösterildi|açılış göstergesi)/.test(x))) tc.diagnostic(l);
    assert.equal(t.filter((l) => l.startsWith('autoOpen başladı: ')).length, 1);
    assert.equal(t.filter((l) => l.startsWith('pencere gösterildi: ')).length, 1);
    assert.ok(t.includes('karşılama ekranı (argümansız açılış)'));
    // before the reveal no frame runs in the hidden view: the paint stamp is 0
    assert.match(t.find((l) => l.startsWith('autoOpen başladı: ')), /ilk kare 0 ms$/);
    const id = spawnSync('xdotool', ['search', '--all', '--pid', String(app.pid), '--name', 'UDF Görüntüleyici'], { env })
      .stdout.toString().split('\n')[0];
    assert.ok(id, 'window not found');
    const info = spawnSync('xwininfo', ['-id', id], { env }).stdout.toString();
    assert.match(info, /Map State: IsViewable/);
    assert.match(info, /Width: 1280/);
    assert.match(info, /Height: 1024/);
    // The software compositor of a loaded machine may show the first frames
    // seconds late; the picture is taken once the title bar is in the light
    // theme's colour (#d8e7e3) and the welcome card has replaced the indicator.
    const shot = join(ARTEFACTS, 'webkit-welcome-light.png');
    const pixel = (x, y) => pixelOf(shot, x, y);
    const light = await eventually(() => {
      spawnSync('import', ['-window', 'root', shot], { env });
      return /216,231,227/.test(pixel(400, 30)) && /255,255,255/.test(pixel(640, 560));
    }, 60000, 250);
    assert.ok(light, `title bar ${pixel(400, 30)}, card ${pixel(640, 560)}`);
  } finally {
    desk.stop();
  }
});
