// The engine module's state and the bodies of its exports, as plain engine
// code: the module's `extern "C"` functions only decode their arguments and
// call these, so that the same calls run natively (tests, the script runner)
// and inside the module, and give the same answers.
//
// Three state cells live for the module's life: the faces the page handed
// over and not yet built into a set, the font set, and the open document.
// Each is borrowed for the span of one call; finding a cell already borrowed
// means an export was entered from inside another, which the single-threaded
// page never does, so it is a broken invariant (panic).
//
// Without a document (or, for what lays out, without a font set) every call
// does nothing and answers its neutral value. Answers that carry bytes or
// JSON are returned as owned buffers; the module copies them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor_core/editor.h"
#include "layout/caret_index.h"
#include "layout/options.h"
#include "layout/page.h"
#include "layout/relayout.h"
#include "math/edit/editor.h"
#include "snapshot/fontset.h"
#include "snapshot/glyph_cache.h"
#include "snapshot/math_fonts.h"

namespace editor_wasm {

// The strip height of the page's canvases, in pixels.
inline constexpr std::int32_t kStripHeight = 64;
// Render resolution limits, pixels per point.
inline constexpr float kMinScale = 0.3f;
inline constexpr float kMaxScale = 6.0f;
// The longest JSON answer an export gives; past it, its neutral value.
inline constexpr std::size_t kJsonAnswerLimit = std::size_t{16} << 20;

// The layout options a document opens with: module opacity of the registry
// number whatever the build, verification footer on, standard rendering.
layout::LayoutOptions opening_options(bool optimized = false);

// The open document and everything derived from it.
struct EngineState {
  explicit EngineState(udf_model::Document document) : editor(std::move(document)) {}
  // The caret index reads `layout` where it lies: the state stays put.
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;

  editor_core::Editor editor;
  layout::LayoutOptions options = opening_options();
  layout::LayoutResult layout;
  // What the next edit's relayout needs of the layout before it.
  layout::LayoutMemo layout_memo;
  // Reads `layout` in place (CaretIndex::in_place): made anew whenever
  // `layout` is.
  layout::CaretIndex caret_index;
  // One list of 64-row strip signatures per page: what the page was last
  // told it has; an empty list means every strip of the page is dirty.
  std::vector<std::vector<std::uint64_t>> strip_signatures;
  // The signatures of each page as laid out now, at `scale`, computed when
  // first asked for; an empty list means not computed. A relayout keeps
  // those of the pages it reused (moved with them) and drops the rest.
  std::vector<std::vector<std::uint64_t>> page_signatures;
  float scale = 1.0f;
  bool show_marks = false;
  snapshot::GlyphCache glyph_cache;
  // The character style the format painter copied; none until it did.
  std::optional<udf_model::CharStyle> painter_style;
};

// Reports an export entered from inside another (a broken invariant).
[[noreturn]] void state_cell_reentered();

// A value guarded against re-entry.
template <class T>
class Cell {
 public:
  class Borrow {
   public:
    explicit Borrow(Cell& cell) : cell_(cell) {
      if (cell_.busy_) state_cell_reentered();
      cell_.busy_ = true;
    }
    ~Borrow() { cell_.busy_ = false; }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    T& operator*() const { return cell_.value_; }
    T* operator->() const { return &cell_.value_; }

   private:
    Cell& cell_;
  };
  Borrow borrow() { return Borrow(*this); }
  bool busy() const { return busy_; }

