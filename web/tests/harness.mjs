// Shared set-up of the page tests: the loopback host serving the built page
// with the shell's security policy, Chromium through playwright-core, and a
// recording stand-in for the shell's page interface.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '..', '..', 'package.json'));
export const { chromium } = require('playwright-core');

export const PAGE_DIR = process.env.TAVRIN_PAGE_DIR;
export const TEST_HOST = process.env.TAVRIN_TEST_HOST;
export const ARTEFACTS = process.env.TAVRIN_ARTEFACTS || tmpdir();

// Starts the loopback host on a free port; resolves with its origin and a
// stop function. The host ends when its standard input closes.
export function startHost(env = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(TEST_HOST, ['--page', PAGE_DIR], { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, ...env } });
    child.on('error', reject);
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      const m = /^port (\d+)$/.exec(line);
      if (!m) return reject(new Error('unexpected host line: ' + line));
      resolve({ origin: `http://127.0.0.1:${m[1]}`, stop: () => { child.stdin.end(); child.kill(); } });
    });
  });
}

// Fonts pinned to DejaVu so that pictures are the same on every machine.
function pinnedFonts() {
  const dir = mkdtempSync(join(tmpdir(), 'tn-fonts-'));
  const conf = join(dir, 'fonts.conf');
  writeFileSync(conf, `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>${dir}/cache</cachedir>
  <alias binding="strong"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="strong"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="strong"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="strong"><family>system-ui</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="strong"><family>Segoe UI</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="strong"><family>Times New Roman</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="strong"><family>Cambria</family><prefer><family>DejaVu Serif</family></prefer></alias>
</fontconfig>`);
  return conf;
}

export async function launch() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--headless', '--font-render-hinting=none', '--disable-gpu', '--force-color-profile=srgb'],
    env: { ...process.env, FONTCONFIG_FILE: pinnedFonts() },
  });
}

// The stand-in for the shell's page interface, installed before any page
// script. `config` (JSON): answers by command name, `fail` (names that
// reject with their text), `hang` (names that never answer), `maximized`.
// Every call and window operation is recorded in window.__calls. Animation
// frames are held back until app_ready has answered, as in a hidden
// WebKitGTK view, so that waiting for one before the reveal shows.
function fakeShell(config) {
  const calls = [];
  const listeners = new Map();
  window.__calls = calls;
  window.__csp = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__csp.push(e.violatedDirective + ' ' + e.blockedURI);
  });
  let revealed = false;
  const held = [];
  const realRaf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (fn) => {
    if (revealed) return realRaf(fn);
    held.push(fn);
    return held.length;
  };
  const defaults = {
    app_layout: null, app_ready: null, js_log: null, set_window_bg: null,
    startup_info: { theme: '', empty: true, wasm: false, tab: '', debug: false },
    startup_theme: '', startup_empty: true, startup_wasm: false, startup_edit: '',
    post_open_info: { import_report: null, edit: '' },
    recent_info: [], recovery_orphans: [], recent_thumb: null, set_current_file: null,
  };
  const answers = Object.assign({}, defaults, config.answers || {});
  const invoke = (name, args) => {
    const call = { name, args: args === undefined ? null : JSON.parse(JSON.stringify(args)), t: performance.now() };
    if (name === 'app_ready') call.theme = document.body.getAttribute('data-theme');
    calls.push(call);
    // kept across a reload of the page
    if (name !== 'js_log') {
      const log = JSON.parse(sessionStorage.getItem('tn-test-log') || '[]');
      log.push(call);
      sessionStorage.setItem('tn-test-log', JSON.stringify(log));
    }
    if ((config.hang || []).includes(name)) return new Promise(() => {});
    if ((config.fail || []).includes(name)) return Promise.reject(name + ' başarısız');
    const value = answers[name];
    if (name === 'app_ready') {
      return Promise.resolve(null).then(() => {
        revealed = true;
        for (const fn of held.splice(0)) realRaf(fn);
        return null;
      });
    }
    return Promise.resolve(value === undefined ? null : value);
  };
  const listen = (event, fn) => {
    calls.push({ name: 'listen:' + event });
    listeners.set(event, fn);
    return Promise.resolve(() => listeners.delete(event));
  };
  let maximized = !!config.maximized;
  const op = (name, fn) => () => {
    calls.push({ name: 'win:' + name });
    return Promise.resolve(fn ? fn() : null);
  };
  const win = {
    minimize: op('minimize'),
    toggleMaximize: op('toggleMaximize', () => { maximized = !maximized; return null; }),
    close: op('close'),
    startDragging: op('startDragging'),
    isMaximized: () => Promise.resolve(maximized),
    onResized: (fn) => listen('tavrin://resize', fn),
  };
  window.__tabClicks = [];
  document.addEventListener('click', (e) => {
    const tab = e.target instanceof Element && e.target.closest('.rtab');
    if (tab) window.__tabClicks.push(tab.dataset.tab);
  }, true);
  window.__emit = (event, payload) => { const fn = listeners.get(event); if (fn) fn({ event, payload }); };
  window.__TAVRIN__ = Object.freeze({ invoke, listen, window: win });
}

// Opens the page with the stand-in; `clock` installs the fake clock first.
export async function openPage(browser, origin, config = {}, { width = 1366, height = 768, clock = false, storage = null, reducedMotion = 'reduce' } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, reducedMotion, locale: 'tr-TR' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  // with the clock, the page's time moves only when the test moves it
  if (clock) {
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
  }
  if (storage) {
    await page.addInitScript((s) => { for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v); }, storage);
  }
  await page.addInitScript(fakeShell, config);
  await page.goto(origin + '/index.html');
  return { page, context, errors };
}

export const calls = (page) => page.evaluate(() => window.__calls);
export const names = async (page) => (await calls(page)).map((c) => c.name).filter((n) => n !== 'js_log');
