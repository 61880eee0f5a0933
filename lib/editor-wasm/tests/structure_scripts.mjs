// Export scripts of the structure calls (named styles, lists, tables,
// regions, links and selection rectangles): seeded random calls with
// arguments in and out of range, each followed by the structure queries and
// now and then the saved bytes, so that the module's transcript and the
// native one compare the whole document state.
import { T, I, F } from './module_exports.mjs';

const INTS = [-2147483648, -7, -1, 0, 1, 2, 3, 5, 40, 300, 2147483647];
const OFFSETS = [0, 1, 2, 5, 8, 13, 21, 34, 55, 89, 144, -1, -2147483648, 2147483647];

// The queries the page asks after a structure call.
export const STRUCTURE_QUERIES = [
  'tn_sel_rects', 'tn_list_link_rects', 'tn_caret_off', 'tn_sel_start', 'tn_can_undo', 'tn_n_pages',
];

function rng(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
}

// One call of each kind the random scripts draw from, given a pick().
const CALLS = [
  (p) => `tn_set_caret\t${I(p(OFFSETS))}`,
  (p) => `tn_set_selection\t${I(p(OFFSETS))}\t${I(p(OFFSETS))}`,
  (p) => `tn_extend_to\t${I(p(OFFSETS))}`,
  (p) => `tn_click_caret\t${I(p(OFFSETS))}`,
  () => 'tn_select_all',
  (p) => `tn_text_list\t${I(p([0, 1]))}`,
  (p) => `tn_text_list_indent\t${I(p(INTS))}`,
  (p) => `tn_insert\t${p([T('a'), T('söz '), T('x\ny'), T('\t'), 'b:ff'])}`,
  (p) => p(['tn_enter', 'tn_backspace', 'tn_undo', 'tn_redo']),
];

export function structureScript(prefix, seed, count) {
  const r = rng(seed);
  const pick = (list) => list[Math.floor(r() * list.length)];
  const lines = [...prefix, ...STRUCTURE_QUERIES];
  for (let i = 0; i < count; i++) {
    lines.push(pick(CALLS)(pick));
    lines.push(...STRUCTURE_QUERIES);
    if (i % 10 === 9) lines.push('tn_save_fast');
  }
  lines.push('tn_save_fast');
  return lines;
}

// The same calls in a fixed order: every kind once on a fresh state, with
// its queries.
export function structureFamilyScript(prefix) {
  const lines = [...prefix, ...STRUCTURE_QUERIES];
  const once = (line) => lines.push(line, ...STRUCTURE_QUERIES);
  for (const [a, b] of [[0, 5], [5, 0], [3, 3], [0, 2147483647], [-1, 40]]) once(`tn_set_selection\t${I(a)}\t${I(b)}`);
  once('tn_select_all');
  once(`tn_set_caret\t${I(0)}`);
  once(`tn_text_list\t${I(1)}`);
  for (const d of [1, 1, -1, 5, -2147483648, 2147483647]) once(`tn_text_list_indent\t${I(d)}`);
  once(`tn_click_caret\t${I(0)}`);
  once(`tn_set_caret\t${I(3)}`);
  once(`tn_text_list\t${I(0)}`);
  lines.push('tn_save_fast');
  return lines;
}