 private:
  T value_{};
  bool busy_ = false;
};

// Where the caret is drawn (points, in its page's coordinates).
enum class CaretValue { x, top, height };

// The character attributes the ribbon shows as on or off.
enum class CharFlag { bold, italic, underline, strike, sub, sup };

// Page geometry read from the current layout (points).
enum class Geometry { page_w, page_h, margin_left, margin_right, margin_top, margin_bottom, body_top, body_bottom };

class Engine {
 public:
  // ---- Document ----
  // 0 opened; -1 when the bytes are not a UDF file or there is no font set
  // (the state is then untouched).
  std::int32_t open(std::span<const std::uint8_t> udf);
  // As open, but the first layout waits for settle(): the faces of the
  // document's own families, added right after opening, are then laid out
  // once instead of replacing a whole layout made with stand-in faces.
  // Adding faces (add_font, load_more_fonts) and asking which families and
  // background the document names do not lay it out; the module settles
  // before every other call.
  std::int32_t open_unlaid(std::span<const std::uint8_t> udf);
  // Lays out a document whose first layout is still waiting; else nothing.
  void settle();
  std::int32_t new_document();
  // The document as a UDF file; empty on failure or without a document.
  // Table-cell indents and old page-number settings are repaired in the
  // document itself first (no undo entry, no relayout, the dirty flag kept).
  std::vector<std::uint8_t> save();
  // The document written with the fastest compression; empty on failure or
  // without a document. Changes nothing.
  std::vector<std::uint8_t> save_fast();
  void mark_saved();
  std::int32_t is_dirty();
  std::int32_t can_undo();
  std::int32_t can_redo();
  // -1 without a document.
  std::int32_t n_pages();
  void set_mode(std::int32_t optimized);
  void toggle_marks();
  std::int32_t state_marks();
  void undo_group(std::int32_t begin);

  // ---- Fonts ----
  void add_font(std::string family, bool bold, bool italic, std::span<const std::uint8_t> bytes);
  std::int32_t build_fonts();
  // The pending faces joined to the set (a set built when there is none);
  // with a document, relayout and every strip dirty. Answers the number of
  // face keys the set gained.
  std::int32_t load_more_fonts();
  std::string font_families();
  std::string document_families();
  // 1 when the face the selection's family and style resolve to (the set's
  // default face for a mixed family) has a glyph for the code point; 0 for
  // surrogates, values past U+10FFFF, and without fonts or a document.
  std::int32_t font_covers(std::int32_t code_point);

  // ---- Backgrounds ----
  // 1 registered; 0 for an id that names no built-in module, or one already
  // registered (the renderer keeps the first bytes it was given).
  std::int32_t add_bg_module(std::string_view id, std::vector<std::uint8_t> bytes);
  std::string document_bg_module();
  std::string bg_state();
  // The page background from its setting text ("left|right|top|bottom|
  // source|data"); an empty text removes it. One undo entry; relayout.
  void set_bg_image(std::string_view spec);

  // ---- Rendering ----
  void set_scale(float px_per_pt);
  float scale();
  // Packed u32 little-endian indices of the strips of `page` whose content
  // changed since they were last reported.
  std::vector<std::uint8_t> dirty_strips(std::int32_t page);
  // u32 LE width, u32 LE height, then RGBA rows; empty for a page or strip
  // that does not exist.
  std::vector<std::uint8_t> render_strip(std::int32_t page, std::int32_t strip);
  void invalidate();

  // ---- Geometry ----
  float geometry(Geometry which);
  // The page format as JSON; empty without a document.
  std::string page_format();
  // Paper size, orientation, margins and header and footer offsets (points).
  // A code that does not fit a byte keeps the current one; a length that is
  // not a finite number above 0 becomes 0. One undo entry; relayout.
  void set_page(std::int32_t media, std::int32_t orientation, float left, float right, float top, float bottom,
                float header_offset, float footer_offset);

  // ---- Caret and hit testing (answers 0, 0.0 or empty without a document) ----
  // Offsets the page passes are read by one rule: a negative one is 0, one
  // past the text is the text's length.
  std::int32_t caret_valid();
  // -1 when the caret has no place.
  std::int32_t caret_page();
  float caret_value(CaretValue which);
  std::int32_t caret_off();
  std::int32_t sel_start();
  std::int32_t has_multi_selection();
  // The offset under the point of that page; -1 for a point that is not a
  // finite number.
  std::int32_t hit_test(std::int32_t page, float x, float y);
  // The offset of the first picture of the page (a negative page is page 0)
  // whose box holds the point, edges included; -1 when none.
  std::int32_t image_at(float x, float y, std::int32_t page);
  std::string url_at(std::int32_t offset);

