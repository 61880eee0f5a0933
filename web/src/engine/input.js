// Mouse and keyboard on the pages: clicks place the caret or extend the
// selection, drags select, double and triple clicks select a word or a
// line; keys move, type, delete and format through the engine.
import { E, st, has } from './context.js';
import { afterEdit, overlays, scrollCaretW } from './cycle.js';
import { ins, tabIns } from './typing.js';
import { call } from './native.js';
import { ModuleStopped } from './module.js';
import { W, els } from '../state.js';

let wdrag = false;
let dragAt = null; // {x, y, target} of the last move of a selection drag
let dragFrame = false;

// Runs a handler; after a trap the wrapper's refusal ends it quietly (the
// status already says what happened).
function guard(fn) {
  return (e) => {
    if (!W.active) return;
    try {
      fn(e);
    } catch (err) {
      if (!(err instanceof ModuleStopped) && !(E.ex && E.ex.isDead())) console.error(err);
    }
  };
}

function pageOf(target) {
  const el = target instanceof Element ? target.closest('.page') : null;
  return el && els.pages.contains(el) ? el : null;
}

// The point of a page element in page points.
function pointIn(wrap, clientX, clientY) {
  const r = wrap.getBoundingClientRect();
  return [(clientX - r.left) / st.scale, (clientY - r.top) / st.scale];
}

function ptOff(wrap, x, y) {
  return E.ex.tn_hit_test(Number(wrap.dataset.i), x, y);
}

function onMouseDown(e) {
  if (e.button !== 0) return;
  els.pages.focus({ preventScroll: true });
  const wrap = pageOf(e.target);
  if (!wrap) return;
  e.preventDefault();
  const ex = E.ex;
  const page = Number(wrap.dataset.i);
  const [x, y] = pointIn(wrap, e.clientX, e.clientY);
  if (e.detail >= 3) {
    ex.tn_select_word(page, x, y, 1);
    wdrag = false;
    overlays();
    return;
  }
  if (has('tn_image_at')) {
    const img = ex.tn_image_at(x, y, page);
    if (img >= 0) {
      W._selImage = img;
      ex.tn_set_caret(img);
      overlays();
      return;
    }
  }
  W._selImage = -1;
  const off = ptOff(wrap, x, y);
  if (off < 0) return;
  if (e.ctrlKey) {
    const url = E.mem.text(ex.tn_url_at(off));
    if (url) {
      Promise.resolve(call('open_external', { url })).catch((err) => console.error('bağlantı açılamadı:', err));
      return;
    }
  }
  let marker = false;
  if (e.shiftKey) ex.tn_extend_to(off);
  else marker = ex.tn_click_caret(off) === 1;
  wdrag = !marker;
  overlays();
}

function dragStep() {
  dragFrame = false;
  if (!wdrag || !dragAt) return;
  const ex = E.ex;
  let wrap = pageOf(dragAt.target);
  if (!wrap && ex.tn_caret_valid()) {
    const p = st.pages[ex.tn_caret_page()];
    wrap = p ? p.wrap : null;
  }
  if (!wrap) return;
  const [x, y] = pointIn(wrap, dragAt.x, dragAt.y);
  const off = ptOff(wrap, x, y);
  if (off >= 0) ex.tn_extend_to(off);
  overlays();
}

function onMouseMove(e) {
  if (!wdrag) return;
  dragAt = { x: e.clientX, y: e.clientY, target: e.target };
  if (dragFrame) return;
  dragFrame = true;
  requestAnimationFrame(guard(dragStep));
}

function onDoubleClick(e) {
  const wrap = pageOf(e.target);
  if (!wrap) return;
  const [x, y] = pointIn(wrap, e.clientX, e.clientY);
  E.ex.tn_select_word(Number(wrap.dataset.i), x, y, 0);
  wdrag = false;
  overlays();
}

// ---- keys ----

// An action: what runs, whether it changed the document, whether the view
// follows the caret.
const act = (run, edit, scroll) => ({ run, edit, scroll });
const move = (code, e) => act(() => E.ex.tn_move(code, e.shiftKey ? 1 : 0), false, true);
const fmt = (code) => act(() => E.ex.tn_format(code), true, false);
const hook = (name, scroll, ...args) =>
  (typeof W[name] === 'function' ? act(() => W[name](...args), false, scroll) : null);

// The letter of a shortcut: its key in lower case, or the key's place on
// a US keyboard when the layout gives another letter (Turkish "ı").
function letterOf(e) {
  const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (/^[a-z]$/.test(k)) return k;
  if (e.code && /^Key[A-Z]$/.test(e.code)) return e.code.slice(3).toLowerCase();
  return k;
}

