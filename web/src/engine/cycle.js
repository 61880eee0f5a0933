// The edit cycle after every change of the document, the lighter overlay
// pass after caret and selection moves, the ribbon's state and the caret
// scroll.
import { E, st, has } from './context.js';
import { build, renderAll, applyTextBounds, updateStatus } from './paint.js';
import { W, els } from '../state.js';
import { setStatus } from '../status.js';
import { trc } from '../trace.js';

const PERF_EVERY = 50;

// The status bar's name slot: the dirty dot, then the file's base name (or
// "Adsız.udf"); the tooltip is the full path. Names are text, never markup.
let shownName = null;
export function setName(path, dirty) {
  const el = els['st-name'];
  if (!el) return;
  const key = (dirty ? '1' : '0') + (path || '');
  if (key === shownName && el.isConnected) return;
  shownName = key;
  el.replaceChildren();
  if (dirty) {
    const dot = document.createElement('span');
    dot.className = 'dirty';
    dot.textContent = '●';
    el.append(dot, ' ');
  }
  const base = path ? String(path).split(/[\\/]/).pop() : '';
  el.append(base || 'Adsız.udf');
  el.title = path || '';
}

let drawn = [];

function box(i, cls, x, y, w, h) {
  const p = st.pages[i];
  if (!p) return null;
  const d = document.createElement('div');
  d.className = cls;
  d.style.left = x + 'px';
  d.style.top = y + 'px';
  d.style.width = w + 'px';
  d.style.height = h + 'px';
  p.wrap.append(d);
  drawn.push(d);
  return d;
}

function rects(name, cls) {
  if (!has(name)) return;
  const list = E.mem.json(E.ex[name](), []);
  if (!Array.isArray(list)) return;
  const s = st.scale;
  for (const r of list) {
    box(r.page, cls, r.x * s, r.y * s, Math.max(2, r.w * s), r.h * s);
  }
}

// Caret, selection and list links anew on their pages; the ribbon follows.
export function overlays() {
  for (const d of drawn) d.remove();
  drawn = [];
  applyTextBounds();
  const ex = E.ex;
  if (W._findActive) rects('tn_search_rects', 'searchhit');
  if (W._painterSrc && Array.isArray(W._painterSrc)) {
    const s = st.scale;
    for (const r of W._painterSrc) box(r.page, 'painter-src', r.x * s, r.y * s, Math.max(2, r.w * s), r.h * s);
  }
  rects('tn_sel_rects', 'selrect');
  rects('tn_list_link_rects', 'listlink');
  if (ex.tn_caret_valid()) {
    const s = st.scale;
    box(ex.tn_caret_page(), 'caret', ex.tn_caret_x() * s, ex.tn_caret_top() * s, 1, Math.max(8, ex.tn_caret_h() * s));
  }
  updateToolbarW();
}

const setOn = (id, on) => {
  const el = document.getElementById(id);
  if (el) el.classList.toggle('active', !!on);
};
const focused = (el) => el && document.activeElement === el;

// One decimal at most, decimal comma.
const dec1 = (v) => String(Math.round(v * 10) / 10).replace('.', ',');

export function lineSpacingText(ls) {
  if (Math.abs(ls) < 0.01) return 'Tek';
  if (Math.abs(ls - 1) < 0.01) return 'Çift';
  return (1 + ls).toFixed(2).replace(/0$/, '').replace('.', ',');
}