  // ---- Caret and selection (no relayout; nothing without a document) ----
  void set_caret(std::int32_t offset);
  void set_selection(std::int32_t anchor, std::int32_t head);
  void extend_to(std::int32_t offset);
  // 1 when the offset falls on a list marker, which is then selected.
  std::int32_t click_caret(std::int32_t offset);
  void select_all();
  // The word under the point, or its line when `line` is not 0; nothing for
  // a page that is not there or a point that is not a finite number.
  void select_word(std::int32_t page, float x, float y, std::int32_t line);
  // 0 left, 1 right, 2 up, 3 down, 4 line start, 5 line end, 6 document
  // start, 7 document end, 8 word left, 9 word right; `select` extends.
  void move(std::int32_t direction, std::int32_t select);

  // ---- Editing (fonts and a document needed; relayout afterwards) ----
  // Empty text inserts nothing and changes nothing.
  void insert(std::string_view text);
  void backspace();
  void delete_forward();
  void delete_word_back();
  void delete_word_forward();
  // A new paragraph, continuing a text list; one undo step.
  void enter();
  void insert_page_break();
  void undo();
  void redo();
  // 0 upper, 1 lower, 2 title, 3 sentence, 4 toggle; other codes upper.
  void change_case(std::int32_t mode);
  std::int32_t autolink();
  // 0 not in a table, 1 moved to the next or previous cell, 2 a row added.
  std::int32_t cell_tab(std::int32_t forward);
  std::int32_t extend_tab_grid(float step);
  std::int32_t word_tab_grid();

  // ---- Character formatting ----
  // 0 bold, 1 italic, 2 underline (set everywhere unless all has it, then
  // cleared), 3 strikethrough, 4 subscript, 5 superscript (inverted run by
  // run), 6 the default style, 10-13 paragraph alignment; others nothing.
  void format(std::int32_t code);
  // Clamped to 4..96 points; NaN changes nothing.
  void font_size(float size);
  void font_size_delta(float delta);
  // 0xRRGGBB each (higher bits ignored); a negative value leaves that colour.
  void char_color(std::int32_t foreground, std::int32_t background);
  // An empty family changes nothing.
  void font_family(std::string_view family);
  // Keeps the caret's style for apply_format; its description.
  std::string copy_format();
  void apply_format();

  // ---- Paragraph formatting (one undo step; a value that is not a finite
  // number leaves its field as it is) ----
  void indent(float delta);
  void set_indents(float left, float right, float first);
  void para_spacing(float line_spacing, float space_above, float space_below);
  // A stop at max(0, position) with the alignment code (1 right, 2 centre,
  // 4 decimal, 5 bar, anything else left), replacing the stops within 4
  // points of it and, when `from` is a number, those within 4 points of
  // `from` (a move).
  void set_tab(float position, std::int32_t align, float from);
  // Removes the stops within 7 points of the position.
  void remove_tab(float position);
  void clear_tabs();

  // ---- Format state ----
  std::int32_t state_flag(CharFlag which);
  std::int32_t state_alignment();
  std::string state_font_family();
  // -1 when mixed or without a document.
  float state_font_size();
  // The caret paragraph's properties as JSON; empty without a document.
  std::string para_state();

  // ---- Pictures, barcodes and QR codes ----
  // Image offsets from the page are read by the one offset rule.
  // A picture (Base64 data) of that size in points, scaled down to the room
  // at the caret: the rest of its table cell, or of the line up to the right
  // margin, when that is at least 40 points.
  void insert_image(std::string_view data, float width, float height);
  // The first picture box of the layout (pages in order) at the offset as
  // JSON {"x","y","w","h","page"}; empty when there is none.
  std::string image_box(std::int32_t offset);
  void image_border(std::int32_t offset);
  void resize_image(std::int32_t offset, float width, float height);
  // The picture beside an empty text cell: on the left for side 0, on the
  // right otherwise.
  void wrap_image(std::int32_t offset, std::int32_t side);
  void insert_barcode(std::string_view text);
  // Needs no document.
  std::int32_t barcode_ok(std::string_view text);
  // The barcode with its caption as a Base64 PNG; needs the font set only.
  std::string barcode_preview(std::string_view text);
  // The QR code of the text, side × side points with the side clamped to
  // 11..300; nothing for a side that is not a number or a text the code
  // cannot hold.
  void insert_qr(std::string_view text, float side);
  std::int32_t qr_ok(std::string_view text);
  // A Base64 PNG at 6 pixels a module; needs no document.
  std::string qr_preview(std::string_view text);

