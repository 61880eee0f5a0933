// Constants and view state shared by every part of the page.

export const PT_PER_CM = 28.346457;
export const CM_PER_PT = 1 / PT_PER_CM;
export const ZOOM_LEVELS = [0.5, 0.67, 0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0];
export const MAX_SCALE = 6.0;

// The engine host, the signature tools and the self-test language hang their
// entry points here (startWasmEditor, warmFonts, checkSig, script, rulerDoc,
// active …); each may be absent.
export const W = {};
// The host object is page-global: the self-test language and the tests
// reach the engine through it.
if (typeof window !== 'undefined') window.W = W;

export const view = {
  docs: [], // documents of the native path
  active: -1,
  rulerOn: true,
  gridOn: false,
  // While the document of the start is awaited, the ruler bands keep their
  // space so that the stage does not move when it arrives.
  rulerBootPhase: true,
  welcomeShown: false,
};

// Redrawing the rulers belongs to the engine host; until it registers its
// drawing this does nothing.
export const hooks = { redrawRulers() {} };

const ids = ['stage', 'pages', 'empty', 'tabs', 'st-name', 'pageinfo', 'prev', 'next', 'st-page', 'st-size',
  'st-zoom', 'st-margins', 'ruler-row', 'ruler-canvas', 'vruler', 'vruler-canvas', 'xcross', 'ycross'];

// Handles of the page's fixed elements, looked up once.
export const els = {};
export function lookUpElements(doc = document) {
  for (const id of ids) els[id] = doc.getElementById(id);
}
