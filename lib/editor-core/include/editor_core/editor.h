// The editing engine's one stateful object: a document with its selection,
// typing state, editing region, undo and redo histories and search state.
// Every editing operation is a member of Editor or a free function over it.
//
// THE RULE FOR CHANGING `doc`. The document's page format, text, element
// tree and named styles change only through the Editor members in the
// section "Changing the document" below (splice_buffer, shift_starts,
// shift_elements, clamp_offsets, apply_run_in_range, apply_char_style_range,
// grow_run_in_elements, prune_empty_runs, change_element, erase_attribute,
// change_paragraph, insert_elements, remove_elements, replace_elements,
// change_page, change_styles), never by writing to `doc` directly. Each of
// them:
//  - records what it replaces into the newest undo entry (and the newest redo
//    entry), also when the operation took no snapshot of its own (typing and
//    delete runs, save-time repairs), so that undo and redo give exactly the
//    state that a full copy taken at the snapshot would give;
//  - keeps the state's cost (the undo budget's measure) up to date;
//  - drops the cached spans.
// Functions that take an Editor (the tree clean-up of offsets.h) are built on
// these members; a change they cannot express gets a member of its own here
// that records what it replaces. Reading `doc` is always fine. The other
// document fields (format id,
// resolver, kept extras, archive entries, trailing terminator) are not part
// of the history and may be written directly. A change that bypasses the
// rule is caught by the property tests' shadow history of full copies.
//
// Spans from paragraph_spans() and top_level_spans() are positional: compute
// them afresh after every change and never keep them across one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor_core/function_ref.h"
#include "editor_core/history.h"
#include "editor_core/paste.h"
#include "editor_core/runs.h"
#include "editor_core/spans.h"
#include "editor_core/text_list.h"
#include "udf_model/document.h"

namespace editor_core {

// A full copy of the state that undo restores: what a snapshot stands for.
// The history itself keeps journals (history.h); the full copy serves the
// shadow history of the tests and callers that compare states.
struct Snapshot {
  udf_model::PageFormat page;
  std::u32string text;
  std::vector<udf_model::Element> elements;
  std::vector<udf_model::NamedStyle> styles;
  Offset anchor = 0;
  Offset caret = 0;
  std::uint8_t region = 0;
  bool operator==(const Snapshot&) const = default;
};

// Limits of the undo history: the newest entry is always kept.
inline constexpr std::size_t kUndoEntryLimit = 500;
inline constexpr std::size_t kUndoCostBudget = 0x10000000;
// Inside the engine module the history also drops its oldest entries while
// it holds more than this many bytes: a guard against running out of memory
// with very large documents, past the budget above.
inline constexpr std::size_t kModuleHistoryBytes = std::size_t{160} << 20;

// The undo budget's measure of a state: the text's UTF-8 bytes plus the tree
// cost. Styles, run style fields and names are not counted.
namespace snapshot_cost {
// The key and value byte lengths of every entry.
std::size_t raw_cost(const udf_model::AttrMap& attrs);
// A paragraph: its attributes, 64 per inline and each inline's attributes;
// a table: its attributes, each row's, each cell's and the cells' elements;
// a container: its attributes and its children.
std::size_t walk(const std::vector<udf_model::Element>& elements);
std::size_t element(const udf_model::Element& element);
// The UTF-8 byte length of the text (what encode_utf8 writes).
std::size_t text_bytes(std::u32string_view text);
}  // namespace snapshot_cost

// A text-list marker found in the region's paragraph list: the paragraph's
// index in region_spans(), the marker's start (the paragraph's start) and
// its length in characters, the TAB included.
struct TextListItem {
  std::size_t index = 0;
  Offset start = 0;
  Offset length = 0;
  bool operator==(const TextListItem&) const = default;
};

// What the document's changes touched since the report was last cleared,
// for a relayout that lays out only that part: filled by the members that
// change the document (the rule below) and by undo and redo, from the same
// changes their journals record.
struct LayoutTouch {
  bool any = false;   // something changed
  bool full = false;  // the page format or the named styles changed
  // The top-level elements changed, inserted or standing where others were
  // removed, as indices of the current list: [first, end). An empty range
  // (first == end) says elements were removed before `first`.
  std::size_t first = 0;
  std::size_t end = 0;
  bool elements = false;  // whether [first, end) says anything
  // The text changed, in offsets of the current text: [text_from, text_to).
  // Text before text_from is as it was; text from text_to on is the old
  // text moved by the change in length.
  Offset text_from = 0;
  Offset text_to = 0;
  bool text = false;
};

// A `$...$` or `$$...$$` passage of the text that can become a formula.
struct DollarSpan {
  std::string latex;   // the text between the delimiters, trimmed (UTF-8)
  Offset start = 0;    // the opening "$"
  Offset end = 0;      // just after the closing delimiter
  bool alone = false;  // only tabs and spaces between it and its line's ends
  bool operator==(const DollarSpan&) const = default;
};

// The passages of `text`, scanned from its start: an unescaped "$" or "$$"
// whose content neither starts with a blank nor is blank, closed by the same
// delimiter within 301 characters, unescaped and not after a tab or space,
// on the same line and not followed by a digit ("$5 and $6" stays text).
std::vector<DollarSpan> find_dollar_spans(std::u32string_view text);

class Editor;

// Test-only: told of every history call before the editor acts on it, and
// shown the state right after undo or redo restored it (before the selection
// is settled). The shadow history of full copies implements it.
class HistoryProbe {
 public:
  virtual ~HistoryProbe() = default;
  virtual void on_snapshot(const Editor& editor) = 0;
  virtual void on_undo(const Editor& editor) = 0;
  virtual void on_redo(const Editor& editor) = 0;
  virtual void on_open_group() = 0;
  virtual void on_close_group() = 0;
  virtual void on_restored(const Editor& editor) = 0;
};

class Editor {
 public:
  static constexpr std::uint8_t kRegionBody = 0;
  static constexpr std::uint8_t kRegionHeader = 1;
  static constexpr std::uint8_t kRegionFooter = 2;

