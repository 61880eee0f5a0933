// Faces into the engine: the core set before the first paint, one family on
// demand, the common families when idle; the family box; the background
// module image a document names.
import { E } from './context.js';
import { call, fetchBytes } from './native.js';
import { trc } from '../trace.js';

const ms = (v) => Math.round(v);

function addFace(rec, bytes) {
  E.mem.withArgs([String(rec.family), bytes], (np, nn, bp, bn) =>
    E.ex.tn_add_font(np, nn, rec.bold ? 1 : 0, rec.italic ? 1 : 0, bp, bn));
}

export function refreshLoaded() {
  const names = E.mem.json(E.ex.tn_font_families(), []);
  E.loaded = new Set((Array.isArray(names) ? names : []).map((n) => String(n).toLowerCase()));
}

// Fetches the faces side by side: {list, bytes, fetchMs}, a face that does
// not arrive null. Started before the module is ready, so that the download
// runs beside its compilation.
export async function fetchFaces(records) {
  const list = Array.isArray(records) ? records : [];
  const t0 = performance.now();
  const bytes = await Promise.all(list.map((r) => fetchBytes('font/' + Number(r.idx)).catch(() => null)));
  return { list, bytes, fetchMs: performance.now() - t0 };
}

// Adds fetched faces in record order (order decides which of two equal
// faces wins), leaving out those that did not arrive: {n, fetchMs, addMs},
// the number added and the download's and the adding's times.
function addFetched({ list, bytes, fetchMs }) {
  const t1 = performance.now();
  let n = 0;
  list.forEach((r, k) => {
    if (bytes[k]) {
      addFace(r, bytes[k]);
      n++;
    }
  });
  return { n, fetchMs, addMs: performance.now() - t1 };
}

export async function addFaces(records) {
  return addFetched(await fetchFaces(records));
}

// The core faces, from a download already under way.
export async function loadCoreFonts(download) {
  const t0 = performance.now();
  const { n, fetchMs, addMs } = addFetched(await download);
  trc('fontlar alındı: ' + ms(performance.now() - t0) + ' ms, ' + n + ' yüz (indirme ' + ms(fetchMs) +
      ' ms, ekleme ' + ms(addMs) + ' ms)');
  return n;
}

// Loads a family's faces one after another; true when the family is (now)
// in the font set.
export async function ensureFontLoaded(family) {
  const name = family == null ? '' : String(family);
  if (!name) return false;
  if (E.loaded.has(name.toLowerCase())) return true;
  let records;
  try {
    records = await call('wasm_fonts_for_family', { family: name });
  } catch (_) {
    return false;
  }
  if (!Array.isArray(records) || !records.length) return false;
  for (const r of records) {
    try {
      addFace(r, await fetchBytes('font/' + Number(r.idx)));
    } catch (_) {
      // this face stays out; the others still load
    }
  }
  E.ex.tn_load_more_fonts();
  refreshLoaded();
  return true;
}

// The document's families before its first paint, as one batch: their
// faces fetched side by side and added in family and record order, then one
// relayout for all of them (a relayout per family would lay a long
// document out once per family). A family among the common ones takes its
// records from their list (`common`, asked for at the start), which holds
// every face of each of them in catalogue order, as native's answer for the
// family would; only the others are asked for.
export async function ensureFamilies(families, common = []) {
  const wanted = [];
  for (const f of families) {
    const name = f == null ? '' : String(f);
    if (name && !E.loaded.has(name.toLowerCase()) && !wanted.some((w) => w.toLowerCase() === name.toLowerCase())) {
      wanted.push(name);
    }
  }
  if (!wanted.length) return;
  const known = Array.isArray(common) ? common : [];
  const lists = await Promise.all(wanted.map((family) => {
    const listed = known.filter((r) => r && r.family === family);
    if (listed.length) return listed;
    return Promise.resolve(call('wasm_fonts_for_family', { family })).then((r) => (Array.isArray(r) ? r : []), () => []);
  }));
  const records = lists.flat();
  if (!records.length) return;
  const t0 = performance.now();
  const { n } = await addFaces(records);
  E.ex.tn_load_more_fonts();
  refreshLoaded();
  trc('belge aileleri yüklendi: ' + wanted.length + ' aile, ' + n + ' yüz, ' + ms(performance.now() - t0) + ' ms');
}

// The common families in one batch with one relayout; afterEdit repaints.
// `asked`: their records when already asked for.
export async function warmFonts(afterEdit, asked = null) {
  const t0 = performance.now();
  let records;
  try {
    records = await (asked ? asked.catch(() => call('wasm_font_meta_warm')) : call('wasm_font_meta_warm'));
  } catch (_) {
    return;
  }
  const fresh = (Array.isArray(records) ? records : []).filter((r) => !E.loaded.has(String(r.family).toLowerCase()));
  if (!fresh.length) return;
  const { n } = await addFaces(fresh);
  E.ex.tn_load_more_fonts();
  refreshLoaded();
  trc('fontlar ısıtıldı: ' + n + ' yüz, ' + ms(performance.now() - t0) + ' ms');
  afterEdit();
}

// The family box: one plain option per catalogue family, the name as text.
export async function allFonts() {
  let names;
  try {
    names = await call('wasm_font_list');
  } catch (_) {
    names = [];
  }
  const list = Array.isArray(names) ? names : [];
  const box = document.getElementById('font-family');
  if (box && list.length) {
    box.replaceChildren(...list.map((n) => new Option(String(n), String(n))));
  }
  return list;
}

// The image of the built-in background the document names, so that it is
// drawn; any failure leaves the background undrawn and is traced.
export async function ensureBgModule() {
  const id = E.mem.text(E.ex.tn_document_bg_module());
  if (!id) return;
  try {
    const bytes = await fetchBytes('bgmodule/' + id);
    E.mem.withArgs([id, bytes], (ip, il, bp, bl) => E.ex.tn_add_bg_module(ip, il, bp, bl));
  } catch (e) {
    trc('bg modülü yüklenemedi: ' + (e && e.message ? e.message : e));
  }
}
