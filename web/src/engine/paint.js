// Page elements and strip painting. Every page keeps its element (overlays,
// caret scrolling and drag selection need it); only the pages near the view
// hold a canvas, so that a long document at a high resolution keeps its
// pixel memory bounded. A page that gets a canvas (again) is painted whole;
// otherwise only the strips the engine reports dirty are rendered.
import { E, st } from './context.js';
import { unpack } from './memory.js';
import { W, els, view } from '../state.js';
import { nextFrame } from '../chrome.js';

// Pages beyond the in-view range (which already holds one page height above
// and below the stage) that keep their canvas, on each side.
export const KEEP_AROUND = 1;
const IDLE_BUDGET_MS = 8;
const IDLE_TIMER_MS = 50;
// A page whose frames keep coming (an animation, a busy machine) may never
// leave 8 ms of an idle period: once the queue has waited this long without
// a page painted, the pump paints one anyway, so that queued pages are
// never starved. Waiting counts across idle periods: a browser that keeps
// offering periods shorter than the budget never lets the idle callback's
// own timeout expire.
const IDLE_TIMEOUT_MS = 250;
const SCROLL_EVERY_MS = 60;

let order = []; // built page numbers in display order
const withCanvas = new Set();
let queue = [];
let pumpPending = false;
let waitingSince = null; // when the queue last began to wait without a page painted

export function refreshPageDims() {
  E.pageWpt = E.ex.tn_page_w_pt() || 595.3;
  E.pageHpt = E.ex.tn_page_h_pt() || 841.9;
}

const a4At96 = () => (E.pageWpt * 96) / 72;
const pageHeightCss = () => Math.round(E.pageHpt * st.scale);

// Display width, scale and render resolution for the current mode.
export function dims() {
  const stage = els.stage;
  const dpr = window.devicePixelRatio || 1;
  const avail = Math.max(240, stage.clientWidth - 48);
  let w;
  switch (st.mode) {
    case 'actual': w = a4At96(); break;
    case 'zoom': w = a4At96() * st.zoom; break;
    case 'multi': w = Math.max(240, (avail - 24) / 2); break;
    case 'single': w = Math.min(avail, (Math.max(200, stage.clientHeight - 48) / E.pageHpt) * E.pageWpt); break;
    default: w = avail;
  }
  st.displayW = w;
  st.scale = w / E.pageWpt;
  st.px = Math.min(6, Math.ceil(((w * dpr) / E.pageWpt) * 2) / 2);
  E.ex.tn_set_scale(st.px);
}

function canvasSize() {
  return [Math.ceil(E.pageWpt * st.px), Math.ceil(E.pageHpt * st.px)];
}

// The page elements anew (all pages, or the current one in mode "single"),
// none of them with a canvas yet; every strip counts as dirty.
export function build() {
  const ex = E.ex;
  st.nPages = Math.max(0, ex.tn_n_pages());
  if (st.current >= st.nPages) st.current = Math.max(0, st.nPages - 1);
  const box = els.pages;
  for (const i of withCanvas) if (st.pages[i] && st.pages[i].canvas) releaseCanvas(st.pages[i].canvas);
  box.replaceChildren();
  boundsShown = false;
  st.pages = [];
  order = [];
  withCanvas.clear();
  near = [];
  queue = [];
  const multi = st.mode === 'multi';
  box.style.flexDirection = multi ? 'row' : '';
  box.style.flexWrap = multi ? 'wrap' : '';
  box.style.justifyContent = multi ? 'center' : '';
  if (st.mode === 'zoom') {
    const s = els.stage;
    box.style.padding = `${s.clientHeight / 2}px ${s.clientWidth / 2}px`;
    box.style.width = 'fit-content';
    box.style.minWidth = s.clientWidth + 'px';
    box.style.minHeight = s.clientHeight + 'px';
  } else {
    for (const k of ['padding', 'width', 'minWidth', 'minHeight']) box.style[k] = '';
  }
  const h = pageHeightCss();
  const frag = document.createDocumentFragment();
  const make = (i) => {
    const wrap = document.createElement('div');
    wrap.className = 'page loading';
    wrap.dataset.i = String(i);
    wrap.style.width = st.displayW + 'px';
    wrap.style.height = h + 'px';
    frag.append(wrap);
    st.pages[i] = { wrap, canvas: null, ctx: null, fresh: false };
    order.push(i);
  };
  if (st.mode === 'single') {
    if (st.nPages > 0) make(st.current);
  } else {
    for (let i = 0; i < st.nPages; i++) make(i);
  }
  box.append(frag);
  ex.tn_invalidate();
  applyGrid();
  applyTextBounds();
}

