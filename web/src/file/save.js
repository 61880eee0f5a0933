// Saving the engine's document: where the bytes go (the open file, a new
// name, a file renamed outside the editor, save-as for a Word file), the
// question before a signed file loses its signature, the native write, and
// a message naming the cause and the remedy when the write fails.
import { invoke } from '../shell.js';
import { W, els } from '../state.js';
import { setStatus } from '../status.js';
import { trc } from '../trace.js';
import { askConfirm, infoBox, errorBox, keyedPayload } from '../dialogs/boxes.js';
import { rememberRecent } from '../welcome.js';

const SAVED_MS = 4000;
const RENAMED_MS = 6000;
const KEPT = 'Belgeniz kaybolmadı — açık ve kaydedilmemiş durumda.';
const WORD = /\.docx?$/i;

// The open document: its path (empty for a new one; a Word import keeps its
// .docx path until saved under a new name), its file identity, and the key
// of its recovery copy.
export const doc = { path: '', fileId: null, recoveryKey: '' };

const errText = (e) => (e && e.message ? e.message : String(e));

export function baseName(p) {
  const s = String(p == null ? '' : p);
  return s.slice(s.lastIndexOf('/') + 1);
}

// The engine as the save flow uses it, over the module's exports.
export function engineOf(ex) {
  return {
    save() {
      const packed = BigInt.asUintN(64, BigInt(ex.tn_save()));
      const ptr = Number(packed >> 32n);
      const len = Number(packed & 0xffffffffn);
      const bytes = new Uint8Array(ex.memory.buffer, ptr, len).slice();
      if (len) ex.tn_free(ptr, len);
      return bytes;
    },
    markSaved() {
      ex.tn_mark_saved();
    },
    isDirty() {
      return !!ex.tn_is_dirty();
    },
  };
}

// The engine document, when one is open: the host's port, or one over its
// exports.
export function engine() {
  if (W.saveEngine) return W.saveEngine;
  if (W.active && W.ex) return engineOf(W.ex);
  return null;
}

// The document the engine opened: its path, then its identity (asked
// without waiting).
export function documentOpened(path) {
  doc.path = path == null ? '' : String(path);
  doc.recoveryKey = doc.path;
  doc.fileId = null;
  if (doc.path) {
    Promise.resolve(invoke('file_identity', { path: doc.path })).then((id) => { doc.fileId = id; }, () => {});
  }
}

function showName(path) {
  if (typeof W.setName === 'function') {
    try {
      W.setName(path, false);
      return;
    } catch (_) {
      // the status bar's name below
    }
  }
  if (els['st-name']) els['st-name'].textContent = baseName(path);
}

const mb = (n) => ((Number(n) || 0) * 0.75 / 1048576).toFixed(1);

// The title and text for the probe's answer about a failed write.
export function failureMessage(answer, name) {
  const q = '“' + name + '”';
  switch (answer) {
    case 'readonly':
      return ['Dosya salt okunur', q + ' salt okunur olarak işaretlenmiş, bu yüzden üzerine yazılamaz. ' +
        'Değişikliklerinizi korumak için “Farklı Kaydet” ile bir kopyasını oluşturun; ya da dosya yöneticisinde ' +
        'dosyanın Özellikler → İzinler bölümünden yazma iznini verip yeniden deneyin.'];
    case 'locked':
      return ['Dosya başka bir programda açık', q + ' şu anda başka bir program tarafından kullanılıyor (örneğin ' +
        'başka bir belge düzenleyici ya da bir yedekleme aracı). O programda dosyayı kapatıp yeniden deneyin, ya da ' +
        '“Farklı Kaydet” ile başka bir ada yazın.'];
    case 'no_permission':
      return ['Bu klasöre yazma izniniz yok', 'Bu dosyanın ya da klasörün izinleri yazmanıza izin vermiyor. ' +
        'Belgeyi “Farklı Kaydet” ile Belgeler gibi kendi klasörlerinizden birine kaydedin.'];
    case 'missing':
      return ['Dosya bulunamadı', q + ' bulunamadı — silinmiş, taşınmış ya da adı değiştirilmiş olabilir. ' +
        '“Farklı Kaydet” ile yeni bir konum seçin.'];
    case 'nodir':
      return ['Klasör bulunamadı', 'Dosyanın bulunduğu klasöre ulaşılamıyor. Ağ sürücüsü ya da bulut klasörü ' +
        '(OneDrive, Google Drive) bağlantısı kopmuş olabilir. Bağlantıyı kontrol edin ya da “Farklı Kaydet” ile ' +
        'yerel bir klasöre yazın.'];
    default:
      return ['Belge kaydedilemedi', 'Dosya yazılamadı. Diskte yer olduğundan ve dosyanın başka bir programda açık ' +
        'olmadığından emin olup tekrar deneyin, ya da “Farklı Kaydet” ile başka bir konuma yazın.'];
  }
}

async function failed(answer, p, detail) {
  const [title, text] = failureMessage(answer, baseName(p));
  await errorBox(title, text + '\n\n' + KEPT, detail);
  return false;
}