  // ---- Search and replace ----
  // The number of matches of the query in the whole text.
  std::int32_t search_set(std::string_view query, std::int32_t match_case);
  // Selects the next or previous match; the current match's index, -1 when
  // none.
  std::int32_t search_next();
  std::int32_t search_prev();
  std::int32_t search_current();
  std::int32_t search_count();
  // Every match's rectangles as JSON, as the selection's; "[]" when none.
  std::string search_rects();
  void search_refresh();
  void search_clear();
  // 1 when the selected match was replaced (relayout), 0 when the call only
  // selected the next match.
  std::int32_t replace_current(std::string_view replacement);
  std::int32_t replace_all(std::string_view replacement);

  // ---- Clipboard ----
  // The selection's text; empty when nothing is selected. A non-empty copy
  // also keeps the selection's blocks with that text as the internal copy
  // (replacing the previous one), which outlives opening another document.
  std::string copy();
  // Mode 0, no internal copy, or a text that is not the internal copy's
  // byte for byte: the text as typed. Otherwise the internal copy's blocks,
  // in mode 2 in the formatting at the caret (any other mode keeps theirs).
  void paste(std::int32_t mode, std::string_view text);
  // The page's paste fragment, in the formatting at the caret for mode 2.
  void paste_fragment(std::int32_t mode, std::span<const std::uint8_t> fragment);
  std::string selected_html();
  // Empty where the selection has no RTF form (a table cell, a picture).
  std::string selected_rtf();
  std::string selected_text();

  // Benchmarks only: while deferred, an edit leaves its relayout for
  // relayout_now(), so that the two can be timed apart. The shipped module
  // never defers.
  void set_relayout_deferred(bool deferred);
  void relayout_now();

  // ---- Lists ----
  // The list commands on the caret's region: text lists (markers written as
  // text) and list paragraphs. What changes the document lays it out again.
  // Without a document or a font set: 0 or empty, and nothing changes.
  // Markers 1., 2. ... (numbered != 0) or bullets on the selected paragraphs,
  // or off when they already show them; the number of paragraphs touched.
  std::int32_t text_list(std::int32_t numbered);
  std::int32_t text_list_clear();
  // The page's list code ("1.", "a)", "•" ...); 0 and no change for a code
  // that names no format.
  std::int32_t text_list_fmt(std::string_view code);
  // The caret item's list code; empty without a marker.
  std::string text_list_code();
  // 0 no marker, 1 a bullet, 2 a number.
  std::int32_t text_list_kind();
  // 1 when the caret stands at the start of a list paragraph (its level
  // moved by delta, clamped 1-6), else 0.
  std::int32_t change_list_level(std::int32_t delta);
  void set_number_type(std::string_view type);
  std::int32_t autocorrect_list();
  // Converts the region's lists (to_text != 0: to text lists), or those
  // overlapping [start, end) (negative offsets count as 0); the number of
  // paragraphs converted.
  std::int32_t convert_lists(std::int32_t to_text);
  std::int32_t convert_lists_in(std::int32_t to_text, std::int32_t start, std::int32_t end);