// Canvases that left their page wait here for the next page that needs one:
// scrolling through a long document then reuses a few canvases instead of
// making one per page, whose pixels the web view would hold until its next
// garbage collection.
const spare = [];
const SPARE_MAX = 8;
function releaseCanvas(c) {
  c.remove();
  if (spare.length < SPARE_MAX) {
    spare.push(c);
  } else {
    // a zero size hands the pixels back now
    c.width = 0;
    c.height = 0;
  }
}

// The engine renders every pixel itself and the canvas only receives them
// (putImageData, never a drawing call): a canvas in main memory takes each
// strip with one copy, where a GPU-backed one uploads it to a texture first.
// On WebKitGTK with software GL, scrolling through a long document takes
// about half the time with canvases in main memory. The option that asks for
// them is named after reading back; the page reads nothing.
const CONTEXT_OPTIONS = { willReadFrequently: true };
const context2d = (c) => c.getContext('2d', CONTEXT_OPTIONS);

function giveCanvas(i) {
  const p = st.pages[i];
  const [w, h] = canvasSize();
  let c = spare.pop();
  if (!c) {
    c = document.createElement('canvas');
    c.className = 'pcanvas';
  }
  // a new size clears the canvas; a reused one of the right size is cleared
  // here, so that no other page's pixels show before this one is painted
  if (c.width !== w || c.height !== h) [c.width, c.height] = [w, h];
  else context2d(c).clearRect(0, 0, w, h);
  p.wrap.prepend(c);
  p.canvas = c;
  p.ctx = context2d(c);
  p.fresh = true;
  p.next = 0;
  withCanvas.add(i);
}

function dropCanvas(i) {
  const p = st.pages[i];
  if (p && p.canvas) {
    releaseCanvas(p.canvas);
    p.canvas = null;
    p.ctx = null;
    p.fresh = false;
    p.wrap.classList.add('loading');
  }
  withCanvas.delete(i);
}

// The number of pages holding a canvas (the tests watch the bound).
export const canvasCount = () => withCanvas.size;

function paintStrip(p, i, s) {
  const ex = E.ex;
  const [addr, len] = unpack(ex.tn_render_strip(i, s));
  try {
    if (len < 8) return;
    const head = new DataView(ex.memory.buffer, addr, 8);
    const w = head.getUint32(0, true);
    const h = head.getUint32(4, true);
    if (!w || !h || len < 8 + w * h * 4) return;
    // the module's bytes are wrapped, not copied; putImageData copies once
    const px = new Uint8ClampedArray(ex.memory.buffer, addr + 8, w * h * 4);
    p.ctx.putImageData(new ImageData(px, w, h), 0, s * E.stripH);
  } finally {
    ex.tn_free(addr, len);
  }
}

// The number of page i's strips from its top down to the stage's lower
// edge (all of them when the page ends above it).
function stripsAboveStageEnd(p) {
  const stage = els.stage;
  const shownCss = stage.scrollTop + stage.clientHeight - p.wrap.offsetTop;
  const ratio = p.canvas.height / Math.max(1, p.wrap.offsetHeight);
  return Math.max(0, Math.ceil((shownCss * ratio) / E.stripH));
}

// Paints page i's dirty strips; a fresh canvas gets every strip (the
// engine's answer is still asked for, so that its signatures are current).
// `shownOnly`: a fresh canvas gets its strips only down to the stage's lower
// edge, and stays fresh (and loading) until a later call paints the rest;
// strips painted before that changed since are then painted again.
export function renderPage(i, shownOnly = false) {
  const p = st.pages[i];
  if (!p || !p.ctx) return;
  const dirty = E.mem.readOut(E.ex.tn_dirty_strips(i));
  const list = new DataView(dirty.buffer, dirty.byteOffset, dirty.byteLength);
  if (p.fresh) {
    const n = Math.ceil(p.canvas.height / E.stripH);
    for (let k = 0; k + 4 <= dirty.byteLength; k += 4) {
      const s = list.getUint32(k, true);
      if (s < p.next) paintStrip(p, i, s);
    }
    const end = shownOnly ? Math.min(n, stripsAboveStageEnd(p)) : n;
    for (let s = p.next; s < end; s++) paintStrip(p, i, s);
    p.next = Math.max(p.next, end);
    if (p.next < n) return;
    p.fresh = false;
    p.wrap.classList.remove('loading');
    return;
  }
  for (let k = 0; k + 4 <= dirty.byteLength; k += 4) paintStrip(p, i, list.getUint32(k, true));
}