  // An editor over a document just parsed or created blank. A body without
  // any top-level paragraph gets an empty one (before the first footer, else
  // at the end, with a newline of its own when something follows), so that
  // typed text has a place; `dirty` stays false.
  explicit Editor(udf_model::Document document);

  // ---- State, read and written directly (except `doc`: see the rule) ----
  udf_model::Document doc;
  Offset anchor = 0;  // the fixed end of the selection
  Offset caret = 0;   // the moving end; where typing happens
  // The further per-cell ranges of a multi-cell table selection.
  std::vector<std::pair<Offset, Offset>> extra_ranges;
  bool whole_cells = false;
  std::optional<Offset> cell_origin;
  // The style that text typed next receives; none: the surrounding run's.
  std::optional<udf_model::CharStyle> typing_style;
  std::uint8_t region = kRegionBody;  // 0 body, 1 header, 2 footer
  // The last edit typed one character, not a newline: the next such
  // character typed into an empty selection joins the same undo entry.
  bool typing_run = false;
  // 0 none; 1 the last edit was a one-character Backspace, 2 a forward Delete.
  std::uint8_t delete_run = 0;
  bool dirty = false;  // changed since opened or last saved
  std::string search_query;
  bool search_match_case = false;
  std::vector<std::pair<Offset, Offset>> search_matches;  // end exclusive
  std::optional<std::size_t> search_current;

  // ---- Undo history ----
  // Starts an undo entry for the edit that follows (inside an undo group only
  // the group's first call does). Resets delete_run.
  void snapshot();
  // Step back or forward one entry; nothing at all when there is none.
  void undo();
  void redo();
  bool can_undo() const { return !history_.undo.empty(); }
  bool can_redo() const { return !history_.redo.empty(); }
  // Undo groups make several snapshotted steps one entry. Closing one that
  // is not open leaves the depth at 0; closing the outermost ends the typing
  // run and the group's snapshot.
  void open_group();
  void close_group();
  std::uint32_t group_depth() const { return history_.group_depth; }
  bool group_snapshotted() const { return history_.group_snapshotted; }
  std::size_t undo_count() const { return history_.undo.size(); }
  std::size_t redo_count() const { return history_.redo.size(); }
  // The cost of each undo entry, oldest first, and their saturating total.
  const std::deque<std::size_t>& undo_costs() const { return history_.undo_costs; }
  std::size_t undo_cost() const { return history_.undo_cost; }
  // The cost of the current state, kept up to date by the rule.
  std::size_t state_cost() const;
  // The heap bytes the undo and redo entries hold, as the history counts them.
  std::size_t history_bytes() const { return history_.bytes(); }
  // A full copy of the current state.
  Snapshot capture() const;