function shortcut(e) {
  const ex = E.ex;
  const shift = e.shiftKey;
  if (e.code === 'Digit8' && shift) {
    return act(() => {
      ex.tn_toggle_marks();
      afterEdit();
    }, false, false);
  }
  switch (e.key) {
    case 'Tab': return act(tabIns, true, true);
    case 'Enter': return act(() => ex.tn_insert_page_break(), true, true);
    case 'ArrowLeft': return move(8, e);
    case 'ArrowRight': return move(9, e);
    case 'Home': return move(6, e);
    case 'End': return move(7, e);
    case 'Backspace': return act(() => ex.tn_delete_word_back(), true, true);
    case 'Delete': return act(() => ex.tn_delete_word_forward(), true, true);
    default: break;
  }
  switch (letterOf(e)) {
    case 's': return hook(shift ? 'saveAs' : 'save', false);
    case 'a': return act(() => ex.tn_select_all(), false, false);
    case 'b': return fmt(0);
    case 'i': return fmt(1);
    case 'u': return fmt(2);
    case 'l': return fmt(10);
    case 'e': return fmt(11);
    case 'r': return fmt(12);
    case 'j': return fmt(13);
    case 'c': return hook('copy', false);
    case 'x': return hook('cut', true);
    case 'v': return hook('paste', true, !shift);
    case 'f': return hook('openFind', false, false);
    case 'h': return hook('openFind', false, true);
    case 'z': return act(() => (shift ? ex.tn_redo() : ex.tn_undo()), true, true);
    case 'y': return act(() => ex.tn_redo(), true, true);
    default: return null;
  }
}

function tabKey(back) {
  const ex = E.ex;
  const moved = ex.tn_cell_tab(back ? 0 : 1);
  if (moved === 1) return act(() => {}, false, true);
  if (moved === 2) return act(() => {}, true, true);
  const delta = back ? -1 : 1;
  return act(() => {
    if (has('tn_text_list_indent') && ex.tn_text_list_indent(delta)) return;
    if (ex.tn_change_list_level(delta)) return;
    tabIns();
  }, true, true);
}

// "A single character" counts code points: an emoji outside the BMP is one.
const singleChar = (k) => typeof k === 'string' && k.length <= 2 && [...k].length === 1;

function plainKey(e, altGr) {
  const ex = E.ex;
  const sel = e.shiftKey ? 1 : 0;
  switch (e.key) {
    case 'ArrowLeft': return move(0, e);
    case 'ArrowRight': return move(1, e);
    case 'ArrowUp': return move(2, e);
    case 'ArrowDown': return move(3, e);
    case 'Home': return move(4, e);
    case 'End': return move(5, e);
    case 'Backspace': return act(() => ex.tn_backspace(), true, true);
    case 'Delete': return act(() => ex.tn_delete(), true, true);
    case 'Enter': return act(() => ex.tn_enter(), true, true);
    case 'Tab': return tabKey(sel === 1);
    default: break;
  }
  if (singleChar(e.key) && (!e.altKey || altGr)) {
    const k = e.key;
    return act(() => {
      if (ins(k) && k === ' ') {
        ex.tn_autocorrect_list();
        ex.tn_autolink();
      }
    }, true, true);
  }
  return null;
}

function onKeyDown(e) {
  if (e.isComposing || e.defaultPrevented) return;
  const t = e.target;
  const tag = t && t.tagName;
  const altGr = !!(e.getModifierState && e.getModifierState('AltGraph'));
  // AltGr arrives as Ctrl+Alt on some systems: it types, it is no shortcut
  const ctrl = (e.ctrlKey || e.metaKey) && !altGr;
  if (tag === 'INPUT' || tag === 'TEXTAREA' || (t && t.isContentEditable)) return;
  if (tag === 'SELECT' && !ctrl) return;
  if (W._selImage >= 0) {
    W._selImage = -1;
    if (e.key === 'Escape') {
      e.preventDefault();
      overlays();
      return;
    }
  }
  if (e.key === 'Escape' && typeof W.leaveRegion === 'function' && W.leaveRegion()) {
    e.preventDefault();
    return;
  }
  const a = ctrl ? shortcut(e) : plainKey(e, altGr);
  if (!a) return;
  e.preventDefault();
  a.run();
  if (a.edit) {
    afterEdit();
    if (W._findActive && typeof W.rerunSearch === 'function') W.rerunSearch();
  } else {
    overlays();
  }
  if (a.scroll) scrollCaretW();
}

export function setupInput() {
  els.pages.addEventListener('mousedown', guard(onMouseDown));
  els.pages.addEventListener('dblclick', guard(onDoubleClick));
  window.addEventListener('mousemove', guard(onMouseMove));
  window.addEventListener('mouseup', () => {
    wdrag = false;
  });
  window.addEventListener('keydown', guard(onKeyDown));
}
