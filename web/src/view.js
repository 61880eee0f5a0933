import { CM_PER_PT, MAX_SCALE, W, view, els } from './state.js';

// The active native document record, or null.
export function cur() {
  return view.active >= 0 && view.active < view.docs.length ? view.docs[view.active] : null;
}

// What the rulers show: the engine's ruler view when it offers one, else the
// native document.
export function rdoc() {
  if (W.active && typeof W.rulerDoc === 'function') {
    const d = W.rulerDoc();
    if (d) return d;
  }
  return cur();
}

// Page width at 96 dpi in CSS pixels.
export function a4At96(d) {
  return d ? (d.page_w_pt * 96) / 72 : 794;
}

export function cm(pt) {
  return pt * CM_PER_PT;
}

// Centimetres with one decimal and a decimal comma: 70.866 pt → "2,5".
export function fmtCm(pt) {
  return cm(pt).toFixed(1).replace('.', ',');
}

function stageSize() {
  const s = els.stage;
  return { w: s ? s.clientWidth : 0, h: s ? s.clientHeight : 0 };
}

// Width in CSS pixels at which a page of d is displayed.
export function dispWidth(d) {
  if (!d) return 800;
  if (d.__wasm) return d.displayW;
  const { w, h } = stageSize();
  const ratio = d.page_w_pt / d.page_h_pt;
  switch (d.fitMode) {
    case 'width':
      return Math.max(140, w - 8);
    case 'page':
      return Math.max(140, Math.floor(Math.min(w - 8, (h - 20) * ratio)));
    case 'multi':
      return Math.max(120, Math.floor(Math.min(w - 8, h * 0.47 * ratio)));
    default:
      return Math.max(140, Math.round(a4At96(d) * d.zoom));
  }
}

// Render scale in pixels per point, rounded up to the next half so that
// every zoom renders sharp at the screen's physical resolution.
export function neededScale(d) {
  const dpr = (typeof window !== 'undefined' && window.devicePixelRatio) || 1;
  const raw = (dispWidth(d) * dpr) / (d ? d.page_w_pt : 595.3);
  return Math.min(MAX_SCALE, Math.ceil(raw * 2) / 2);
}
