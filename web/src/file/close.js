// The close guard: a window whose engine document has unsaved changes asks
// to save, discard or cancel before it closes, and a save that does not
// complete keeps the window open.
import { appWin } from '../shell.js';
import { W } from '../state.js';
import { engine } from './save.js';

const ANSWERS = ['cancel', 'discard', 'save'];
const LABELS = ['Vazgeç', 'Kaydetme', 'Kaydet'];
let open = false;

// "save", "discard" or "cancel". A second question while one is open is
// answered "cancel" at once.
export function askSaveOnClose() {
  if (open) return Promise.resolve('cancel');
  open = true;
  return new Promise((resolve) => {
    const ov = document.createElement('div');
    ov.className = 'close-ov';
    const box = document.createElement('div');
    box.className = 'close-box';
    const h = document.createElement('h2');
    h.textContent = 'Kaydedilmemiş değişiklikler';
    const p = document.createElement('p');
    p.append('Bu belgede kaydedilmemiş değişiklikler var.', document.createElement('br'),
      'Kapatmadan önce kaydetmek ister misiniz?');
    const row = document.createElement('div');
    row.className = 'close-row';
    const buttons = LABELS.map((label, i) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = label;
      b.dataset.a = ANSWERS[i];
      if (ANSWERS[i] === 'save') b.className = 'close-save';
      b.addEventListener('click', () => finish(ANSWERS[i]));
      return b;
    });
    row.append(...buttons);
    box.append(h, p, row);
    ov.append(box);

    let current = 2;
    const mark = (i) => {
      current = (i + buttons.length) % buttons.length;
      buttons[current].focus();
    };
    // Window level, capture phase: the keys arrive wherever the focus is and
    // never reach the document.
    const onKey = (e) => {
      const k = e.key;
      if (k === 'ArrowLeft' || k === 'ArrowUp' || (k === 'Tab' && e.shiftKey)) mark(current - 1);
      else if (k === 'ArrowRight' || k === 'ArrowDown' || k === 'Tab') mark(current + 1);
      else if (k === 'Home') mark(0);
      else if (k === 'End') mark(buttons.length - 1);
      else if (k === 'Enter' || k === ' ') finish(ANSWERS[current]);
      else if (k === 'Escape') finish('cancel');
      else return;
      e.preventDefault();
      e.stopPropagation();
    };
    function finish(answer) {
      window.removeEventListener('keydown', onKey, true);
      ov.remove();
      open = false;
      resolve(answer);
    }
    ov.addEventListener('mousedown', (e) => {
      if (e.target === ov) finish('cancel');
    });
    window.addEventListener('keydown', onKey, true);
    document.body.append(ov);
    mark(2);
  });
}

function dirty() {
  try {
    const eng = engine();
    return !!(eng && eng.isDirty());
  } catch (_) {
    return false;
  }
}

// True when the window may close (or the document be replaced).
export async function confirmClose() {
  if (!dirty()) return true;
  const answer = await askSaveOnClose();
  if (answer === 'cancel') return false;
  if (answer === 'save') {
    try {
      if (typeof W.doSave === 'function') await W.doSave();
    } catch (_) {
      // still dirty below
    }
    return !dirty();
  }
  if (typeof W.recoveryClear === 'function') {
    try {
      await W.recoveryClear();
    } catch (_) {
      // the copy is asked about next time
    }
  }
  return true;
}

// Every close request of the window waits for confirmClose.
export function installCloseGuard() {
  W.confirmClose = confirmClose;
  if (!appWin || typeof appWin.onCloseRequested !== 'function') return;
  Promise.resolve()
    .then(() => appWin.onCloseRequested(async (event) => {
      if (!(await confirmClose())) event.preventDefault();
    }))
    .catch((e) => console.error('kapatma koruması kurulamadı:', e));
}
