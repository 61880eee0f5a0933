// The welcome screen of a window started without a document, and the list of
// recent documents behind it. Every name and path from outside goes into the
// page as text, never as markup.
import { invoke } from './shell.js';
import { trc } from './trace.js';
import { view, hooks } from './state.js';
import { cssEsc, fmtSize } from './status.js';
import { openInThisWindow, openFile } from './open.js';

const RECENT_KEY = 'tavrin.recent';

function readRecent() {
  try {
    const list = JSON.parse(localStorage.getItem(RECENT_KEY) || '[]');
    return Array.isArray(list) ? list.filter((p) => typeof p === 'string') : [];
  } catch (_) {
    return [];
  }
}

function writeRecent(list) {
  try {
    localStorage.setItem(RECENT_KEY, JSON.stringify(list));
  } catch (_) {
    // the list is a convenience
  }
}

export function rememberRecent(p) {
  if (!p) return;
  writeRecent([p, ...readRecent().filter((q) => q !== p)].slice(0, 10));
}

export function dropRecent(p) {
  writeRecent(readRecent().filter((q) => q !== p));
}

export function setEmptyVisible(on) {
  const el = document.getElementById('empty');
  if (!el) return;
  const shown = el.style.display === 'flex';
  if (shown === !!on) return;
  el.style.display = on ? 'flex' : 'none';
  trc('karşılama kutusu: ' + (on ? 'GÖSTERİLDİ' : 'gizlendi'));
}

function div(cls, text) {
  const d = document.createElement('div');
  d.className = cls;
  if (text != null) d.textContent = text;
  return d;
}

const shortDate = (s) =>
  new Date(s * 1000).toLocaleDateString('tr-TR', { day: '2-digit', month: '2-digit', year: 'numeric' });

function recentCard(rec) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'wc-card' + (rec.exists ? '' : ' missing');
  b.dataset.path = rec.path;
  b.title = rec.exists ? rec.path : rec.path + '  (dosya bulunamadı)';
  const thumb = div('wc-thumb pending');
  thumb.dataset.for = rec.path;
  b.append(thumb, div('wc-name', rec.name),
    div('wc-meta', rec.exists ? shortDate(rec.modified) + ' · ' + fmtSize(rec.size) : 'bulunamadı'));
  b.addEventListener('click', () => {
    if (!rec.exists) {
      dropRecent(rec.path);
      b.remove();
      return;
    }
    openInThisWindow(rec.path).catch((e) => console.error('açılamadı:', e));
  });
  return b;
}

async function loadThumb(path) {
  try {
    const png = await invoke('recent_thumb', { path, width_px: 224 });
    if (!png) return;
    const box = document.querySelector('.wc-thumb[data-for="' + cssEsc(path) + '"]');
    if (!box) return;
    const img = document.createElement('img');
    img.alt = '';
    img.src = 'data:image/png;base64,' + png;
    box.classList.remove('pending');
    box.append(img);
  } catch (e) {
    console.error('önizleme:', e);
  }
}

async function showDraftLines(host) {
  try {
    const list = await invoke('recovery_orphans');
    if (!Array.isArray(list) || !list.length) return;
    for (const rec of list.slice(0, 5)) {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'wc-draft';
      b.title = 'Kaydedilmemiş çalışmayı kurtar';
      b.textContent = '⟲ Kaydedilmemiş taslak — ' + new Date(rec.saved_at * 1000).toLocaleString('tr-TR') +
        ' (' + Math.round(rec.size / 1024) + ' KB)';
      b.addEventListener('click', () => {
        try {
          sessionStorage.setItem('tn_draft', rec.key || '');
        } catch (_) {
          // the recovery question then finds no key
        }
        openInThisWindow('', true).catch((e) => console.error('açılamadı:', e));
      });
      host.prepend(b);
    }
  } catch (e) {
    console.error('taslak listesi:', e);
  }
}

// Builds the card complete, then shows it once; thumbnails fill their fixed
// boxes afterwards.
export async function showWelcome() {
  view.welcomeShown = true;
  view.rulerBootPhase = false;
  hooks.redrawRulers();
  const bind = (id, fn) => {
    const el = document.getElementById(id);
    if (el) el.onclick = fn;
  };
  bind('wc-new', () => openInThisWindow('').catch((e) => console.error('açılamadı:', e)));
  bind('wc-open', () => openFile());
  const host = document.getElementById('wc-recent');
  const existing = [];
  if (host) {
    host.replaceChildren();
    const paths = readRecent().slice(0, 4);
    let records = null;
    if (paths.length) {
      try {
        records = await invoke('recent_info', { paths });
      } catch (_) {
        records = null;
      }
    }
    if (Array.isArray(records) && records.length) {
      const grid = div('wc-grid');
      for (const rec of records) {
        grid.append(recentCard(rec));
        if (rec.exists) existing.push(rec.path);
      }
      host.append(div('wc-recent-head', 'Son belgeler'), grid);
    }
    await showDraftLines(host);
  }
  setEmptyVisible(true);
  for (const p of existing) loadThumb(p);
}
