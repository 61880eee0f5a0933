// Window chrome: the one reveal per page load, the window buttons, the drag
// regions and the theme.
import { invoke, appWin } from './shell.js';
import { trc } from './trace.js';
import { hooks } from './state.js';
import { rdoc } from './view.js';

const THEME_KEY = 'tavrin-theme';
// The stage colour of each theme: the window's own background while it
// grows or reloads, so that no band of another colour shows.
const WINDOW_BG = { light: '#707a82', dark: '#0e1112' };

let revealed = false;
// Set once app_ready has answered: before that the hidden view runs no
// animation frames (WebKitGTK), so frame work must go through a timer.
export const reveal = { answered: false };

// Runs fn in the next animation frame, or from a 0 ms timer while the
// window is not revealed yet.
export function nextFrame(fn) {
  if (reveal.answered && typeof requestAnimationFrame === 'function') requestAnimationFrame(fn);
  else setTimeout(fn, 0);
}

// Removes the opening indicator (fades, then leaves the document).
export function hideLoading() {
  const el = document.getElementById('tn-loading');
  if (!el || el.classList.contains('gone')) return;
  const r = el.getBoundingClientRect();
  trc('açılış göstergesi: ' + Math.round(r.width) + 'x' + Math.round(r.height) + ' px, ' +
      Math.round(performance.now()) + " ms'de kaldırıldı");
  el.classList.add('gone');
  setTimeout(() => el.remove(), 260);
}

// Shows the window, once per page load. Native maximises and shows it at
// app_ready; the page never shows or maximises a hidden window itself.
export async function revealWindow() {
  if (revealed) return;
  revealed = true;
  hideLoading();
  const t0 = performance.now();
  try {
    await invoke('app_ready');
  } catch (e) {
    console.error('app_ready:', e);
  }
  reveal.answered = true;
  const t1 = performance.now();
  trc('pencere gösterildi: ' + Math.round(t1) + ' ms (app_ready ' + Math.round(t1 - t0) + ' ms)');
  // Fallback only: the shell grants no show, so this is normally skipped.
  if (appWin && typeof appWin.show === 'function') {
    try {
      await appWin.show();
      await appWin.maximize();
    } catch (_) {
      // refused: native's reveal stands
    }
  }
}

export async function syncMaxBtn() {
  let max = false;
  try {
    max = appWin ? !!(await appWin.isMaximized()) : false;
  } catch (_) {
    max = false;
  }
  const btn = document.getElementById('win-max');
  if (!btn) return;
  const label = max ? 'Küçült' : 'Büyüt';
  // The page's tooltip may have taken the title over.
  if (btn.hasAttribute('data-tntip')) btn.setAttribute('data-tntip', label);
  else btn.title = label;
  const use = btn.querySelector('use');
  if (use) use.setAttribute('href', max ? '#i-restore' : '#i-max');
}

function windowOp(name) {
  if (!appWin || typeof appWin[name] !== 'function') return Promise.resolve();
  return Promise.resolve().then(() => appWin[name]()).catch(() => {});
}

export function setupWindowButtons() {
  const on = (id, fn) => {
    const el = document.getElementById(id);
    if (el) el.addEventListener('click', fn);
  };
  on('win-min', () => windowOp('minimize'));
  on('win-max', () => windowOp('toggleMaximize').then(syncMaxBtn));
  on('win-close', () => windowOp('close'));
  if (appWin && typeof appWin.onResized === 'function') {
    Promise.resolve().then(() => appWin.onResized(() => syncMaxBtn())).catch(() => {});
  }
  window.addEventListener('resize', () => syncMaxBtn());
  syncMaxBtn();
}

// A primary press directly on a drag region (the brand, the spacer) moves
// the window; the second press of a double click toggles maximise instead.
// Children without the marker (the logo) and buttons do neither.
export function setupDragRegions() {
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute('data-tn-drag')) return;
    e.preventDefault();
    if (e.detail >= 2) windowOp('toggleMaximize').then(syncMaxBtn);
    else windowOp('startDragging');
  });
}

export function currentTheme() {
  return document.body.getAttribute('data-theme') === 'light' ? 'light' : 'dark';
}

export function setTheme(t) {
  document.body.setAttribute('data-theme', t);
  try {
    localStorage.setItem(THEME_KEY, t);
  } catch (_) {
    // not remembered, still switched
  }
  const use = document.querySelector('#theme-toggle use');
  if (use) use.setAttribute('href', t === 'light' ? '#i-sun' : '#i-moon');
  try {
    Promise.resolve(invoke('set_window_bg', { hex: t === 'light' ? WINDOW_BG.light : WINDOW_BG.dark })).catch(() => {});
  } catch (_) {
    // only the colour of a growing window's band depends on it
  }
  if (rdoc()) hooks.redrawRulers();
}

// The stored theme at load ("dark" without one); the toggle switches.
export function setupTheme() {
  let stored = null;
  try {
    stored = localStorage.getItem(THEME_KEY);
  } catch (_) {
    stored = null;
  }
  setTheme(stored == null ? 'dark' : stored);
  const btn = document.getElementById('theme-toggle');
  if (btn) btn.addEventListener('click', () => setTheme(currentTheme() === 'light' ? 'dark' : 'light'));
}
