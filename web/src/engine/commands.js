// W.cmd: the page's editing commands by name, mapped onto engine exports
// with the same names and argument keys as the native commands. A null
// colour goes to the engine as -1, a null length as NaN.
import { E } from './context.js';
import { afterEdit, overlays, scrollCaretW, setName } from './cycle.js';
import { ins } from './typing.js';
import { ensureBgModule } from './fonts.js';
import { refreshPageDims, dims, build, renderAll, updateStatus } from './paint.js';
import { W, hooks } from '../state.js';

export const FMT_CODE = {
  bold: 0, italic: 1, underline: 2, strike: 3, subscript: 4, superscript: 5, clear: 6,
  align_left: 10, align_center: 11, align_right: 12, align_justify: 13,
};
const MOVE = { left: 0, right: 1, up: 2, down: 3, home: 4, end: 5, docstart: 6, docend: 7, wordleft: 8, wordright: 9 };
const CASE = { upper: 0, lower: 1, title: 2, sentence: 3, toggle: 4 };

const own = (table, key) => (typeof key === 'string' && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined);
const len = (v) => (v == null ? NaN : Number(v));
const colour = (v) => (v == null ? -1 : Number(v) | 0);
const int = (v) => Number(v) | 0;
const text = (v) => (v == null ? '' : String(v));

function withText(s, fn) {
  return E.mem.withArgs([text(s)], fn);
}

// The bodies of the names that end in the ordinary edit cycle.
const BODIES = {
  doc_format: (a, ex) => {
    const code = own(FMT_CODE, a.kind);
    if (code !== undefined) ex.tn_format(code);
  },
  doc_font_size: (a, ex) => ex.tn_font_size(Number(a.size_pt)),
  doc_font_size_delta: (a, ex) => ex.tn_font_size_delta(Number(a.delta)),
  doc_font_family: (a, ex) => withText(a.family, (p, n) => ex.tn_font_family(p, n)),
  doc_indent: (a, ex) => ex.tn_indent(Number(a.delta_pt)),
  doc_list_level: (a, ex) => ex.tn_change_list_level(int(a.delta)),
  doc_number_type: (a, ex) => withText(a.nt, (p, n) => ex.tn_set_number_type(p, n)),
  doc_insert_page_break: (a, ex) => ex.tn_insert_page_break(),
  doc_undo: (a, ex) => ex.tn_undo(),
  doc_redo: (a, ex) => ex.tn_redo(),
  doc_move: (a, ex) => {
    const code = own(MOVE, a.dir);
    ex.tn_move(code === undefined ? 1 : code, a.select === true ? 1 : 0);
  },
  doc_insert: (a) => ins(text(a.text)),
  doc_set_mode: (a, ex) => ex.tn_set_mode(a.optimized ? 1 : 0),
  doc_char_color: (a, ex) => ex.tn_char_color(colour(a.foreground), colour(a.background)),
  doc_para_spacing: (a, ex) => ex.tn_para_spacing(len(a.line_spacing), len(a.space_above), len(a.space_below)),
  doc_set_indents: (a, ex) => ex.tn_set_indents(len(a.left), len(a.right), len(a.first_line)),
  doc_set_tab: (a, ex) => ex.tn_set_tab(Number(a.position_pt), int(a.align), len(a.from_pt)),
  doc_remove_tab: (a, ex) => ex.tn_remove_tab(Number(a.position_pt)),
  doc_clear_tabs: (a, ex) => ex.tn_clear_tabs(),
  doc_change_case: (a, ex) => {
    const code = own(CASE, a.mode);
    ex.tn_change_case(code === undefined ? 0 : code);
  },
  doc_toggle_marks: (a, ex) => ex.tn_toggle_marks(),
  doc_apply_format: (a, ex) => ex.tn_apply_format(),
};

// A page setup may change the page size: geometry, canvases and rulers anew.
function setPage(a, ex) {
  ex.tn_set_page(int(a.media), int(a.orient), Number(a.left), Number(a.right), Number(a.top), Number(a.bottom),
    Number(a.headerOff), Number(a.footerOff));
  refreshPageDims();
  dims();
  build();
  renderAll();
  W._rsig = null;
  overlays();
  updateStatus();
  setName(E.path, !!ex.tn_is_dirty());
  hooks.redrawRulers();
}

export async function cmd(name, extra) {
  const a = extra && typeof extra === 'object' ? extra : {};
  if (!W.active) return undefined;
  const ex = E.ex;
  if (name === 'doc_paste') {
    return typeof W.paste === 'function' ? W.paste(a.rich !== false) : undefined;
  }
  if (name === 'doc_set_page') {
    setPage(a, ex);
    return undefined;
  }
  if (name === 'doc_set_bg') {
    withText(a.spec, (p, n) => ex.tn_set_bg_image(p, n));
    // the background takes part in the strip signatures: its image must be
    // there before the repaint
    await ensureBgModule();
    afterEdit();
    scrollCaretW();
    return undefined;
  }
  const body = own(BODIES, name);
  if (!body) return undefined;
  body(a, ex);
  afterEdit();
  scrollCaretW();
  return undefined;
}
