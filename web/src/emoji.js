// Emoji never enter a document: the court system's own viewer cannot draw
// them. Plain symbols (⚖, ☎, ©, ™ and the like) stay.
import { setStatus } from './status.js';

const KEYCAP = /([0-9#*])\uFE0F?\u20E3/gu;
const PART = '\\p{Extended_Pictographic}[\\uFE0E\\uFE0F]?[\\u{1F3FB}-\\u{1F3FF}]?';
const SEQUENCE = new RegExp(
  `[\\u{1F1E6}-\\u{1F1FF}]{1,2}|${PART}(?:\\u200D${PART})*[\\u{E0020}-\\u{E007F}]*`, 'gu');
const EMOJI_MARK = /[\u200D\uFE0F\u{1F3FB}-\u{1F3FF}\u{1F1E6}-\u{1F1FF}]/u;
const LEFTOVER = /[\uFE0E\uFE0F\u20E3\u{1F3FB}-\u{1F3FF}\u{E0020}-\u{E007F}]/gu;

// {text, n}: the text without emoji and how many sequences went.
export function stripEmoji(s) {
  if (!s) return { text: s == null ? '' : String(s), n: 0 };
  let n = 0;
  let text = String(s).replace(KEYCAP, (_, c) => {
    n++;
    return c;
  });
  text = text.replace(SEQUENCE, (seq) => {
    const first = seq.codePointAt(0);
    if (first <= 0xffff && !EMOJI_MARK.test(seq)) return seq;
    n++;
    return first < 0x2190 ? String.fromCodePoint(first) : '';
  });
  return { text: text.replace(LEFTOVER, ''), n };
}

export function emojiNotice(n) {
  setStatus(n + ' emoji eklenmedi — UYAP belgelerde emoji gösteremez', 6000);
}
