// A display of the test's own for the program on WebKitGTK: Xvfb with
// openbox, a private home for the program, its trace, its window and
// pictures of the screen.
import { spawn, spawnSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `fn` until it answers something true or `ms` have passed; its last
// answer.
export async function eventually(fn, ms, step = 100) {
  const end = Date.now() + ms;
  for (;;) {
    const v = fn();
    if (v || Date.now() > end) return v;
    await sleep(step);
  }
}

function startXvfb() {
  return new Promise((resolve, reject) => {
    const x = spawn('Xvfb', ['-displayfd', '1', '-nolisten', 'tcp', '-screen', '0', '1280x1024x24'], { stdio: ['ignore', 'pipe', 'ignore'] });
    x.on('error', reject);
    createInterface({ input: x.stdout }).once('line', (n) => resolve({ proc: x, display: ':' + n.trim() }));
  });
}

// A 1280 × 1024 display with a window manager, and a temporary folder with
// the program's home and XDG folders (plus `extra` ones). `stop()` ends the
// program (if still running), the window manager and the display.
export async function startDesktop(prefix, extra = []) {
  const root = mkdtempSync(join(tmpdir(), prefix));
  for (const d of ['home', 'data', 'config', 'cache', 'run', ...extra]) mkdirSync(join(root, d), { mode: 0o700 });
  const { proc: xvfb, display } = await startXvfb();
  const env = { ...process.env, DISPLAY: display };
  const wm = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  const desk = {
    root, env, app: null, stderr: '',
    trace: join(root, 'app.trace'),
    // Starts the program with its private folders, its trace and `vars`.
    launch(program, args, vars) {
      desk.app = spawn(program, args, {
        env: {
          ...env, HOME: join(root, 'home'), XDG_DATA_HOME: join(root, 'data'), XDG_CONFIG_HOME: join(root, 'config'),
          XDG_CACHE_HOME: join(root, 'cache'), XDG_RUNTIME_DIR: join(root, 'run'), TAVRIN_TRACE_FILE: desk.trace,
          TAVRIN_NOAGENT: '1', ...vars,
        },
        cwd: root, stdio: ['ignore', 'ignore', 'pipe'],
      });
      desk.app.stderr.on('data', (d) => { desk.stderr += d; });
      return desk.app;
    },
    // The trace's lines without their time stamps.
    lines() {
      return (existsSync(desk.trace) ? readFileSync(desk.trace, 'utf8') : '').split('\n').map((l) => l.replace(/^\[\d+\] /, ''));
    },
    // The program's window (by its title), or undefined.
    window() {
      return spawnSync('xdotool', ['search', '--all', '--pid', String(desk.app.pid), '--name', 'UDF Görüntüleyici'], { env })
        .stdout.toString().split('\n').filter(Boolean)[0];
    },
    xdo: (...args) => spawnSync('xdotool', args, { env }),
    // The program's window on a Turkish keyboard (so that xdotool finds
    // every letter on a key of its own: a letter the map lacks gets a lent
    // key code, which a busy view may read after it was lent again),
    // activated, once the page is on the screen in `shot` (the software
    // compositor of a loaded machine may show the first frames seconds
    // late): a pixel at (640, 600) no longer in the window's dark colour.
    // The window's id, or undefined; `shown` tells whether the page came.
    async showWindow(shot) {
      const id = desk.window();
      if (!id) return { id, shown: false, colour: '' };
      spawnSync('setxkbmap', ['tr'], { env });
      spawnSync('xdotool', ['windowactivate', '--sync', id], { env });
      const shown = await eventually(() => {
        desk.shoot(shot);
        const rgb = (pixel(shot, 640, 600).match(/\d+/g) || []).map(Number);
        return rgb.length >= 3 && Math.max(...rgb.slice(0, 3)) > 60;
      }, 60000);
      return { id, shown, colour: pixel(shot, 640, 600) };
    },
    // Types `text` one character per call with a pause after each.
    async typeSlowly(text, pause) {
      for (const ch of text) {
        desk.xdo('type', ch);
        await sleep(pause);
      }
    },
    // Presses `key` while `modifier` is held, with pauses between.
    async chord(modifier, key, pause) {
      desk.xdo('keydown', modifier);
      await sleep(pause);
      desk.xdo('key', key);
      await sleep(pause);
      desk.xdo('keyup', modifier);
      await sleep(pause);
    },
    // A picture of the whole screen into `file`.
    shoot: (file) => spawnSync('import', ['-window', 'root', file], { env }),
    stop() {
      if (desk.app && desk.app.exitCode === null && desk.app.signalCode === null) desk.app.kill('SIGKILL');
      wm.kill();
      xvfb.kill();
    },
  };
  // A loaded machine may take its time to start the window manager; the
  // tests' own checks tell when the program needed it and it never came.
  await eventually(() => spawnSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env }).stdout.toString().includes('window id'), 60000, 250);
  return desk;
}

// The colour of one pixel of a picture, as ImageMagick writes it.
export const pixel = (file, x, y) => spawnSync('convert', [file, '-format', `%[pixel:p{${x},${y}}]`, 'info:']).stdout.toString();

// The web processes the program started (WebKitGTK's children of `pid`).
export function webProcesses(pid) {
  return readdirSync('/proc').filter((p) => /^\d+$/.test(p)).filter((p) => {
    try {
      return readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('WebKitWebProcess') &&
        readFileSync(`/proc/${p}/stat`, 'utf8').split(' ')[3] === String(pid);
    } catch (_) {
      return false;
    }
  });
}

// A process's proportional set size in MB (0 once it is gone).
export function pss(pid) {
  try {
    return Number(/Pss:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]) / 1024;
  } catch (_) {
    return 0;
  }
}