  // ---- Formulas (engine_formula.cpp) ----
  // The formula box's one structural editor and the formula settings that
  // its view and every formula image made for the document share. The
  // editor calls do nothing (and answer 0 or empty) without an editor; those
  // that lay the formula out also need the font set. Code points that are
  // not Unicode scalar values are ignored (a fence side becomes ".").
  // A blank text opens an empty editor, any other its formula, the cursor at
  // the end; an open editor is replaced.
  void math_begin(std::string_view text);
  void math_end();
  // The view record JSON; "{}" without an editor or a font set.
  std::string math_render();
  std::string math_latex();
  std::string math_selected_latex();
  void math_char(std::int32_t code_point);
  // 0 fraction, 1 square root, 2 superscript, 3 subscript, 4 n-th root.
  void math_insert(std::int32_t kind);
  void math_insert_latex(std::string_view text);
  void math_func(std::string_view name);
  void math_bigop(std::int32_t code_point);
  void math_accent(std::int32_t kind);  // clamped to 0..5
  void math_fenced(std::int32_t open, std::int32_t close);
  // Rows and columns clamped to 1..8, the kind to 0..5.
  void math_matrix(std::int32_t rows, std::int32_t columns, std::int32_t kind);
  // 0 add row, 1 delete row, 2 add column, 3 delete column; 1 when the
  // matrix changed.
  std::int32_t math_matrix_op(std::int32_t op);
  // Direction >= 0: right (down); < 0: left (up).
  void math_nav(std::int32_t direction);
  void math_vnav(std::int32_t direction);
  void math_select(std::int32_t direction);
  void math_select_all();
  std::int32_t math_has_selection();
  // A point of the view (pixels): the cursor there, or the selection to it.
  void math_click(float x, float y);
  void math_extend(float x, float y);
  void math_backspace();
  void math_delete();
  void math_delete_selection();
  std::int32_t math_undo();
  std::int32_t math_redo();
  // 1 when there was a selection to restyle; the font clamped to 0..8.
  std::int32_t math_bold_selection();
  std::int32_t math_italic_selection();
  std::int32_t math_font_selection(std::int32_t font);
  // The settings: the family as given (blank: "Cambria"); the size clamped
  // to [4, 200] points (NaN keeps it); bold 0 or 1; italic the value's low
  // byte (0 upright, 1 italic, anything else automatic).
  void set_formula_font(std::string_view family);
  void set_formula_size(float points);
  void set_formula_bold(std::int32_t flag);
  void set_formula_italic(std::int32_t value);
  snapshot::FormulaSettings formula_settings();
  // Formulas in the document (a negative position counts as 0). Inserting
  // and replacing need the font set and do nothing for a text that draws
  // nothing; both lay the document out again.
  void insert_formula(std::string_view text);
  void set_formula(std::int32_t position, std::string_view text);
  // The picture's formula text (empty without one) and size (12 without one).
  std::string formula_latex(std::int32_t position);
  float formula_size(std::int32_t position);
  // Every `$...$` and `$$...$$` passage of the active region that covers no
  // object becomes a formula picture (a passage alone on its line gets a tab
  // before it, and with `grid` not 0 its paragraph the word tab grid first),
  // as one undo step; the number converted.
  std::int32_t convert_dollar_math(std::int32_t grid);
  // ---- Structure: named styles, lists, tables, regions and links ----
  // Edits need fonts and a document and lay the document out again; without
  // them every call answers its neutral value and changes nothing. A JSON
  // answer that would grow past the JSON limit is its neutral value ("[]")
  // instead: it stops being written at the limit, so a table of thousands
  // of columns over many pages costs no more than the limit.
  // Tab (+1) and Shift+Tab (-1) on the caret's text-list item; 1 when the
  // key was for the list (its level changed, the list renumbered).
  std::int32_t text_list_indent(std::int32_t delta);
  // The rectangles of the list markers linked to the selected marker, as
  // [{"page","x","y","w","h"}, ...] with 3 decimals.
  std::string list_link_rects();
  // The selection's rectangles, per line and, in tables, per cell; "[]"
  // without a selection.
  std::string sel_rects();
  // Named styles. The names as [{"n":name,"l":label}, ...]; a style's
  // attributes as {"attribute":"value", ...} in ascending order ("{}" for a
  // name no style has); the caret paragraph's own style name, or empty.
  std::string style_names();
  std::string style_attrs(std::string_view name);
  std::string current_style();
  // An empty name takes the selected paragraphs' style away.
  void apply_style(std::string_view name);
  // From its setting text: name, label, then "attribute=value" lines.
  void add_style(std::string_view spec);
  void delete_style(std::string_view name);

  // Paragraph lists: bullets or numbers on the selected paragraphs, off
  // where they already show them.
  void toggle_bullet();
  void toggle_numbered();