// [first, last] positions in `order` of the pages that overlap the stage
// widened by `margin` pixels (one page height) above and below; [0, -1]
// when none.
function viewRange(margin = pageHeightCss()) {
  if (!order.length) return [0, -1];
  const stage = els.stage;
  const lo = stage.scrollTop - margin;
  const hi = stage.scrollTop + stage.clientHeight + margin;
  let a = 0;
  let b = order.length - 1;
  while (a < b) {
    const m = (a + b) >> 1;
    const w = st.pages[order[m]].wrap;
    if (w.offsetTop + w.offsetHeight > lo) b = m;
    else a = m + 1;
  }
  let last = a - 1;
  for (let k = a; k < order.length && st.pages[order[k]].wrap.offsetTop < hi; k++) last = k;
  return [a, last];
}

export function pageInView(i) {
  const p = st.pages[i];
  if (!p) return false;
  const s = els.stage.getBoundingClientRect();
  const r = p.wrap.getBoundingClientRect();
  const ph = r.height;
  return r.bottom > s.top - ph && r.top < s.bottom + ph;
}

// Only the pages around the view shimmer while loading: an endless
// animation on each of hundreds of pages nobody sees costs the first paint
// and every frame after it.
let near = [];
function markNear(keep) {
  for (const i of near) if (!keep.has(i) && st.pages[i]) st.pages[i].wrap.classList.remove('near');
  near = [...keep];
  for (const i of near) st.pages[i].wrap.classList.add('near');
}

// Pages in view painted now, the few around them when the browser is idle;
// canvases leave the pages that moved out of reach. "In view" reaches one
// page height beyond the stage, so that scrolling finds its next page
// painted; `shownOnly` paints only what the stage shows now, down to its
// lower edge, and queues the rest of that reach first (the first paint of
// a document, which nothing has scrolled yet).
export function renderAll(shownOnly = false) {
  queue = [];
  const [a, b] = viewRange();
  if (b < a) return;
  const ka = Math.max(0, a - KEEP_AROUND);
  const kb = Math.min(order.length - 1, b + KEEP_AROUND);
  const keep = new Set(order.slice(ka, kb + 1));
  for (const i of [...withCanvas]) if (!keep.has(i)) dropCanvas(i);
  for (const i of keep) if (!st.pages[i].canvas) giveCanvas(i);
  markNear(keep);
  const [sa, sb] = shownOnly ? viewRange(0) : [a, b];
  for (let k = sa; k <= sb; k++) {
    renderPage(order[k], shownOnly);
    if (st.pages[order[k]].fresh) queue.push(order[k]);
  }
  for (let k = a; k <= b; k++) if (k < sa || k > sb) queue.push(order[k]);
  for (let k = ka; k <= kb; k++) if (k < a || k > b) queue.push(order[k]);
  schedulePump();
}

function schedulePump() {
  if (!queue.length || pumpPending) return;
  pumpPending = true;
  if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(pump, { timeout: IDLE_TIMEOUT_MS });
  else setTimeout(() => pump(null), IDLE_TIMER_MS);
}

function pump(deadline) {
  pumpPending = false;
  if (!W.active) return;
  const now = performance.now();
  const waiting = queue.length;
  try {
    const starved = deadline && waiting && (deadline.didTimeout || (waitingSince !== null && now - waitingSince >= IDLE_TIMEOUT_MS));
    if (starved) renderPage(queue.shift());
    while (queue.length && (!deadline || deadline.timeRemaining() > IDLE_BUDGET_MS)) renderPage(queue.shift());
  } catch (e) {
    queue = [];
    waitingSince = null;
    console.error('sayfa boyanamadı:', e);
    return;
  }
  if (!queue.length || queue.length < waiting) waitingSince = null;
  else if (waitingSince === null) waitingSince = now;
  schedulePump();
}

