// The page's own modal boxes: a yes/no question, an information box, an
// error box and the recovery question, each drawn on a full-window layer
// above everything else. The web view's own message boxes name the page's
// origin in their title and do not belong to the application; `alert` is
// replaced by an information box for the same reason.
import { W } from '../state.js';
import { setStatus } from '../status.js';
import { trc } from '../trace.js';

const ERR_STATUS_MS = 8000;
const SCRIPTED_CLOSE_MS = 30;

// Only &, < and >: the texts go into element content, never attributes.
export function boxEscape(s) {
  return String(s == null ? '' : s).replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c]);
}

// The keyed byte body of the raw-body commands: the UTF-8 key's length as
// u32 little-endian, the key, then the bytes.
export function keyedPayload(key, bytes) {
  const k = new TextEncoder().encode(key == null ? '' : String(key));
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes || 0);
  const out = new Uint8Array(4 + k.length + b.length);
  new DataView(out.buffer).setUint32(0, k.length, true);
  out.set(k, 4);
  out.set(b, 4 + k.length);
  return out;
}

function safeTrace(line) {
  try {
    trc(line);
  } catch (_) {
    // a trace never disturbs a box
  }
}

// One line proving that a box is on screen: its size, z-index, display and
// what lies at its centre. Taken right after the box is appended.
export function measureOverlay(layer, name) {
  try {
    const r = layer.getBoundingClientRect();
    const cs = getComputedStyle(layer);
    const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const what = !at ? 'YOK' : (typeof at.className === 'string' && at.className) ? at.className : at.tagName;
    safeTrace(name + ' kutusu: ' + Math.round(r.width) + 'x' + Math.round(r.height) + ' px · z=' + cs.zIndex +
      ' · display=' + cs.display + ' · merkezdeki eleman=' + what);
  } catch (_) {
    // a measurement never disturbs a box
  }
}

// Paragraphs split at runs of two or more line breaks, each trimmed.
function paragraphs(message) {
  return String(message == null ? '' : message).split(/\n{2,}/).map((p) => p.trim()).filter((p) => p);
}

function para(html, cls) {
  const p = document.createElement('p');
  if (cls) p.className = cls;
  p.innerHTML = html;
  return p;
}

function button(label, answer, primary) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = primary ? 'box-primary' : 'box-ghost';
  b.dataset.a = answer;
  b.textContent = label;
  return b;
}

// The layer, its card with a heading, the paragraphs and the button row.
function layerOf(marker, heading, paras, buttons) {
  const ov = document.createElement('div');
  ov.className = 'box-ov box-soft' + (marker ? ' ' + marker : '');
  const box = document.createElement('div');
  box.className = 'box-box';
  const h = document.createElement('h2');
  h.innerHTML = heading;
  box.append(h, ...paras);
  const row = document.createElement('div');
  row.className = 'box-row';
  row.append(...buttons);
  box.append(row);
  ov.append(box);
  return ov;
}

// Enter and Escape never travel on to the document's key handlers.
function keys(ov, onEnter, onEscape) {
  ov.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' && e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    if (e.key === 'Enter') onEnter(e);
    else if (onEscape) onEscape(e);
  });
}

function question(marker, heading, paras, yesLabel, noLabel, focusYes) {
  return new Promise((resolve) => {
    const yes = button(yesLabel, 'yes', true);
    const no = button(noLabel, 'no', false);
    const ov = layerOf(marker, heading, paras, [yes, no]);
    const close = (answer) => {
      ov.remove();
      resolve(answer === 'yes');
    };
    for (const b of [yes, no]) b.addEventListener('click', () => close(b.dataset.a));
    keys(ov, (e) => {
      const focused = e.target instanceof HTMLElement ? e.target.closest('button[data-a]') : null;
      if (focused && ov.contains(focused)) close(focused.dataset.a);
    }, null);
    document.body.append(ov);
    (focusYes ? yes : no).focus();
  });
}

// A yes/no question; true for the primary button. The initial focus is on
// "Vazgeç", so that an accidental Enter declines.
export function askConfirm(title, message, okLabel) {
  const text = String(message == null ? '' : message).replace(/\s*\n\s*/g, ' ');
  return question('', boxEscape(title), [para(boxEscape(text))], okLabel || 'Devam et', 'Vazgeç', false);
}

function notice(marker, heading, paras, name, scriptedMs) {
  return new Promise((resolve) => {
    const ok = button('Tamam', 'ok', true);
    const ov = layerOf(marker, heading, paras, [ok]);
    let done = false;
    const close = () => {
      if (done) return;
      done = true;
      ov.remove();
      resolve();
    };
    ok.addEventListener('click', close);
    keys(ov, close, close);
    document.body.append(ov);
    measureOverlay(ov, name);
    ok.focus();
    if (W._scripted) setTimeout(close, scriptedMs);
  });
}

// An information box; its single line breaks are kept.
export function infoBox(title, message) {
  safeTrace('bilgi: ' + title + ' — ' + message);
  const paras = paragraphs(message).map((p) => {
    const el = para(boxEscape(p));
    el.style.whiteSpace = 'pre-line';
    return el;
  });
  return notice('info-ov', boxEscape(title), paras, 'bilgi', SCRIPTED_CLOSE_MS);
}

// An error box: recorded in W._errors, traced, and left in the status line
// for a while so that it can still be read after the box is gone.
export function errorBox(title, message, detail) {
  const d = detail == null ? '' : String(detail);
  if (!Array.isArray(W._errors)) W._errors = [];
  W._errors.push({ title: String(title), message: String(message), detail: d, at: Date.now() });
  safeTrace('HATA: ' + title + ' — ' + message + (d ? ' — ' + d : ''));
  try {
    setStatus('⚠ ' + message, ERR_STATUS_MS);
  } catch (_) {
    // the box still shows
  }
  const paras = paragraphs(message).map((p) => para(boxEscape(p.replace(/\s*\n\s*/g, ' '))));
  if (d) paras.push(para(boxEscape(d), 'err-detail'));
  const ms = typeof W._errBoxMs === 'number' ? W._errBoxMs : SCRIPTED_CLOSE_MS;
  return notice('err-ov', '⚠ ' + boxEscape(title), paras, 'hata', ms);
}

// The question about an unsaved copy found at start; true for "Kurtar".
export function askRecover(when, size) {
  if (W._scripted && W._autoRecover != null) {
    const yes = W._autoRecover === 'yes';
    W._autoRecover = null;
    for (const el of document.querySelectorAll('.rec-ov')) el.remove();
    return Promise.resolve(yes);
  }
  const kb = Math.round((Number(size) || 0) / 1024);
  const text = 'Bu belgenin <b>' + boxEscape(when) + '</b> tarihli, kaydedilmemiş bir kurtarma kopyası var (' + kb +
    ' KB). Uygulama beklenmedik şekilde kapanmış olabilir.';
  return question('rec-ov', 'Kaydedilmemiş çalışma bulundu', [para(text)], 'Kurtar', 'Yoksay', true);
}

// The page's alert: an information box that does not block.
export function replaceAlert() {
  window.alert = (message) => {
    infoBox('Tavrin Editör', message === undefined ? '' : String(message));
  };
}
