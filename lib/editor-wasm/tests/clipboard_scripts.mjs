// Export scripts of copy and paste: selections copied and pasted back in
// every mode, with the copied text and with text one character off, the
// page's fragments whole, cut short and in merge mode, garbage bytes, and a
// copy that outlives opening another document. After each step the
// selection's text, HTML and RTF, the page's queries and now and then the
// saved bytes.
import { T, I } from './module_exports.mjs';
import { fragWrite } from './fragment_writer.mjs';

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const cell = (t) => [{ runs: [{ t }] }];

// The fragment of the round-trip test: two paragraphs (one a list item with
// its own formatting), a table of rows of 2 and 3 cells, a last paragraph.
export const SAMPLE_BLOCKS = [
  { p: { style: { align: 1, left: 12, sb: 6, num: true, lcode: '1.a)', lvl: 2 },
         runs: [{ t: 'Birinci ', fam: 'Arial', size: 14, b: true, fg: 0xcc0000 }, { t: 'paragraf' }] } },
  { p: { runs: [{ t: 'İkinci ğüşıöç', i: true, u: true }] } },
  { t: { rows: [[cell('a'), cell('b')], [cell('c'), cell('d'), cell('e')]], cw: [1, 2, 3], border: 'all' } },
  { p: { runs: [{ t: 'Son', sup: true }] } },
];
export const SAMPLE_TEXT = 'Birinci paragraf\nİkinci ğüşıöç\na\nb\n\nc\nd\ne\nSon';

function after(lines, k) {
  lines.push('tn_selected_text', 'tn_selected_html', 'tn_selected_rtf', 'tn_caret_off', 'tn_sel_start', 'tn_n_pages',
    'tn_can_undo', 'tn_is_dirty');
  if (k % 3 === 2) lines.push('tn_save_fast');
}

export function clipboardScript(prefix, openLine) {
  const lines = [...prefix];
  let k = 0;
  const fragment = fragWrite(SAMPLE_BLOCKS);
  for (const [a, b] of [[0, 5], [3, 40], [0, 0x7fffffff], [-1, 2], [7, 7]]) {
    lines.push(`tn_set_selection\t${I(a)}\t${I(b)}`, 'tn_copy');
    after(lines, k++);
    for (const mode of [1, 2, 0, 7]) {
      lines.push(`tn_set_caret\t${I(b + 1)}`, `tn_paste\t${I(mode)}\t${T('tam')}`);
      after(lines, k++);
    }
  }
  // The copied text itself: select, copy, then paste it in each mode; an
  // empty copy keeps the earlier one.
  lines.push(`tn_set_selection\t${I(0)}\t${I(6)}`, 'tn_copy', `tn_set_caret\t${I(2)}`, 'tn_copy');
  for (const mode of [1, 2, 0]) {
    lines.push(`tn_set_caret\t${I(1)}`, 'tn_copy', `tn_select_all`, 'tn_copy', `tn_set_caret\t${I(3)}`);
    lines.push(`tn_paste\t${I(mode)}\t${T('')}`);
    after(lines, k++);
  }
  // Fragments: whole in both modes, cut short, garbage.
  for (const mode of [1, 2, 0]) {
    lines.push(`tn_set_caret\t${I(4)}`, `tn_paste_fragment\t${I(mode)}\tb:${hex(fragment)}`);
    after(lines, k++);
  }
  for (const cut of [0, 3, 9, 30, 61, 120, fragment.length - 1]) {
    lines.push(`tn_paste_fragment\t${I(1)}\tb:${hex(fragment.subarray(0, cut))}`);
    after(lines, k++);
  }
  lines.push(`tn_paste_fragment\t${I(1)}\tb:ffffffff01ffffffff`, `tn_paste_fragment\t${I(1)}\tb:${'ee'.repeat(40)}`);
  after(lines, k++);
  // The internal copy outlives opening a document; round trips settle.
  lines.push('tn_select_all', 'tn_copy', openLine, 'tn_select_all');
  for (let round = 0; round < 3; round++) {
    lines.push('tn_select_all', 'tn_copy', 'tn_new', `tn_paste\t${I(1)}\t${T('x')}`, 'tn_select_all', 'tn_selected_html');
  }
  for (let i = 0; i < 40; i++) lines.push('tn_undo');
  after(lines, 2);
  lines.push('tn_save');
  return lines;
}
