// The start sequence of every page load: native fits the hidden window, the
// start-up answers pick the theme and one branch, and the window is revealed
// in every outcome.
import { invoke, listen } from './shell.js';
import { trc } from './trace.js';
import { W, els, view, hooks } from './state.js';
import { cur } from './view.js';
import { setTheme, revealWindow } from './chrome.js';
import { setStatus } from './status.js';
import { setEmptyVisible, showWelcome } from './welcome.js';
import { openInThisWindow } from './open.js';

export const SAFETY_REVEAL_MS = 8000;
const SPAWN_FAILED_HOLD_MS = 12000;
const IMPORT_REPORT_HOLD_MS = 20000;

const ms = (v) => Math.round(typeof v === 'number' ? v : 0);
const errText = (e) => (e && e.message ? e.message : String(e));

async function single(name, fallback) {
  try {
    return await invoke(name);
  } catch (_) {
    return fallback;
  }
}

function clickTab(tab) {
  if (!tab) return;
  const btn = [...document.querySelectorAll('.rtab')].find((b) => b.dataset.tab === tab);
  if (btn) btn.click();
}

export async function autoOpen() {
  try {
    trc('autoOpen başladı: ' + ms(performance.now()) + ' ms · html ' + ms(window.__TN_HTML_T) +
        ' ms · ilk kare ' + ms(window.__TN_PAINT_T) + ' ms');
    // Both asked at once: the answers come while the page does its first
    // layout. The window's fit is awaited before anything depends on it.
    const layout = invoke('app_layout').catch((e) => trc('app_layout: ' + e));
    const asked = invoke('startup_info').catch(() => null);
    const info = await asked;
    // The engine's downloads start now, beside the rest of the start.
    if (info && info.wasm && !info.empty && typeof W.prepareWasmEditor === 'function') W.prepareWasmEditor();
    await layout;

    document.body.setAttribute('data-build', info && info.debug ? 'debug' : 'release');
    if (info && info.debug && typeof W.applyDevHalo === 'function') W.applyDevHalo();

    const theme = info ? info.theme : await single('startup_theme', '');
    if (theme === 'light' || theme === 'dark') setTheme(theme);

    try {
      await listen('open-file', (e) => {
        const path = e && e.payload != null ? String(e.payload) : '';
        if (path) openInThisWindow(path).catch((err) => console.error('açılamadı:', err));
      });
    } catch (e) {
      console.error('open-file dinleyicisi kurulamadı:', e);
    }
    try {
      await listen('tn-spawn-failed', (e) => {
        const text = e && e.payload != null ? String(e.payload) : '';
        setStatus('Yeni pencere açılamadı — ' + text, SPAWN_FAILED_HOLD_MS);
        trc('spawn başarısız: ' + text);
      });
    } catch (e) {
      console.error('tn-spawn-failed dinleyicisi kurulamadı:', e);
    }

    const empty = info ? info.empty : await single('startup_empty', false);
    if (empty) {
      trc('karşılama ekranı (argümansız açılış)');
      await showWelcome();
      return;
    }
    const wasm = info ? info.wasm : await single('startup_wasm', false);
    if (wasm) {
      trc("açılış ön-IPC'leri bitti: " + ms(performance.now()) + ' ms');
      if (typeof W.startWasmEditor === 'function') await W.startWasmEditor();
      trc('startWasmEditor bitti: ' + ms(performance.now()) + ' ms');
      let post = null;
      try {
        post = await invoke('post_open_info');
      } catch (_) {
        post = null;
      }
      if (post && typeof post.import_report === 'string' && post.import_report) {
        setStatus(post.import_report, IMPORT_REPORT_HOLD_MS);
      }
      if (info) clickTab(info.tab);
      const sig = typeof W.checkSig === 'function' ? Promise.resolve().then(() => W.checkSig()) : null;
      if (sig) sig.catch(() => {});
      const edit = post ? post.edit : await single('startup_edit', '');
      if (edit && typeof W.script === 'function') {
        if (sig) await sig.catch(() => {});
        await W.script(edit);
      }
      return;
    }
    // The native document path (documents kept by native) registers its
    // opening here when it arrives; until then the window just shows.
    if (typeof W.nativeStart === 'function') await W.nativeStart();
  } catch (e) {
    trc('autoOpen HATA: ' + e);
    console.error('autoOpen başarısız:', e);
    const msg = document.getElementById('st-msg');
    if (msg) msg.textContent = 'Açılış hatası: ' + errText(e);
  } finally {
    await revealWindow();
    scheduleWarmFonts();
  }
}

function scheduleWarmFonts() {
  const run = () => {
    if (typeof W.warmFonts === 'function') Promise.resolve().then(() => W.warmFonts()).catch(() => {});
  };
  if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(run, { timeout: 3000 });
  else setTimeout(run, 800);
}

// The view refresh of the native document path; with no native document
// open it shows the empty state (after the welcome screen) or nothing.
export function apply() {
  setEmptyVisible(!cur() && view.welcomeShown);
  if (!cur()) {
    const set = (el, text) => {
      if (el) el.textContent = text;
    };
    set(els['st-name'], 'Dosya seçilmedi');
    if (els.pages) els.pages.replaceChildren();
    set(els['st-page'], 'Sayfa 0 / 0');
    set(els['st-size'], '—');
    set(els['st-zoom'], '%—');
    hooks.redrawRulers();
  }
}