  // ---- Spans of the current document (cached until the next change) ----
  const std::vector<ParaSpan>& paragraph_spans() const;
  const std::vector<TopSpan>& top_level_spans() const;
  // The smallest inline start and largest inline end inside the top-level
  // element `index`; none without inlines or past the list. Unlike the spans
  // these are kept through edits, so a question asked after every key finds
  // the elements a range touches without a walk of the whole tree.
  std::optional<std::pair<Offset, Offset>> element_extent(std::size_t index) const {
    if (index >= doc.elements.size()) return std::nullopt;
    if (!bounds_valid_) ensure_bounds();
    const Bounds& b = bounds_[index];
    if (b.none) return std::nullopt;
    return std::pair{b.low, b.high};
  }

  // ---- Caret and selection (caret.cpp) ----
  // Every placement keeps the caret inside the current region and resets
  // the selection state (typing and delete runs, typing style, the
  // multi-cell fields); set_caret also keeps it off the body's final
  // paragraph terminator.
  void set_caret(Offset offset);
  // Both ends clamped to the region, not snapped.
  void set_selection(Offset anchor_offset, Offset caret_offset);
  // Moves the caret and keeps the anchor; between cells of different rows
  // of one table the selection becomes the rectangle of cells (one range
  // per cell: the first in anchor/caret, the rest in extra_ranges) and the
  // real anchor is kept in cell_origin for the next extension.
  void extend_to(Offset offset);
  // The offset limited to the region's caret range (to the text without one).
  Offset clamp_to_region(Offset offset) const;
  // In the body, an offset just after the final terminator moves back one,
  // unless an empty last paragraph owns that position.
  Offset snap_off_terminator(Offset offset) const;
  // One character; a text-list marker is crossed as a unit (Left from just
  // after a marker first selects it).
  void move_left(bool extend);
  void move_right(bool extend);
  // To the previous or next word start, from the caret.
  void move_word_left(bool extend);
  void move_word_right(bool extend);
  void move_doc_start(bool extend);
  void move_doc_end(bool extend);
  // The word around the offset (a position just after a word selects it),
  // else the one character under it.
  void select_word_at(Offset offset);
  // The paragraph's text around the offset, without its newline.
  void select_line_at(Offset offset);
  // (min, max) of anchor and caret.
  std::pair<Offset, Offset> selection_bounds() const;
  // The selection and the extra ranges, sorted by start, then end.
  std::vector<std::pair<Offset, Offset>> selection_ranges() const;
  // The styled pieces between the selection bounds.
  std::vector<RunSegment> selected_runs() const;
  // The text of every non-empty selected range, ranges joined by newlines.
  std::u32string selected_text() const;
  // Ends typing and delete runs and forgets the typing style and the
  // multi-cell selection fields.
  void reset_selection_state();

  // ---- Regions: body 0, header 1, footer 2 (regions.cpp) ----
  // Any other `region` value behaves as the body.
  // The paragraph spans of the current region, in document order; like
  // paragraph_spans(), valid until the next change of the document.
  const std::vector<ParaSpan>& region_spans() const;
  // The last span of the region that starts at or before the offset.
  std::optional<ParaSpan> region_owner(Offset offset) const;
  // The caret range (low, high) of the body: after the header's text, up to
  // just before the newline that ends the body; none without a header or
  // footer.
  std::optional<std::pair<Offset, Offset>> body_caret_bounds() const;
  // The caret range of the current region; none for a missing header or
  // footer (and for the body of a document with neither).
  std::optional<std::pair<Offset, Offset>> region_caret_bounds() const;
  // Makes `code` (1 header, 2 footer, anything else the body) the region,
  // creating a missing header or footer as an undoable edit, and puts the
  // caret at its start or at `offset` clamped into it. False, and back in
  // the body, when the container holds no text.
  bool enter_region(std::uint8_t code, std::optional<Offset> offset = std::nullopt);
  // Back to the body, the caret at `offset` clamped into the body, or at the
  // body's first paragraph.
  void exit_region(std::optional<Offset> offset = std::nullopt);
  // Creates the header (true) or footer container when the document has
  // none: one paragraph holding one newline, after an undo snapshot.
  void ensure_hf_element(bool header);
  // After undo and redo: a region whose container is gone becomes the body,
  // and anchor and caret are clamped into the region.
  void clamp_selection_to_region();

