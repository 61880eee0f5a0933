// The single gate for typed and inserted text, and the tab that writes the
// document's tab grid.
import { E } from './context.js';
import { stripEmoji, emojiNotice } from '../emoji.js';

// Inserts s without its emoji (their count is reported); true when any
// text was inserted.
export function ins(s) {
  const { text, n } = stripEmoji(s);
  if (n > 0) emojiNotice(n);
  if (!text) return false;
  E.mem.withArgs([text], (p, len) => E.ex.tn_insert(p, len));
  return true;
}

// Word tab mode: 36-point steps; the court system's: 72.
export function tabWordMode() {
  try {
    return localStorage.getItem('tavrin.tabMode') === 'word';
  } catch (_) {
    return false;
  }
}

// A tab with the document's tab grid, as one undo step.
export function tabIns() {
  const ex = E.ex;
  const word = tabWordMode();
  ex.tn_undo_group(1);
  try {
    if (word) ex.tn_word_tab_grid();
    ex.tn_extend_tab_grid(word ? 36 : 72);
    ins('\t');
  } finally {
    if (!ex.isDead()) ex.tn_undo_group(0);
  }
}
