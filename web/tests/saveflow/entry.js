// The page of the save-flow tests: the page's markup and styles (from the
// built index.html) with the boxes, the save flow and the close guard as
// the page installs them, and the real engine module started by hand in
// place of the engine host.
import { W, lookUpElements } from '../../src/state.js';
import * as boxes from '../../src/dialogs/boxes.js';
import * as save from '../../src/file/save.js';
import * as close from '../../src/file/close.js';

lookUpElements();
boxes.replaceAlert();
save.installSaveFlow();
close.installCloseGuard();

async function bytesOf(url) {
  const res = await fetch(url);
  if (!res.ok) throw new Error(url + ': ' + res.status);
  return new Uint8Array(await res.arrayBuffer());
}

// The engine module with the test's faces, holding `docUrl`'s document
// (none: a new document) opened from `path`.
async function startEngine(faces, docUrl, path) {
  let memory = null;
  const { instance } = await WebAssembly.instantiate(await bytesOf('/wasm'), {
    env: { host_log(p, l) { console.log(new TextDecoder().decode(new Uint8Array(memory.buffer, p, l))); } },
  });
  const ex = instance.exports;
  memory = ex.memory;
  ex.tn_init();
  const put = (bytes) => {
    const p = ex.tn_alloc(bytes.length);
    new Uint8Array(ex.memory.buffer).set(bytes, p);
    return p;
  };
  for (const [i, face] of faces.entries()) {
    const family = new TextEncoder().encode(face.family);
    const data = await bytesOf('/testfont/' + i);
    ex.tn_add_font(put(family), family.length, face.bold, face.italic, put(data), data.length);
  }
  if (!ex.tn_build_fonts()) throw new Error('fonts');
  if (docUrl) {
    const doc = await bytesOf(docUrl);
    if (ex.tn_open(put(doc), doc.length) < 0) throw new Error('open');
  } else if (ex.tn_new() < 0) {
    throw new Error('new');
  }
  W.ex = ex;
  W.active = true;
  save.documentOpened(path || '');
}

function type(text) {
  const t = new TextEncoder().encode(text);
  const p = W.ex.tn_alloc(t.length);
  new Uint8Array(W.ex.memory.buffer).set(t, p);
  W.ex.tn_insert(p, t.length);
}

window.__t = { W, boxes, save, close, startEngine, type, dirty: () => !!W.ex.tn_is_dirty() };