  // ---- Text lists (list_queries.cpp) ----
  // The marker of the region's paragraph that starts at or before the offset.
  std::optional<TextListItem> text_list_item_at(Offset offset) const;
  // The caret paragraph's marker: 0 none, 1 a bullet, 2 numbered.
  std::uint8_t text_list_marker_kind() const;
  // The format of the item at `index` of a paragraph list, its numbering
  // decided by the first item of its run of adjacent siblings.
  static std::optional<text_list::ListFormat> resolve_list_format(const std::vector<ParaSpan>& list,
                                                                  std::size_t index, std::u32string_view chars);
  std::optional<text_list::ListFormat> current_text_list_format() const;
  // With exactly one marker selected, the ranges of every marker of its list
  // (the neighbours with markers of the same category); otherwise empty.
  std::vector<std::pair<Offset, Offset>> linked_list_markers() const;

  // ---- Typing (typing.cpp) ----
  // Types the text at the caret, replacing the selection. One character
  // (not a newline) typed into an empty selection right after another joins
  // its undo entry; everything else takes an entry of its own. Carriage
  // returns are dropped.
  void insert(std::u32string_view text);
  // Enter: in an empty bulleted or numbered item it ends the list (flags
  // cleared, the standard 18-point hanging indent undone) and inserts
  // nothing; otherwise a new paragraph that inherits every property.
  void press_enter();
  // Plain paste: each segment's text with the segment's style and
  // attributes, replacing the selection; one undo entry.
  void insert_styled(const std::vector<RunSegment>& segments);
  // The building blocks below take no snapshot and set no flag.
  // Inserts at the caret, splitting paragraphs at newlines, and moves the
  // caret behind the text.
  void insert_raw(std::u32string_view text);
  // Text without newlines at an offset: it joins the run before it, or at a
  // paragraph's start the run after it, or gets a default-style run.
  void insert_plain(Offset position, std::u32string_view text);
  // Splits the region's paragraph owning the offset with one newline (two
  // when the split is behind all its runs and a sibling follows, so that the
  // new empty paragraph has a character of its own). The caret stays.
  void split_paragraph(Offset position);
  // Replaces [start, end) by the text; new characters take the style at start.
  void splice_text(Offset start, Offset end, std::u32string_view text);
  // Bare newlines for new table cells: the caller builds their paragraphs.
  void insert_newlines(Offset position, Offset count);

  // ---- Deleting (deleting.cpp) ----
  // Backspace and Delete: the selection, else one character; consecutive
  // ones of the same key share an undo entry. They refuse silently at the
  // start or end of the document, the region and a table cell.
  void backspace();
  void delete_forward();
  // The selection, else back to the previous word start (never past the
  // region's or the cell's start) or forward to the next word start.
  void delete_word_back();
  void delete_word_forward();
  // Deletes the selection, cell by cell for a rectangle or a range over
  // several cells of one table, and collapses the caret to its start.
  void delete_selection_internal();
  // Deletes [from, to) without ever removing a cell's, header's or footer's
  // final newline: a range reaching into one from outside stops before it.
  // Joins the paragraphs whose separator went. A range over the whole body
  // leaves one empty paragraph between the headers and the footers. The
  // selection is left to the caller.
  void delete_range_internal(Offset from, Offset to);
  // Where delete_range_internal stops a range [from, to) outside the whole
  // body and whole document cases: at or before `to`; at or before `from`
  // when it would delete nothing.
  Offset deletion_end(Offset from, Offset to) const;
  // Joins sibling paragraphs that lost their separating newline and drops
  // run-less paragraphs whose position was deleted, until none is left.
  void merge_paragraphs_after_delete(Offset position);
  // Appends `second`'s inlines to `first`; when `second` had none, its
  // newline (the character at first's end) joins first's last run.
  static void merge_two_paragraphs(std::u32string_view chars, udf_model::Paragraph& first,
                                   const udf_model::Paragraph& second);
  // Cuts [start, end) from the text and the inlines, nothing more.
  void remove_text_range(Offset start, Offset end);
  // Backspace on a text-list marker (Delete too, when the selection is
  // exactly a marker): with the caret right after a marker it selects the
  // marker; with a marker selected it moves an item above level 1 up a
  // level, or removes a level-1 marker and renumbers the rest of its list.
  // False when the key is not about a marker.
  bool list_marker_backspace();

  // ---- Character and paragraph state for the ribbon (char_queries.cpp) ----
  // The typing style when set, else the style of the run covering the
  // character before the caret (the first character with the caret at 0),
  // else the default style.
  udf_model::CharStyle effective_caret_style() const;
  udf_model::CharStyle caret_char_style() const { return effective_caret_style(); }
  // With an empty selection the caret style's flag; otherwise true when at
  // least one text run overlaps the selection and every such run has it.
  bool selection_all_bold() const;
  bool selection_all_italic() const;
  bool selection_all_underline() const;
  bool selection_all_strike() const;
  bool selection_all_superscript() const;
  bool selection_all_subscript() const;
  // The one size of the selected runs (sizes within 0.01 pt count as one),
  // none when they differ or no run is selected; the caret style's size for
  // an empty selection.
  std::optional<float> selection_size_pt() const;
  // The caret paragraph's properties without its inlines and attributes; a
  // default paragraph when the caret's region has none.
  udf_model::Paragraph current_paragraph_style() const;
  std::uint8_t current_alignment() const;

