// The engine host's shared state: the wrapped exports, the memory helpers,
// the document's local state and the view state `st`. Every module of the
// host reads and writes this one object.
export const E = {
  ex: null, // the wrapped exports (null until the module is instantiated)
  mem: null, // makeMemory over them
  hold: { ex: null, panic: '' }, // the exports for host_log and the last panic text
  path: '', // the document's file path, empty for a new document
  fileId: '',
  loaded: new Set(), // lower-case names of the families in the font set
  stripH: 64,
  pageWpt: 595.3,
  pageHpt: 841.9,
};

// View state of the pages.
export const st = {
  displayW: 0,
  scale: 0, // CSS pixels per point
  px: 0, // render resolution, pixels per point
  nPages: 0,
  pages: [], // per page: {wrap, ctx (null while the page holds no canvas)}
  mode: 'actual',
  zoom: 1.0,
  current: 0,
};

// Calls an export when the module has it; `fallback` otherwise (exports of
// features still to come are looked up by name).
export function has(name) {
  return !!(E.ex && typeof E.ex[name] === 'function');
}