// The page the user is looking at: the one showing the most height.
export function visiblePageW() {
  if (st.mode === 'single' || !order.length) return st.current;
  const s = els.stage.getBoundingClientRect();
  const [a, b] = viewRange();
  let best = st.current;
  let most = 0;
  for (let k = a; k <= b; k++) {
    const r = st.pages[order[k]].wrap.getBoundingClientRect();
    const shown = Math.min(r.bottom, s.bottom) - Math.max(r.top, s.top);
    if (shown > most) {
      most = shown;
      best = order[k];
    }
  }
  return best;
}

// Status bar fields that follow the view.
export function updateStatus() {
  if (els['st-page']) els['st-page'].textContent = 'Sayfa ' + (st.current + 1) + ' / ' + st.nPages;
  if (els['st-zoom']) els['st-zoom'].textContent = '%' + Math.round((st.displayW / a4At96()) * 100);
}

// Scrolling paints what came into view at most every 60 ms (the last
// scroll always gets its turn); a stage size change relays the view out
// once, in the next frame.
export function setupScrollAndResize(relayout) {
  let last = -Infinity;
  let timer = null;
  const work = () => {
    last = performance.now();
    if (!W.active) return;
    try {
      renderAll();
      const v = visiblePageW();
      if (v !== st.current) {
        st.current = v;
        updateStatus();
      }
    } catch (e) {
      console.error('kaydırma boyaması:', e);
    }
  };
  els.stage.addEventListener('scroll', () => {
    const wait = SCROLL_EVERY_MS - (performance.now() - last);
    if (wait <= 0) work();
    else if (!timer) timer = setTimeout(() => { timer = null; work(); }, wait);
  }, { passive: true });

  let size = [els.stage.clientWidth, els.stage.clientHeight];
  let pending = false;
  const schedule = () => {
    const now = [els.stage.clientWidth, els.stage.clientHeight];
    if (now[0] === size[0] && now[1] === size[1]) return;
    if (pending || W._zoomGesture) return;
    pending = true;
    nextFrame(() => {
      pending = false;
      size = [els.stage.clientWidth, els.stage.clientHeight];
      if (W.active) relayout();
    });
  };
  window.addEventListener('resize', schedule);
  if (typeof ResizeObserver === 'function') new ResizeObserver(schedule).observe(els.stage);
}

// Grid variables (inherited from the pages' box) and class on every page.
export function applyGrid() {
  const s = st.scale;
  const f2 = (v) => v.toFixed(2);
  const cell = 14.173 * s;
  const mm = cell / 5;
  const ex = E.ex;
  const vars = {
    '--grid-size': f2(cell) + 'px',
    '--grid-mm': mm.toFixed(3) + 'px',
    '--grid-mm-on': mm >= 6 ? 'var(--grid-line-mm)' : 'transparent',
    '--grid-ox': f2(ex.tn_margin_left_pt() * s) + 'px',
    '--grid-oy': f2(ex.tn_margin_top_pt() * s) + 'px',
    '--grid-ox2': f2(ex.tn_margin_right_pt() * s) + 'px',
    '--grid-oy2': f2(ex.tn_margin_bottom_pt() * s) + 'px',
    '--ha-k': Math.min(2.4, Math.max(0.5, st.displayW / 330)).toFixed(3),
  };
  // Set once on the pages' box, from which every page inherits them: the
  // same values on every page, without a style of its own for each of
  // hundreds of pages to recompute.
  for (const [k, v] of Object.entries(vars)) els.pages.style.setProperty(k, v);
  for (const i of order) st.pages[i].wrap.classList.toggle('gridded', !!view.gridOn);
}

// The dashed text-bounds frame while the body has `show-bounds`.
let boundsShown = false;
export function applyTextBounds() {
  const on = document.body.classList.contains('show-bounds');
  if (on === boundsShown) return;
  boundsShown = on;
  for (const i of order) {
    const w = st.pages[i].wrap;
    const frame = w.querySelector(':scope > .txt-bounds');
    if (on && !frame) {
      const d = document.createElement('div');
      d.className = 'txt-bounds';
      d.style.left = 'var(--grid-ox)';
      d.style.top = 'var(--grid-oy)';
      d.style.right = 'var(--grid-ox2)';
      d.style.bottom = 'var(--grid-oy2)';
      w.append(d);
    } else if (!on && frame) {
      frame.remove();
    }
  }
}

export const builtOrder = () => order;