  // ---- Case change (case_change.cpp) ----
  // Maps the selected text by the mode (case_change.h) as one undo entry,
  // keeping the character styles. Nothing, and no entry, when the text
  // stays the same. A mapping of equal length keeps the selection; one that
  // changes the length rewrites each styled piece of each paragraph on its
  // own, never a paragraph's newline nor a picture's, barcode's or formula's
  // character, and selects the changed text.
  void change_case(std::uint8_t mode);

  // ---- Search and replace (search.cpp) ----
  // Searches the whole text (every region, object characters too) and
  // forgets the current match; the number of matches. The query is UTF-8.
  std::size_t search(std::string_view query, bool match_case);
  // Recomputes the matches of the stored query after edits, keeping the
  // current match when one with the same range is still found. Nothing for
  // an empty query.
  void refresh_matches();
  void refresh_search() { refresh_matches(); }
  // Selects the first match at or after the selection's end (wrapping to
  // the first), or the last one ending at or before its start (wrapping to
  // the last), clamped to the current region; the selected range.
  std::optional<std::pair<Offset, Offset>> find_next();
  std::optional<std::pair<Offset, Offset>> find_prev();
  // With exactly a match selected, replaces it as one undo entry and selects
  // the next match; true. Otherwise, and for a match holding a newline or an
  // object's character (which replacing would cut or delete), only selects
  // the next match; false. Line breaks in the replacement become spaces.
  bool replace_current(std::u32string_view replacement);
  // Replaces every match but those holding a newline or an object's
  // character, as one undo entry; the number replaced.
  std::size_t replace_all(std::u32string_view replacement);
  void clear_search();

  // ---- Tab grid, hyperlinks and caret helpers (tabs_links.cpp) ----
  // Gives the caret paragraph left stops every 36 pt up to 540 pt when it
  // has no stop; false otherwise (and when the caret has no paragraph).
  bool apply_word_tab_grid();
  // Appends left stops at multiples of the step (at least 6 pt, finite)
  // after the largest stop, never below 0, up to 540 pt; false when none fits.
  bool extend_tab_grid(float step);
  // Sets the selected text's link to the trimmed address, or removes it
  // when that is empty; nothing for an empty selection.
  void apply_hyperlink(std::u32string_view url);
  // After a typed space or line feed: links the word before it when it
  // starts with "http://", "https://" or "www." (exact case).
  bool autolink_at_caret();
  // The link of the run covering the offset, else empty (UTF-8).
  std::string url_at(Offset offset) const;
  // A click: on a text-list marker selects it (true); otherwise set_caret.
  bool click_caret(Offset offset);
  // For a fragment paste: gives text no element reaches a paragraph (before
  // the first top-level footer) and keeps the caret before the text's final
  // newline, when it has one.
  void clamp_caret_before_final_newline();
  std::size_t text_len() const { return doc.text.size(); }
  // The family all selected runs share (the caret style's for an empty
  // selection); none when mixed or no run is selected.
  std::optional<std::string> selection_family() const;
  // ---- Paragraph lists: bullets and numbering kept in the paragraph's
  // attributes, drawn by the layout (paragraph_lists.cpp) ----
  // The targets are the caret's paragraph, or every paragraph of the region
  // the selection overlaps. Each target flips by its own state; switching on
  // gives the list geometry (hanging 18, left indent at least 36) unless the
  // paragraph already has a positive hanging, switching off removes it when
  // the hanging is 18. One undo entry, even without a target.
  void toggle_bullet();
  void toggle_numbered();
  // Makes the targets numbered items of the UDF NumberType given (empty:
  // decimal with a dot, the attribute removed). One undo entry.
  void set_list_number_type(std::string_view number_type);
  // The caret paragraph's NumberType; empty without one.
  std::string current_number_type() const;
  // Tab (+1) and Shift+Tab (-1) at the start of a bulleted or numbered item:
  // the level moves by `delta`, clamped to 1-6, and the left indent follows
  // (36 a level). False when the caret is not at such an item's start; an
  // undo entry only when the level changed.
  bool change_list_level(std::int32_t delta);

