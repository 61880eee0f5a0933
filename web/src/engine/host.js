// startWasmEditor: the engine module booted, fed the core faces, the
// start-up document opened (or a blank one), its families and background
// loaded, then painting, overlays, mouse and keyboard set up and the first
// page painted.
import { E, st } from './context.js';
import { dec, makeMemory } from './memory.js';
import { loadModule, wrapExports } from './module.js';
import { call } from './native.js';
import { fetchFaces, loadCoreFonts, refreshLoaded, ensureFontLoaded, ensureFamilies, warmFonts, allFonts, ensureBgModule } from './fonts.js';
import { refreshPageDims, dims, build, renderAll, updateStatus, setupScrollAndResize, applyGrid,
  applyTextBounds } from './paint.js';
import { afterEdit, overlays, setName, updateToolbarW } from './cycle.js';
import { setupInput } from './input.js';
import { cmd } from './commands.js';
import { W, els, hooks } from '../state.js';
import { setStatus } from '../status.js';
import { trc } from '../trace.js';
import { nextFrame } from '../chrome.js';
import { SCRIPT_T } from '../stamp.js';
import { rememberRecent, setEmptyVisible } from '../welcome.js';

const ms = (v) => Math.round(v);
const errText = (e) => (e && e.message ? e.message : String(e));
const baseName = (p) => String(p).split(/[\\/]/).pop();

function stopped(e) {
  W.active = false;
  const text = 'WASM HATA: ' + (E.hold.panic || errText(e));
  setStatus(text);
  trc(text);
}

// {path, bytes} of the start-up document, or {path, error} when its file
// could not be read; no path: a new document.
async function startupDocument() {
  let path = '';
  try {
    path = (await call('startup_file')) || '';
  } catch (_) {
    path = '';
  }
  if (!path) return { path: '' };
  try {
    const body = await call('read_file_bytes', { path });
    return { path, bytes: new Uint8Array(body) };
  } catch (e) {
    return { path, error: e };
  }
}

// Opens the document, or a blank one when it does not open: the status and
// the trace then name the file and the cause.
function openDocument(doc) {
  const ex = E.ex;
  if (doc.path && doc.bytes) {
    const t = performance.now();
    const r = E.mem.withArgs([doc.bytes], (p, n) => ex.tn_open(p, n));
    // The module lays the document out once its own families are in
    // (below), not here with stand-in faces.
    trc('belge ayrıştırıldı: ' + ms(performance.now() - t) + ' ms, ' +
        (doc.bytes.length / 1024).toFixed(0) + ' KB');
    if (r === 0) {
      E.path = doc.path;
      rememberRecent(doc.path);
      return;
    }
    doc.error = 'UDF belgesi olarak okunamadı';
  }
  if (doc.path) {
    const text = 'Belge açılamadı: ' + baseName(doc.path) + ' (' + errText(doc.error) + ')';
    setStatus(text, 8000);
    trc(text + ' — ' + doc.path);
  }
  E.path = '';
  if (ex.tn_new() !== 0) throw new Error('boş belge açılamadı');
}

// The view anew: sizes, canvases, paint, overlays (a resize, a mode change).
function relayout() {
  dims();
  build();
  renderAll();
  overlays();
  updateStatus();
  hooks.redrawRulers();
}

// The boot's downloads, which need nothing of each other: the module
// (compiled while it streams in), the core faces and the start-up document.
// Started as soon as the page knows it will run the engine, so that they
// run beside the rest of the page's start; startWasmEditor takes them over.
let prepared = null;

function download() {
  const t0 = performance.now();
  // a command that throws rather than rejects counts as failed
  const ask = (name) => new Promise((resolve) => resolve(call(name)));
  const stamp = ask('wasm_stamp').then((s) => (typeof s === 'string' ? s : ''), () => '');
  const faces = ask('wasm_font_meta').catch(() => []).then(fetchFaces);
  const docP = startupDocument();
  // the common families' records: the document's families are mostly
  // among them, and need no question of their own then
  const common = ask('wasm_font_meta_warm');
  common.catch(() => {});
  const hold = E.hold;
  const imports = {
    env: {
      host_log(ptr, len) {
        try {
          hold.panic = dec.decode(new Uint8Array(hold.ex.memory.buffer, ptr >>> 0, len >>> 0));
          console.error('[WASM PANIC]', hold.panic);
        } catch (_) {
          // a report that cannot be read is dropped
        }
      },
    },
  };
  const module = loadModule(stamp, imports);
  // a failure is taken up by startWasmEditor, not reported before it looks
  module.catch(() => {});
  return { t0, docP, faces, common, module };
}

