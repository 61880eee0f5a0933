// Export scripts of the list commands: seeded random calls with codes, types,
// deltas and ranges in and out of range, each followed by the list queries
// and now and then the saved bytes, so that the module's transcript and the
// native one compare the whole document state.
import { T, I } from './module_exports.mjs';

const CODES = ['1.', '1)', 'a.', 'a)', 'A.', 'A)', 'i.', 'i)', 'I.', 'I)', '•', '◦', '■', '', 'x', '1.a)', '\u0000'];
const TYPES = ['', 'NUMBER_TYPE_ROMAN_BIG_PARANTHESE', 'NUMBER_TYPE_CHAR_SMALL_DOT', 'NUMBER_TYPE_NUMBER_DOT_3', 'ç'];
const INTS = [-2147483648, -7, -1, 0, 1, 2, 5, 40, 300, 2147483647];

export function listScript(prefix, seed, count) {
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
    const what = Math.floor(r() * 10);
    switch (what) {
      case 0: lines.push(`tn_text_list\t${I(pick([0, 1, -1]))}`); break;
      case 1: lines.push('tn_text_list_clear'); break;
      case 2: lines.push(`tn_text_list_fmt\t${T(pick(CODES))}`); break;
      case 3: lines.push(`tn_change_list_level\t${I(pick(INTS))}`); break;
      case 4: lines.push(`tn_set_number_type\t${T(pick(TYPES))}`); break;
      case 5: lines.push('tn_autocorrect_list'); break;
      case 6: lines.push(`tn_convert_lists\t${I(pick([0, 1, 7]))}`); break;
      case 7: lines.push(`tn_convert_lists_in\t${I(pick([0, 1]))}\t${I(pick(INTS))}\t${I(pick(INTS))}`); break;
      default: lines.push(`tn_undo_group\t${I(pick([0, 1]))}`); break;
    }
    lines.push('tn_text_list_code', 'tn_text_list_kind', 'tn_can_undo', 'tn_n_pages');
    if (i % 8 === 7) lines.push('tn_save_fast');
  }
  lines.push('tn_save_fast');
  return lines;
}