  // ---- Text-list editing: markers written as text (text_list_editing.cpp) ----
  // Gives the paragraphs the selection overlaps (at least the caret's)
  // markers 1, 2, 3 ... of the format at level 1 (left indent and hanging
  // 18, a tab stop at 18), or takes their markers and list geometry away
  // with no format, or when every one already shows the format. The number
  // of items touched; 0 and no undo entry when there is nothing to do.
  std::size_t apply_text_list(std::optional<text_list::ListFormat> format);
  std::size_t insert_text_list(bool numbered);  // "1." or "•"
  std::size_t insert_text_list_fmt(const text_list::ListFormat& format);
  std::size_t clear_text_list();
  // Tab (+1) and Shift+Tab (-1) at the start of an item or right after its
  // marker: the level (1-4, 18 points each) moves and the list renumbers.
  // False when the key is not for the list: no marker there, or Tab at
  // level 4 (Shift+Tab at level 1 is swallowed).
  bool text_list_indent(std::int32_t delta);
  // Writes fresh markers for the list around entry `index` of the region's
  // paragraph list (the adjacent siblings with markers), by level; the first
  // entry of that list, none when entry `index` has no marker. No snapshot.
  std::optional<std::size_t> renumber_text_list(std::size_t index);
  // Replaces the `old_length` marker characters at `start` by `text`
  // (nothing when they are equal). No snapshot.
  void replace_list_marker(Offset start, Offset old_length, std::u32string_view text);
  // One marker rewrite: the paragraph, how many characters at its start go
  // and what takes their place.
  struct MarkerEdit {
    ParaSpan span;
    Offset old_length = 0;
    std::u32string text;
  };
  // Gives every edit's paragraph its new marker, with the same result as
  // replace_list_marker applied to each from the last to the first (new
  // characters take the style of the paragraph's first run), and applies
  // `props` (edit index, paragraph) to each edit's paragraph: one splice of
  // the text and one pass over the inlines, so that a long list costs one
  // walk instead of one per marker; paragraphs that only move are recorded
  // for undo as shifts, not copies. Edits in document order, one per
  // paragraph, in one region. No snapshot.
  using MarkerProps = FnRef<void(std::size_t, udf_model::Paragraph&)>;
  void rewrite_list_markers(const std::vector<MarkerEdit>& edits, std::optional<MarkerProps> props = std::nullopt);
  // Test-only: rewrite_list_markers goes marker by marker (the reference).
  bool markers_one_by_one = false;
  // Right after press_enter split a list item: continues the list with the
  // next marker, or ends it (or moves it up a level) when the item was
  // empty. Joins the Enter's undo entry. False when not after an item.
  bool continue_text_list();

  // ---- Converting between the two list forms (list_conversion.cpp) ----
  // Text-list items (to_text false) become attribute lists, or bulleted and
  // numbered paragraphs (to_text true) get marker text and are renumbered
  // list by list; within `range` or the whole region. The caret stays on
  // its character. One undo entry, none when nothing was converted; the
  // number of paragraphs converted.
  std::size_t convert_lists_in(bool to_text, std::optional<std::pair<Offset, Offset>> range);
  std::size_t convert_all_lists(bool to_text);
  // After a typed space: "1. " (any digits), "- ", "* " or "• " alone at the
  // start of a plain paragraph makes it a numbered or bullet attribute list
  // item and removes the typed trigger. One undo entry of its own.
  bool autocorrect_list_at_caret();

  // ---- Page breaks (typing.cpp) ----
  // A page break at the caret, splitting its paragraph; in a table cell a
  // paragraph break instead, in the header or footer nothing.
  void insert_page_break();
  // Where text aimed at a page break's own position goes: the start of the
  // paragraph after it, which is created when missing.
  Offset escape_page_break_slot(Offset position);

  // ---- Formulas: pictures that keep their formula text (formula.cpp) ----
  // A formula picture ("image" with imageData, width, height, latexSource,
  // formulaSize and formulaDescent) at the caret, as insert_media_paragraph
  // places objects; one undo entry.
  void insert_formula(std::string_view png_base64, float width, float height, std::string_view latex, float size,
                      float descent);
  // Gives every picture at `position` (in the last paragraph of the tree
  // starting at or before it) the new formula, never smaller than 8 x 8
  // points; one undo entry. False, and nothing changed, without a picture.
  bool set_formula(Offset position, std::string_view png_base64, float width, float height, std::string_view latex,
                   float size, float descent);
  // The formula text and point size of the first picture at `position`;
  // none without one, and a size that is not a finite number is none.
  std::optional<std::string> formula_latex_at(Offset position) const;
  std::optional<float> formula_size_at(Offset position) const;
  // find_dollar_spans over the whole text.
  std::vector<DollarSpan> dollar_math_spans() const;
  // The passages a conversion may replace: those inside one paragraph of the
  // current region that cover no picture, barcode or other inline object
  // (deleting them would take the object with them).
  std::vector<DollarSpan> convertible_dollar_spans() const;