// Writes the document to `p`; false when the write failed.
export async function writeTo(p) {
  if (/\.pdf$/i.test(p)) {
    if (typeof W.exportPdfTo === 'function') {
      await W.exportPdfTo(p);
      return undefined;
    }
    return failed('', p, 'PDF olarak dışa aktarma bu sürümde yok');
  }
  const eng = engine();
  const t0 = performance.now();
  let bytes = null;
  try {
    bytes = eng ? eng.save() : null;
  } catch (e) {
    trc('tn_save HATA: ' + errText(e));
    bytes = null;
  }
  if (!bytes || !bytes.length) {
    setStatus('WASM: kaydedilecek içerik yok');
    return false;
  }
  const t1 = performance.now();
  let report;
  try {
    report = await invoke('save_udf_bytes', keyedPayload(p, bytes));
  } catch (e) {
    let answer = '';
    try {
      answer = String((await invoke('file_write_probe', { path: p })) || '');
    } catch (_) {
      answer = '';
    }
    return failed(answer, p, errText(e));
  }
  const t2 = performance.now();
  trc('kaydedildi: ' + bytes.length + ' bayt · ' + Math.round(t2 - t0) + ' ms (tn_save ' + Math.round(t1 - t0) +
      ' ms, yazma ' + Math.round(t2 - t1) + ' ms)');
  const oldKey = doc.recoveryKey;
  doc.path = p;
  eng.markSaved();
  showName(p);
  Promise.resolve(invoke('file_identity', { path: p })).then((id) => { doc.fileId = id; }, () => {});
  rememberRecent(p);
  if (oldKey) Promise.resolve(invoke('recovery_clear', { key: oldKey })).catch(() => {});
  doc.recoveryKey = p;
  Promise.resolve(invoke('recovery_clear', { key: p })).catch(() => {});
  let msg = '✓ Kaydedildi';
  if (report && report.converted > 0) {
    msg += ' · ' + report.converted + ' görsel sıkıştırıldı (' + mb(report.before) + ' → ' + mb(report.after) + ' MB)';
  }
  setStatus(msg, SAVED_MS);
  return undefined;
}

// Save as: the native save dialog, proposing the file's name as .udf.
export async function doSaveAs() {
  const name = doc.path ? baseName(doc.path).replace(WORD, '.udf') : 'Adsız.udf';
  let p = null;
  try {
    p = await invoke('pick_save_path', { default_name: name });
  } catch (e) {
    trc('pick_save_path: ' + errText(e));
    p = null;
  }
  if (!p) return;
  await writeTo(String(p));
}

export async function doSave() {
  const signed = !!(W._sig && W._sig.signed);
  trc('kaydet: ' + (doc.path || '(yeni belge)') + ' · imzalı=' + signed);
  if (signed) {
    const go = await askConfirm('Belge e-imzalı',
      'Kaydetmek e-imzayı kaldırır (dosya yeniden yazılır). Devam edilsin mi?', 'Kaydet ve imzayı kaldır');
    if (!go) {
      setStatus('Kaydetme iptal edildi — e-imza korundu');
      return;
    }
  }
  const path = doc.path;
  if (WORD.test(path)) {
    setStatus('Word belgesi UDF olarak kaydedilecek — dosya adını seçin (özgün .docx dosyanız korunur).');
    return doSaveAs();
  }
  if (path) {
    let exists = true;
    try {
      exists = !!(await invoke('file_exists', { path }));
    } catch (_) {
      exists = true;
    }
    if (exists) {
      await writeTo(path);
      return;
    }
    let found = null;
    if (doc.fileId) {
      try {
        found = await invoke('locate_renamed', { path, id: doc.fileId });
      } catch (_) {
        found = null;
      }
    }
    if (found && found !== path) {
      if ((await writeTo(found)) === false) return;
      setStatus('✓ Kaydedildi — dosyanın adı değiştirilmiş: “' + baseName(path) + '” → “' + baseName(found) + '”',
        RENAMED_MS);
      Promise.resolve(invoke('set_current_file', { path: found })).catch(() => {});
      return;
    }
    await infoBox('Dosya bulunamadı', '“' + baseName(path) + '” bulunamadı — başka bir klasöre taşınmış ya da ' +
      'silinmiş olabilir.\n\nBelgeniz kaybolmadı. Nereye kaydedileceğini seçin.');
  }
  return doSaveAs();
}

// W.doSave and W.docPath for the close guard and the signing dialog; the
// save buttons and Ctrl+S / Ctrl+Shift+S (W.save, W.saveAs) while an engine
// document is open.
export function installSaveFlow() {
  W.doSave = doSave;
  W.doSaveAs = doSaveAs;
  W.docPath = () => doc.path || '';
  W.documentOpened = documentOpened;
  // One save at a time, and none from behind an open box.
  let busy = false;
  const run = async (fn) => {
    if (busy || !engine() || document.querySelector('.box-ov, .close-ov')) return;
    busy = true;
    try {
      await fn();
    } finally {
      busy = false;
    }
  };
  const on = (id, fn) => {
    const el = document.getElementById(id);
    if (el) el.addEventListener('click', () => run(fn));
  };
  // The names the engine host's keyboard handling calls for Ctrl+S and
  // Ctrl+Shift+S.
  W.save = () => run(doSave);
  W.saveAs = () => run(doSaveAs);
  on('save', doSave);
  on('qa-save', doSave);
  on('saveas', doSaveAs);
  window.addEventListener('keydown', (e) => {
    if (e.defaultPrevented || !(e.ctrlKey || e.metaKey) || e.altKey || (e.key !== 's' && e.key !== 'S')) return;
    if (!engine()) return;
    e.preventDefault();
    run(e.shiftKey ? doSaveAs : doSave);
  });
}