  // Tables: the caret's table, row, column or cell. Counts below 1 are 1;
  // row and column indices go to the editor's range checks as they are;
  // `above` and `left` are flags (not 0: above, left).
  void insert_table(std::int32_t rows, std::int32_t columns);
  void insert_row(std::int32_t above);
  void insert_column(std::int32_t left);
  void delete_row();
  void delete_column();
  void delete_table();
  // 1 when cells were merged (only cells of one row merge) or split.
  std::int32_t merge_cells();
  std::int32_t split_cell();
  // 0 cell, 1 row, 3 column, anything else the table; no relayout.
  std::int32_t select_table_part(std::int32_t part);
  std::int32_t select_row_at(std::int32_t table_start, std::int32_t row);
  std::int32_t select_column_at(std::int32_t table_start, std::int32_t column);
  void set_table_border(std::string_view mode);
  // 0xRRGGBB (negative: the colour stays) and a width in points (0 or less,
  // or not a finite number: the width stays).
  void set_table_border_style(std::int32_t colour, float width);
  // Strictly between 0 and 100: that per cent; anything else full width.
  void set_table_width(float percent);
  // 0xRRGGBB on the selected cells; negative removes the fill.
  void set_cell_background(std::int32_t colour);
  // Comma-separated column widths in points for the caret's table.
  void set_col_spans(std::string_view spec);
  // -2 not in a table, -1 full width, otherwise the width in per cent.
  float table_state();
  // The caret's table per page: [{"page","x":[edges],"yTop","yBot"}, ...];
  // every table: the same with "tableStart" and "rows":[[index,top,bottom]].
  std::string table_guides();
  std::string all_table_guides();

  // Header and footer regions: 0 body, 1 header, 2 footer.
  std::int32_t region();
  // 1 or 2 enters that region (the editor decides whether a missing one is
  // made), anything else goes back to the body; a non-negative offset is
  // where the caret goes. The active region afterwards.
  std::int32_t enter_region(std::int32_t region, std::int32_t offset);
  // 1 when the document now has page numbers.
  std::int32_t toggle_page_number();
  // The eleven page-number fields joined by U+001F; empty without page
  // numbers.
  std::string page_number_state();
  void set_page_number(std::string_view spec);

  // The selection's link (any address; opening refuses non-web ones); an
  // empty address removes it.
  void apply_hyperlink(std::string_view address);

  // Tests only: a smaller JSON limit, so that the cut shows on small input.
  void set_json_limit(std::size_t bytes) { json_limit_ = bytes; }

  // Test access: whether a document is open and its state (no other call
  // may run while the reference is used).
  bool has_document();
  EngineState* state_for_tests();
  const snapshot::fontset::FontSet* font_set_for_tests();

 private:
  // Lays the open document out again and resizes the signature lists. An
  // edit's relayout redoes only the pages the editor's report of what it
  // touched can change; a whole one (a new document, other options, marks
  // or fonts) lays out everything.
  enum class Pass { edit, whole };
  void relayout(EngineState& state, const snapshot::fontset::FontSet& fonts, Pass pass = Pass::edit);
  std::int32_t install(udf_model::Document document, bool lay_out = true);
  std::int32_t open_file(std::span<const std::uint8_t> udf, bool lay_out);
  // The shared steps of the editing and formatting calls: with fonts and a
  // document, `fn` runs on the document, then relayout when it answers true.
  bool edit(editor_core::FnRef<bool(EngineState&)> fn);
  // Lists: runs a list command and lays out again when it answered non-zero.
  template <class Op>
  std::int32_t list_edit(Op&& op);

  Cell<std::vector<snapshot::fontset::FaceBytes>> pending_;
  Cell<std::optional<snapshot::fontset::FontSet>> fonts_;
  Cell<std::optional<EngineState>> document_;
  bool relayout_deferred_ = false;
  bool relayout_pending_ = false;
  // A document opened by open_unlaid that has not been laid out yet.
  bool first_layout_pending_ = false;

  // Formulas: the settings as the page set them.
  struct FormulaConfig {
    std::string family;
    float size = 12.0f;
    std::uint8_t italic = 255;
    std::uint8_t bold = 0;
  };
  template <class Op>
  auto with_math(Op&& op);
  Cell<std::optional<math::edit::MathEditor>> math_editor_;
  Cell<FormulaConfig> formula_config_;
  // The text and blocks of the last non-empty copy.
  struct InternalCopy {
    std::string text;
    std::vector<editor_core::PasteBlock> blocks;
  };
  Cell<std::optional<InternalCopy>> internal_copy_;
  std::size_t json_limit_ = kJsonAnswerLimit;
};

}  // namespace editor_wasm