  // ---- Fragment paste and rich copy (paste.cpp, rich_export.cpp) ----
  // The paragraph piece [start, end) of a span: its paragraph's properties
  // (none when the path leads to none) and its styled text without
  // newlines (none with `no_runs`); no list form.
  PastePara paste_para(const ParaSpan& span, Offset start, Offset end, bool no_runs, std::u32string_view chars) const;
  // Pastes the blocks at the caret, replacing the selection, as one undo
  // entry. Nothing at all for no blocks, and nothing (no entry) when a table
  // block has more than 65,535 columns or kMaxPasteTableCells cells. In the
  // header or footer a table block pastes as its cells' paragraphs.
  void insert_fragment_blocks(const std::vector<PasteBlock>& blocks);
  // The paragraphs at the caret, the second and later ones as new paragraphs
  // with their own properties and list form. No snapshot.
  void insert_paras_at_caret(std::span<const PastePara> paragraphs);
  // The selection for other programs: an HTML fragment (empty for an empty
  // selection) and an RTF document (none when empty or when it touches a
  // table cell or an inline element), UTF-8 and ASCII.
  std::string selected_html() const;
  std::optional<std::string> selected_rtf() const;
  // The selection's ranges as a fragment, for pasting back.
  std::vector<PasteBlock> selected_blocks() const;
  // One exported paragraph piece and the styled text of a range, in HTML.
  ParaHtml para_html(const ParaSpan& span, Offset start, Offset end, bool no_runs) const;
  std::string runs_html(Offset start, Offset end) const;
  // Test-only: paste paragraph by paragraph and piece by piece (the
  // reference the one-splice paste is checked against).
  bool paste_per_segment = false;

  // ---- Changes for an incremental relayout ----
  // What changed since clear_layout_touch(); a relayout reads it and clears it.
  const LayoutTouch& layout_touch() const { return touch_; }
  void clear_layout_touch() { touch_ = LayoutTouch{}; }

  // Test-only: compute the spans afresh for every question.
  bool recompute_spans_always = false;
  // Test-only: sees the history calls (see HistoryProbe).
  HistoryProbe* history_probe = nullptr;

  // ---- Changing the document (the rule above) ----
  // Text: replaces the characters [from, to) (clamped as splice_buffer does).
  // The tree is not touched: shift or collapse offsets separately.
  void splice_buffer(Offset from, Offset to, std::u32string_view replacement);
  // The run operations of runs.h over the whole tree.
  void shift_starts(Offset at, std::ptrdiff_t delta);
  // Every inline inside the top-level elements [first, last) moves by
  // `delta` (saturating as above): a batch of edits that moves stretches of
  // the tree by different amounts shifts each stretch once.
  void shift_elements(std::size_t first, std::size_t last, std::ptrdiff_t delta);
  void clamp_offsets(Offset from, Offset to);
  void apply_run_in_range(Offset from, Offset to, FnRef<void(udf_model::Inline::Run&)> action);
  void apply_char_style_range(Offset from, Offset to, FnRef<void(udf_model::CharStyle&)> action);
  bool grow_run_in_elements(Offset position, Offset count, bool prefer_before);
  void prune_empty_runs();
  // Any change inside the top-level element `index` (nothing when it does
  // not exist). `fn` gets the element and may change anything in it, but not
  // the element list around it, and calls no other member of this section.
  template <class F>
  void change_element(std::size_t index, F&& fn) {
    if (index >= doc.elements.size()) return;
    const std::uint64_t before = begin_element_change(index);
    fn(doc.elements[index]);
    end_element_change(index, before);
  }
  // Erases the attribute `key` where it has the value `value` from the
  // paragraphs and text runs inside the top-level element `index`; how many
  // it erased. Only the erased values are recorded, so the undo entry stays
  // small however large the element or the number of elements so changed.
  std::size_t erase_attribute(std::size_t index, std::string_view key, std::string_view value);
  // The paragraph at a span's path; false (and no change) when it does not
  // resolve.
  template <class F>
  bool change_paragraph(const ParaSpan& path, F&& fn) {
    if (paragraph_ref(doc.elements, path) == nullptr) return false;
    change_element(path.element, [&](udf_model::Element&) { fn(*paragraph_mut(doc.elements, path)); });
    return true;
  }
  // Structure of the top-level list. Indices past the end are clamped.
  void insert_elements(std::size_t index, std::vector<udf_model::Element> elements);
  void remove_elements(std::size_t index, std::size_t count);
  void replace_elements(std::size_t index, std::size_t count, std::vector<udf_model::Element> elements);
  template <class F>
  void change_page(F&& fn) {
    record_page();
    fn(doc.page);
    changed();
  }
  template <class F>
  void change_styles(F&& fn) {
    record_styles();
    fn(doc.styles);
    changed();
  }