// The ribbon's toggles, readouts, undo and redo, and the size and family
// boxes from the engine's format state.
export function updateToolbarW() {
  const ex = E.ex;
  setOn('fmt-bold', ex.tn_state_bold());
  setOn('fmt-italic', ex.tn_state_italic());
  setOn('fmt-underline', ex.tn_state_underline());
  setOn('fmt-strike', ex.tn_state_strike());
  setOn('fmt-sub', ex.tn_state_sub());
  setOn('fmt-sup', ex.tn_state_sup());
  const al = ex.tn_state_alignment();
  ['fmt-al', 'fmt-ac', 'fmt-ar', 'fmt-aj'].forEach((id, k) => setOn(id, al === k));
  setOn('fmt-marks', ex.tn_state_marks());

  const ps = E.mem.json(ex.tn_para_state(), {}) || {};
  const kind = has('tn_text_list_kind') ? ex.tn_text_list_kind() : 0;
  setOn('fmt-bullet', ps.bulleted === true || kind === 1);
  setOn('fmt-number', ps.numbered === true || kind === 2);
  const ls = document.getElementById('ls-readout');
  if (ls && typeof ps.line_spacing === 'number') ls.textContent = lineSpacingText(ps.line_spacing);
  const sp = document.getElementById('ps-readout');
  if (sp && typeof ps.space_above === 'number') sp.textContent = dec1(ps.space_above) + ' · ' + dec1(ps.space_below) + ' pt';

  const undo = document.getElementById('edit-undo');
  if (undo) undo.disabled = !ex.tn_can_undo();
  const redo = document.getElementById('edit-redo');
  if (redo) redo.disabled = !ex.tn_can_redo();

  const size = document.getElementById('font-size');
  if (size && !focused(size)) {
    const v = ex.tn_state_font_size();
    size.value = v < 0 ? '' : String(Math.round(v));
  }
  const fam = document.getElementById('font-family');
  if (fam && !focused(fam)) {
    const name = E.mem.text(ex.tn_state_font_family());
    selectByValue(fam, name);
    if (typeof fam._comboRefresh === 'function') fam._comboRefresh();
  }
}

// Selects the option whose value is `value` (compared as text, never as a
// selector); none when empty or absent.
function selectByValue(select, value) {
  let index = -1;
  if (value) {
    for (let k = 0; k < select.options.length; k++) {
      if (select.options[k].value === value) {
        index = k;
        break;
      }
    }
  }
  select.selectedIndex = index;
}

// Keeps the caret comfortably inside the stage.
export function scrollCaretW() {
  const ex = E.ex;
  if (!ex.tn_caret_valid()) return;
  const p = st.pages[ex.tn_caret_page()];
  if (!p) return;
  const stage = els.stage;
  const sr = stage.getBoundingClientRect();
  const pr = p.wrap.getBoundingClientRect();
  const top = pr.top + ex.tn_caret_top() * st.scale - sr.top;
  const bottom = top + Math.max(8, ex.tn_caret_h() * st.scale);
  const h = stage.clientHeight;
  const upper = Math.max(40, 0.14 * h);
  const lower = h - Math.max(120, 0.38 * h);
  if (top < upper) stage.scrollTop -= upper - top;
  else if (bottom > lower) stage.scrollTop += bottom - lower;
}

// After every change of the document: canvases rebuilt when the page count
// changed, dirty strips painted, overlays and ribbon, name and dirty mark.
export function afterEdit() {
  const t0 = performance.now();
  const ex = E.ex;
  W._editSeq = (W._editSeq || 0) + 1;
  W._editAt = Date.now();
  let rebuilt = false;
  if (ex.tn_n_pages() !== st.nPages) {
    build();
    rebuilt = true;
  }
  if (st.mode === 'single' && ex.tn_caret_valid()) {
    const cp = ex.tn_caret_page();
    if (cp >= 0 && cp !== st.current) {
      st.current = cp;
      if (!rebuilt) build();
    }
  }
  if (W._findActive && has('tn_search_refresh')) ex.tn_search_refresh();
  renderAll();
  overlays();
  updateStatus();
  if (typeof W.refreshHfMask === 'function') W.refreshHfMask();
  const dirty = !!ex.tn_is_dirty();
  setName(E.path, dirty);
  const msg = document.getElementById('st-msg');
  if (dirty && msg && msg.textContent) setStatus('');
  const perf = W._perf || (W._perf = { n: 0, sum: 0, max: 0 });
  const dt = performance.now() - t0;
  perf.n++;
  perf.sum += dt;
  perf.max = Math.max(perf.max, dt);
  if (perf.n % PERF_EVERY === 0) {
    trc('düzenleme çevrimi (son ' + perf.n + '): ort ' + (perf.sum / perf.n).toFixed(2) + ' ms · en kötü ' +
        perf.max.toFixed(2) + ' ms · ' + st.nPages + ' sayfa');
  }
}
