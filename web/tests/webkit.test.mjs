// The real program on WebKitGTK, on a display of the test's own (Xvfb with
// openbox): started without a document it reveals once, at the full work
// area, in the start theme, and its picture is kept beside Chromium's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, mkdirSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const APP = process.env.TAVRIN_APP;
const ARTEFACTS = process.env.TAVRIN_ARTEFACTS || tmpdir();

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function eventually(fn, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const v = fn();
    if (v || Date.now() > end) return v;
    await sleep(250);
  }
}

function startXvfb() {
  return new Promise((resolve, reject) => {
    const x = spawn('Xvfb', ['-displayfd', '1', '-nolisten', 'tcp', '-screen', '0', '1280x1024x24'], { stdio: ['ignore', 'pipe', 'ignore'] });
    x.on('error', reject);
    createInterface({ input: x.stdout }).once('line', (n) => resolve({ proc: x, display: ':' + n.trim() }));
  });
}

test('the program reveals its page once, maximised, in the start theme', async (tc) => {
  const root = mkdtempSync(join(tmpdir(), 'tn-webkit-'));
  for (const d of ['home', 'data', 'config', 'cache', 'run']) mkdirSync(join(root, d), { mode: 0o700 });
  const { proc: xvfb, display } = await startXvfb();
  const env = { ...process.env, DISPLAY: display };
  const wm = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  let app;
  try {
    await eventually(() => spawnSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env }).stdout.toString().includes('window id'), 20000);
    const trace = join(root, 'app.trace');
    app = spawn(APP, [], {
      env: {
        ...env, HOME: join(root, 'home'), XDG_DATA_HOME: join(root, 'data'), XDG_CONFIG_HOME: join(root, 'config'),
        XDG_CACHE_HOME: join(root, 'cache'), XDG_RUNTIME_DIR: join(root, 'run'), TAVRIN_TRACE_FILE: trace,
        TAVRIN_NOAGENT: '1', TAVRIN_THEME: 'light',
      },
      cwd: root, stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    app.stderr.on('data', (d) => { stderr += d; });
    const lines = () => (existsSync(trace) ? readFileSync(trace, 'utf8') : '').split('\n').map((l) => l.replace(/^\[\d+\] /, ''));
    const shown = await eventually(() => lines().some((l) => l.startsWith('pencere gösterildi: ')), 60000);
    assert.ok(shown, 'no reveal traced:\n' + lines().join('\n') + '\n' + stderr);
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
    const pixel = (x, y) => spawnSync('convert', [shot, '-format', `%[pixel:p{${x},${y}}]`, 'info:']).stdout.toString();
    const light = await eventually(() => {
      spawnSync('import', ['-window', 'root', shot], { env });
      return /216,231,227/.test(pixel(400, 30)) && /255,255,255/.test(pixel(640, 560));
    }, 60000);
    assert.ok(light, `title bar ${pixel(400, 30)}, card ${pixel(640, 560)}`);
  } finally {
    if (app && app.exitCode === null) app.kill('SIGKILL');
    wm.kill();
    xvfb.kill();
  }
});