 private:
  std::uint64_t begin_element_change(std::size_t index);
  void end_element_change(std::size_t index, std::uint64_t cost_before);
  void shift_starts_in(std::size_t first, std::size_t last, Offset at, std::ptrdiff_t delta);
  void record_page();
  void record_styles();
  void record(journal::Step step);
  bool recording() const { return history_.recording(); }
  void changed() { para_valid_ = top_valid_ = region_valid_ = boxes_valid_ = false; }
  void add_tree_cost(std::uint64_t before, std::uint64_t after);
  // Puts the steps' old values back, last step first; what they take out
  // becomes `out`, the journal that goes the other way.
  void replay(HistoryEntry& entry, HistoryEntry& out);
  void settle_after_restore();
  void trim_history();
  // The joins after a deletion, from spans that equal the current tree's.
  // False when it dropped a run-less paragraph or gave up.
  bool merge_paragraphs_with(Offset position, std::vector<ParaSpan> spans);
  // The smallest inline start and largest inline end inside each top-level
  // element, kept through the rule's own changes so that the passes skip
  // elements an edit cannot touch.
  struct Bounds {
    bool none = true;  // no inline inside
    Offset low = kMaxOffset;
    Offset high = 0;
  };
  static Bounds bounds_of(const udf_model::Element& element);
  void ensure_bounds() const;
  void refresh_bounds(std::size_t index);

  // The index in `spans` of the last span starting at or before the offset.
  static std::optional<std::size_t> last_starting_at_or_before(const std::vector<ParaSpan>& spans, bool sorted,
                                                                Offset offset);
  std::optional<std::size_t> region_index_at(Offset offset) const;
  // The first characters of a paragraph, where its marker would be.
  std::u32string_view marker_window(const ParaSpan& span) const;
  // The text spans of the top-level "header" and "footer" containers that
  // have text, as the caret ranges need them.
  struct RegionBoxes {
    bool any_header = false, any_footer = false;
    Offset header_end = 0;    // the largest end among the headers
    Offset footer_start = 0;  // the smallest start among the footers
    std::optional<std::pair<Offset, Offset>> first_header, first_footer;
  };
  const RegionBoxes& region_boxes() const;

  // The layout touch report: top-level elements [index, index + removed)
  // became `inserted` new ones; text [from, from + removed) became
  // `inserted` characters.
  void touch_elements(std::size_t index, std::size_t removed, std::size_t inserted);
  void touch_text(Offset from, Offset removed, Offset inserted);
  void touch_all() { touch_.any = touch_.full = true; }
  LayoutTouch touch_;
  History history_;
  std::uint64_t cost_ = 0;  // the current state's cost
  mutable bool para_sorted_ = true;  // the cached spans' starts never decrease
  mutable bool region_valid_ = false;
  mutable std::uint8_t region_key_ = 0;  // the region the cached region spans are of
  mutable bool region_sorted_ = true;
  mutable std::vector<ParaSpan> region_spans_;
  mutable bool boxes_valid_ = false;
  mutable RegionBoxes boxes_;
  mutable bool para_valid_ = false;
  mutable bool top_valid_ = false;
  mutable std::vector<ParaSpan> para_spans_;
  mutable std::vector<TopSpan> top_spans_;
  mutable bool bounds_valid_ = false;
  mutable std::vector<Bounds> bounds_;
};

// A pasted paragraph's list form: the page's list code ("1.", "a)", "•" ...)
// makes it a bulleted or numbered paragraph (an unknown code gives the
// default numbering); the level counts 0 as 1 and is capped at 4.
void apply_paste_list(udf_model::Paragraph& paragraph, std::u32string_view code, std::uint8_t level);

}  // namespace editor_core