export function prepareWasmEditor() {
  if (!prepared) prepared = download();
}

export async function startWasmEditor() {
  const boot = prepared || download();
  prepared = null;
  const t0 = boot.t0;
  W.active = false;
  try {
    const { docP } = boot;
    const hold = E.hold;
    const { instance } = await boot.module;
    const tModule = performance.now();
    hold.ex = instance.exports;
    E.ex = wrapExports(instance.exports, stopped);
    W.ex = E.ex;
    E.mem = makeMemory(E.ex);
    const ex = E.ex;
    ex.tn_init();
    E.stripH = ex.tn_strip_h_px() || 64;

    await loadCoreFonts(boot.faces);
    const tFonts = performance.now();
    if (!ex.tn_build_fonts()) {
      setStatus('WASM: font yüklenemedi');
      trc('WASM: font yüklenemedi');
      return;
    }
    trc('fontlar kuruldu: ' + ms(performance.now() - tFonts) + ' ms');
    refreshLoaded();
    W.warmFonts = () => (W.active ? warmFonts(afterEdit, boot.common) : undefined);
    W.ensureFontLoaded = ensureFontLoaded;
    W.allFonts = allFonts;
    W.ensureBgModule = ensureBgModule;
    const familyBox = allFonts();

    const doc = await docP;
    const tOpen0 = performance.now();
    openDocument(doc);
    const tOpen = performance.now();
    // The save flow writes back to the file that opened, never to one that
    // did not (that one got a blank document).
    if (typeof W.documentOpened === 'function') W.documentOpened(E.path);
    // A save under a new name renames the document here too.
    W.setName = (path, dirty) => {
      E.path = path == null ? '' : String(path);
      setName(E.path, !!dirty);
    };
    if (E.path) {
      Promise.resolve(call('file_identity', { path: E.path }))
        .then((id) => { E.fileId = id == null ? '' : String(id); }, () => {});
    }
    const families = E.mem.json(ex.tn_document_families(), []);
    // The families' faces and the background image download together.
    const common = await boot.common.catch(() => []);
    await Promise.all([ensureFamilies(Array.isArray(families) ? families : [], common), ensureBgModule()]);
    const tFamilies = performance.now();
    // the first call that needs the layout makes it, with every face in
    ex.tn_n_pages();
    const tLaidOut = performance.now();
    trc('belge dizildi: ' + ms(tLaidOut - tFamilies) + ' ms');

    refreshPageDims();
    setupScrollAndResize(relayout);
    setupInput();
    W.cmd = cmd;
    W._editSeq = 0;
    W.refreshOverlays = overlays;
    W.applyGrid = applyGrid;
    W.applyTextBounds = applyTextBounds;

    dims();
    build();
    const tBuilt = performance.now();
    renderAll(true);
    const tPainted = performance.now();
    overlays();
    updateStatus();
    const tPaint = performance.now();
    setEmptyVisible(false);
    els.pages.focus({ preventScroll: true });
    nextFrame(() => hooks.redrawRulers());
    setName(E.path, !!ex.tn_is_dirty());
    W.active = true;
    W._boot = { module: tModule - t0, fonts: tFonts - tModule, firstPaint: tPaint - SCRIPT_T, start: t0 - SCRIPT_T,
      docWait: tOpen0 - tFonts, open: tOpen - tOpen0, families: tFamilies - tOpen, layout: tLaidOut - tFamilies, build: tBuilt - tLaidOut, paint: tPainted - tBuilt, overlays: tPaint - tPainted };
    trc('belge hazır: ' + ms(performance.now() - t0) + ' ms, ' + st.nPages + ' sayfa, ' + (E.path || '(yeni)') +
        ' · ilk sayfa ' + ms(tPaint - SCRIPT_T) + ' ms (betik başından)');
    // The ribbon shows the caret's state; the family box may have been
    // filled after that, which selects its first family.
    await familyBox;
    if (W.active && !E.ex.isDead()) updateToolbarW();
  } catch (e) {
    console.error('startWasmEditor:', e);
    W.active = false;
    if (!(E.ex && E.ex.isDead())) {
      setStatus('WASM HATA: ' + (E.hold.panic || errText(e)));
      trc('WASM HATA: ' + (E.hold.panic || errText(e)));
    }
  }
}

W.startWasmEditor = startWasmEditor;
W.prepareWasmEditor = prepareWasmEditor;
