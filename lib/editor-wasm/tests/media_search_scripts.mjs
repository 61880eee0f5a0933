// Export scripts of pictures, barcodes, QR codes and find and replace: one
// script per family walking each export's edge cases, and seeded random
// mixes. After each call the page's queries, the picture boxes, the search
// state and rectangles, and now and then strips and the saved bytes, so that
// the module's transcript and the native one compare the whole state.
import { T, I, F, makePng } from './module_exports.mjs';

const hexText = (s) => Buffer.from(s, 'latin1').toString('hex');
const PNG = makePng(6, 4, [40, 120, 200]).toString('base64');

const AFTER = ['tn_caret_off', 'tn_sel_start', 'tn_n_pages', 'tn_can_undo', 'tn_is_dirty', 'tn_search_count',
  'tn_search_current', 'tn_search_rects'];

function after(lines, k) {
  lines.push(...AFTER);
  for (const off of [0, 1, 6, 40]) lines.push(`tn_image_box\t${I(off)}`);
  if (k % 4 === 3) lines.push(`tn_dirty_strips\t${I(0)}`, `tn_render_strip\t${I(0)}\t${I(2)}`, 'tn_save_fast');
}

const QUERIES = ['dava', 'a', 'Işık', 'ı', 'x\ny', '', 'b:ff', 'e'];
const OFFSETS = [0, 1, 3, 6, 12, -1, -0x80000000, 0x7fffffff];
const SIZES = [100, 0, 60, 5, 500, 2000, -3, NaN, Infinity, -Infinity];

export function mediaSearchFamilyScript(prefix) {
  const lines = [...prefix];
  let k = 0;
  // Pictures: sizes in and out of range, at the start, in the text, after a
  // table cell move.
  for (const [w, h] of [[100, 50], [0, 10], [60, 60], [2000, 300], [NaN, 20], [Infinity, 5], [-1, -1]]) {
    lines.push(`tn_set_caret\t${I(k * 3)}`, `tn_insert_image\t${T(PNG)}\t${F(w)}\t${F(h)}`);
    after(lines, k++);
  }
  lines.push(`tn_insert_image\t${T('bozuk veri')}\t${F(50)}\t${F(50)}`, `tn_insert_image\tb:ff00\t${F(50)}\t${F(50)}`);
  after(lines, k++);
  for (const off of OFFSETS) {
    lines.push(`tn_image_border\t${I(off)}`, `tn_resize_image\t${I(off)}\t${F(40)}\t${F(NaN)}`);
    lines.push(`tn_wrap_image\t${I(off)}\t${I(off & 1)}`);
    after(lines, k++);
  }
  // Barcodes and QR codes.
  for (const text of ['ABC-12', 'abc', 'ç*', '']) {
    lines.push(`tn_barcode_ok\t${T(text)}`, `tn_barcode_preview\t${T(text)}`, `tn_insert_barcode\t${T(text)}`);
    after(lines, k++);
  }
  for (const side of [5, 500, 120, NaN, Infinity, -Infinity]) {
    lines.push(`tn_insert_qr\t${T('https://www.uyap.gov.tr')}\t${F(side)}`);
    after(lines, k++);
  }
  for (const text of ['Tavrin', 'ğüş', '', 'x'.repeat(180)]) {
    lines.push(`tn_qr_ok\t${T(text)}`, `tn_qr_preview\t${T(text)}`, `tn_insert_qr\t${T(text)}\t${F(50)}`);
  }
  after(lines, k++);
  // Search and replace.
  for (const q of QUERIES) {
    const arg = q.startsWith('b:') ? q : T(q);
    for (const match of [0, 1, 7]) lines.push(`tn_search_set\t${arg}\t${I(match)}`, 'tn_search_rects');
    lines.push('tn_search_next', 'tn_search_next', 'tn_search_prev', 'tn_search_prev', 'tn_search_prev');
    after(lines, k++);
  }
  lines.push(`tn_search_set\t${T('a')}\t${I(0)}`, `tn_replace_current\t${T('ä')}`, `tn_replace_current\t${T('ö\nü')}`);
  after(lines, k++);
  lines.push(`tn_insert\t${T('aaa ')}`, 'tn_search_count', 'tn_search_refresh', 'tn_search_count');
  lines.push(`tn_replace_all\t${T('Ə')}`, `tn_replace_all\tb:${hexText('\xff')}`, 'tn_undo', 'tn_search_refresh');
  after(lines, k++);
  lines.push('tn_search_clear');
  after(lines, 3);
  for (let i = 0; i < 60; i++) lines.push('tn_undo');
  after(lines, 3);
  lines.push('tn_save');
  return lines;
}

export function mediaSearchRandomScript(prefix, seed, count) {
  let s = seed >>> 0 || 1;
  const r = () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
  const pick = (list) => list[Math.floor(r() * list.length)];
  const lines = [...prefix];
  for (let i = 0; i < count; i++) {
    switch (Math.floor(r() * 12)) {
      case 0: lines.push(`tn_insert_image\t${T(PNG)}\t${F(pick(SIZES))}\t${F(pick(SIZES))}`); break;
      case 1: lines.push(`tn_resize_image\t${I(pick(OFFSETS))}\t${F(pick(SIZES))}\t${F(pick(SIZES))}`); break;
      case 2: lines.push(pick([`tn_image_border\t${I(pick(OFFSETS))}`, `tn_wrap_image\t${I(pick(OFFSETS))}\t${I(pick([0, 1, -1]))}`])); break;
      case 3: lines.push(pick([`tn_insert_barcode\t${T(pick(['AB1', 'x', '']))}`, `tn_insert_qr\t${T(pick(['q', 'ğ', '']))}\t${F(pick(SIZES))}`])); break;
      case 4: {
        const q = pick(QUERIES);
        lines.push(`tn_search_set\t${q.startsWith('b:') ? q : T(q)}\t${I(pick([0, 1]))}`);
        break;
      }
      case 5: lines.push(pick(['tn_search_next', 'tn_search_prev', 'tn_search_refresh', 'tn_search_clear'])); break;
      case 6: lines.push(pick([`tn_replace_current\t${T(pick(['', 'z', 'çok uzun bir söz']))}`, `tn_replace_all\t${T(pick(['', 'y', 'ğğ']))}`])); break;
      case 7: lines.push(`tn_set_caret\t${I(pick(OFFSETS))}`); break;
      case 8: lines.push(`tn_set_selection\t${I(pick(OFFSETS))}\t${I(pick(OFFSETS))}`); break;
      case 9: lines.push(pick(['tn_undo', 'tn_redo', 'tn_enter', 'tn_backspace', `tn_insert\t${T('dava a ')}`])); break;
      default: lines.push(`tn_undo_group\t${I(pick([0, 1]))}`); break;
    }
    after(lines, i);
  }
  lines.push('tn_save_fast', 'tn_save');
  return lines;
}
