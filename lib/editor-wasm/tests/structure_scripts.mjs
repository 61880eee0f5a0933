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
  'tn_style_names', 'tn_current_style', 'tn_table_state', 'tn_table_guides', 'tn_all_table_guides', 'tn_region',
  'tn_page_number_state', 'tn_text_list_kind', 'tn_para_state',
];

const STYLE_NAMES = ['default', 'hvl-default', 'Başlık', 'yok', '', 'a"b\\c', '\u0001'];
const STYLE_SPECS = [
  'Başlık\nEtiket\nsize=14\nbold=true\nfamily=Arial',
  'a"b\\c\n\u0001"\nitalic=true\nforeground=-65536\nbad key=1\nname=x',
  'default\n\nsize=9', '', '\n\nsize=3', 'hvl-default\nTaban\nLineSpacing=1.5',
];
const SPANS = ['100,200,300', ' 100 , abc,200', '1,2', '', '50,50', '1e39,1,1', 'nan,1,2'];
const BORDERS = ['all', 'none', 'outer', '', 'ç'];
const NUMBER_SPECS = [
  '2\u001f0\u001f / \u001fSayfa \u001f.\u001f-5\u001f1\u001f1\u001f13.5\u001f1\u001f0',
  '0\u001f1\u001f-\u001f\u001f\u001f3\u001f0\u001f0\u001fabc', '', '9\u001fx', '1\u001f1\u001f/\u001f\u001f\u001f99999999999999999999',
];
const FLOATS = [60, 100, 0, 42.5, -5, 2, 0.25, NaN, Infinity, -Infinity];
const URLS = ['https://uyap.gov.tr', '', 'javascript:x', '  www.a.b  ', '\u0000'];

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
  (p) => `tn_add_style\t${T(p(STYLE_SPECS))}`,
  (p) => `${p(['tn_apply_style', 'tn_delete_style', 'tn_style_attrs'])}\t${T(p(STYLE_NAMES))}`,
  (p) => p(['tn_toggle_bullet', 'tn_toggle_numbered']),
  (p) => `tn_insert_table\t${I(p([1, 2, 3, 0, -1, 7]))}\t${I(p([1, 2, 3, 0, -1, 7]))}`,
  (p) => `${p(['tn_insert_row', 'tn_insert_column'])}\t${I(p([0, 1, 2, -1]))}`,
  (p) => p(['tn_delete_row', 'tn_delete_column', 'tn_delete_table', 'tn_merge_cells', 'tn_split_cell']),
  (p) => `tn_select_table_part\t${I(p([0, 1, 2, 3, 4, -1]))}`,
  (p) => `${p(['tn_select_row_at', 'tn_select_column_at'])}\t${I(p(OFFSETS))}\t${I(p(INTS))}`,
  (p) => `tn_set_table_border\t${T(p(BORDERS))}`,
  (p) => `tn_set_table_border_style\t${I(p([0xff0000, 0x00ff00, -1, 0x7fffffff]))}\t${F(p(FLOATS))}`,
  (p) => `tn_set_table_width\t${F(p(FLOATS))}`,
  (p) => `tn_set_cell_background\t${I(p([0x102030, -1, 0xffffff, 0x7fffffff]))}`,
  (p) => `tn_set_col_spans\t${T(p(SPANS))}`,
  (p) => `tn_enter_region\t${I(p([0, 1, 2, 3, -1]))}\t${I(p(OFFSETS))}`,
  (p) => `tn_exit_region\t${I(p(OFFSETS))}`,
  () => 'tn_toggle_page_number',
  (p) => `tn_set_page_number\t${T(p(NUMBER_SPECS))}`,
  (p) => `tn_apply_hyperlink\t${T(p(URLS))}`,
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
  once('tn_toggle_bullet');
  once('tn_toggle_numbered');
  once('tn_toggle_numbered');
  // Named styles.
  for (const spec of STYLE_SPECS) once(`tn_add_style\t${T(spec)}`);
  for (const name of STYLE_NAMES) lines.push(`tn_style_attrs\t${T(name)}`);
  for (const name of ['Başlık', '', 'a"b\\c', 'default']) once(`tn_apply_style\t${T(name)}`);
  for (const name of STYLE_NAMES) once(`tn_delete_style\t${T(name)}`);
  // Links.
  once(`tn_set_selection\t${I(1)}\t${I(6)}`);
  for (const url of URLS) once(`tn_apply_hyperlink\t${T(url)}`);
  // Tables.
  once(`tn_set_caret\t${I(2)}`);
  once(`tn_insert_table\t${I(3)}\t${I(4)}`);
  for (const call of ['tn_insert_row\ti:1', 'tn_insert_row\ti:0', 'tn_insert_column\ti:1', 'tn_insert_column\ti:0',
    'tn_select_table_part\ti:1', 'tn_merge_cells', 'tn_split_cell', 'tn_select_table_part\ti:3', 'tn_merge_cells',
    'tn_select_table_part\ti:0', 'tn_delete_row', 'tn_delete_column']) once(call);
  for (const v of FLOATS) once(`tn_set_table_width\t${F(v)}`);
  for (const [c, w] of [[0xff0000, 2], [-1, 3], [-1, NaN], [0x00ff00, 0], [0x0000ff, Infinity], [-1, -Infinity]]) {
    once(`tn_set_table_border_style\t${I(c)}\t${F(w)}`);
  }
  for (const spans of SPANS) once(`tn_set_col_spans\t${T(spans)}`);
  for (const mode of BORDERS) once(`tn_set_table_border\t${T(mode)}`);
  once('tn_select_table_part\ti:3');
  once(`tn_set_cell_background\t${I(0x102030)}`);
  once(`tn_set_cell_background\t${I(-1)}`);
  // In a blank document the table starts after the list marker's 3.
  for (const start of [0, 3]) {
    for (const k of [0, 1, 2, 7, -1]) {
      once(`tn_select_row_at\t${I(start)}\t${I(k)}`);
      once(`tn_select_column_at\t${I(start)}\t${I(k)}`);
    }
  }
  once('tn_delete_table');
  // Regions and page numbers.
  for (const [region, off] of [[1, -1], [2, 2147483647], [7, -2147483648], [1, 0], [0, 5], [2, -1]]) {
    once(`tn_enter_region\t${I(region)}\t${I(off)}`);
  }
  once(`tn_exit_region\t${I(-1)}`);
  once('tn_toggle_page_number');
  for (const spec of NUMBER_SPECS) once(`tn_set_page_number\t${T(spec)}`);
  once('tn_toggle_page_number');
  lines.push('tn_save_fast');
  for (let i = 0; i < 120; i++) lines.push('tn_undo');
  lines.push(...STRUCTURE_QUERIES, 'tn_save_fast');
  return lines;
}
