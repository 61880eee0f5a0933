// The structure calls of the engine: named styles, the remaining list
// commands, tables, header and footer regions with page numbers, links and
// the selection's rectangles. Each runs the editor's operation on the open
// document and lays it out again when it may have changed it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "editor_core/iteration.h"
#include "editor_core/named_styles.h"
#include "editor_core/page_setup.h"
#include "editor_core/table_selection.h"
#include "editor_core/tables.h"
#include "editor_wasm/engine.h"
#include "editor_wasm/json_out.h"
#include "editor_wasm/setting_texts.h"
#include "udf_model/color.h"

namespace editor_wasm {

namespace {

using editor_core::Editor;
using editor_core::Offset;

// Carries the structural part of Engine, whose methods come in two forms. Reading calls borrow the
// document, answer an empty value when none is open, and drop JSON that outgrows json_limit_ in
// favour of an empty list or object, so a cut-off text never leaves. Changing calls hand edit() a
// lambda whose bool says whether the document may have changed; where a result is wanted, the
// lambda writes it to a local preset to 0. The table selecting calls stand between the two: they
// borrow the document and move the selection directly, without edit().
constexpr std::string_view kEmptyList = "[]";
constexpr std::string_view kEmptyObject = "{}";
constexpr std::string_view kBorderColor = "borderColor";

// Offsets from the page: a negative one is the text's start, one past the
// text its end.
Offset offset_arg(const Editor& editor, std::int32_t value) {
  // In a text of 10, an argument of -3 gives 0, 25 gives 10, and 10 itself is kept as the position
  // after the last character.
  if (value < 0) return 0;
  return std::min<Offset>(static_cast<Offset>(value), editor.doc.text.size());
}

// Row and column indices go to the editor's range checks as they are: a
// negative one becomes an index no table has.
std::size_t index_arg(std::int32_t value) { return static_cast<std::size_t>(static_cast<std::int64_t>(value)); }

// Rectangles as [{"page","x","y","w","h"}, ...] with 3 decimals; "[]" when
// the text would grow past `limit`.
std::string rects_json(std::span<const layout::HighlightRect> rects, std::size_t limit) {
  RectsJson json(limit);
  json.add(rects);
  return json.take();
}

// The start of each table cell of the region the selection reaches: the
// cells its non-empty ranges overlap and, in a whole-cell selection, those
// of its empty ranges; in document order, each once.
std::vector<Offset> selected_cell_starts(const Editor& editor) {
  // Non-empty ranges are matched against the region's spans in one pass later, while an empty
  // range overlaps nothing and has to be resolved to its owning span one at a time.
  std::vector<std::pair<Offset, Offset>> ranges;
  std::vector<editor_core::ParaSpan> spans;
  for (const auto& range : editor.selection_ranges()) {
    if (range.first < range.second) {
      ranges.push_back(range);
    } else if (editor.whole_cells) {
      // An empty range counts only in a whole-cell selection; otherwise it is a plain caret and
      // selects no cell. A range without an owner is skipped.
      if (const auto owner = editor.region_owner(range.first)) spans.push_back(*owner);
    }
  }
  if (!ranges.empty()) {
    auto overlapping = editor.region_spans();
    // Filters the copied span list in place, leaving the spans that some range touches.
    editor_core::retain_overlapping(overlapping, ranges);
    spans.insert(spans.end(), overlapping.begin(), overlapping.end());
  }
  // Owners of empty ranges were added before the overlapping spans, so the list is not yet in text
  // order. The duplicate test below compares neighbours only and would miss repeats without this
  // sort.
  std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  std::vector<Offset> out;
  const editor_core::ParaSpan* last = nullptr;
  for (const auto& span : spans) {
    if (span.kind != editor_core::ParaSpan::kTableCell) continue;
    // A cell with several paragraphs has one span for each, all with the same element, row and
    // cell. If spans start at 10, 14 and 20 and the first two share a cell, the result is 10 and
    // 20.
    if (last != nullptr && last->element == span.element && last->row == span.row && last->cell == span.cell) continue;
    out.push_back(span.start);
    // Points into spans, which must therefore not grow or be reordered while this loop runs.
    last = &span;
  }
  return out;
}

}  // namespace

// ---- Lists ----------------------------------------------------------------------

std::int32_t Engine::text_list_indent(std::int32_t delta) {
  // Stays 0 if the lambda is not run, which gives the caller the same answer as a refused change.
  std::int32_t answer = 0;
  edit([&](EngineState& s) {
    answer = s.editor.text_list_indent(delta) ? 1 : 0;
    // A refusal is reported as no change, so nothing is laid out for it.
    return answer != 0;
  });
  return answer;
}

std::string Engine::list_link_rects() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return std::string(kEmptyList);
  const EngineState& state = **doc;
  std::vector<layout::HighlightRect> rects;
  for (const auto& [from, to] : state.editor.linked_list_markers()) {
    // One marker range may give several rectangles; they are joined into one flat list, so the
    // answer does not tell which marker a rectangle belongs to.
    auto piece = state.caret_index.selection_rects(from, to);
    rects.insert(rects.end(), piece.begin(), piece.end());
  }
  return rects_json(rects, json_limit_);
}

// ---- Links and selection rectangles ------------------------------------------------

std::string Engine::sel_rects() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return std::string(kEmptyList);
  const EngineState& state = **doc;
  const Editor& editor = state.editor;
  const auto ranges = editor.selection_ranges();
  // A whole-cell selection of empty cells has only empty ranges and still
  // paints its cells.
  const bool any = editor.whole_cells ||
                   std::any_of(ranges.begin(), ranges.end(), [](const auto& r) { return r.first != r.second; });
  // A plain caret ends here, with whole_cells off and each range empty.
  if (!any) return std::string(kEmptyList);
  return rects_json(state.caret_index.selection_rects_cells(ranges, editor.whole_cells), json_limit_);
}


// ---- Named styles ---------------------------------------------------------------

std::string Engine::style_names() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return std::string(kEmptyList);
  JsonOut json;
  json.begin_array();
  for (const auto& [name, label] : editor_core::style_list((*doc)->editor)) {
    json.begin_object().key("n").string(name).key("l").string(label).end_object();
    // Checked after each style, so the text stops growing soon after passing the limit. The
    // half-built array is thrown away because it would not parse.
    if (json.text().size() > json_limit_) return std::string(kEmptyList);
  }
  json.end_array();
  return json.take();
}

std::string Engine::style_attrs(std::string_view name) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return std::string(kEmptyObject);
  JsonOut json;
  json.begin_object();
  // The keys come from the style itself, so the object has no fixed set of members.
  for (const auto& [key, value] : editor_core::style_attrs((*doc)->editor, name)) {
    json.key(key).string(value);
    if (json.text().size() > json_limit_) return std::string(kEmptyObject);
  }
  json.end_object();
  return json.take();
}

std::string Engine::current_style() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  // An empty string stands both for no open document and for a paragraph that yields no style
  // name.
  return editor_core::current_paragraph_resolver((*doc)->editor).value_or(std::string());
}

void Engine::apply_style(std::string_view name) {
  edit([&](EngineState& s) {
    // An empty name is turned into no name at all, the counterpart of current_style answering an
    // empty string when there is none.
    editor_core::apply_paragraph_resolver(s.editor, name.empty() ? std::nullopt : std::optional(name));
    return true;
  });
}

void Engine::add_style(std::string_view spec) {
  const StyleSpec style = parse_style_spec(spec);
  udf_model::AttrMap attrs;
  // A key given twice keeps its last value: with 10 and then 12 under one key, 12 remains.
  for (const auto& [key, value] : style.attrs) attrs.insert_or_assign(key, value);
  edit([&](EngineState& s) {
    // The attributes are moved out of the enclosing call, so this lambda can deliver them only
    // once; a second run would find the map emptied.
    editor_core::add_style(s.editor, style.name, std::string_view(style.label), std::move(attrs));
    return true;
  });
}

void Engine::delete_style(std::string_view name) {
  // Reports a change whatever the editor did with the name, so a name that matches no style is
  // still treated as a possible change.
  edit([&](EngineState& s) {
    editor_core::delete_style(s.editor, name);
    return true;
  });
}

// ---- Paragraph lists ---------------------------------------------------------------

void Engine::toggle_bullet() {
  // The toggle's effect is not examined here, so a change is reported each time.
  edit([](EngineState& s) {
    s.editor.toggle_bullet();
    return true;
  });
}

void Engine::toggle_numbered() {
  edit([](EngineState& s) {
    s.editor.toggle_numbered();
    return true;
  });
}

// ---- Tables -----------------------------------------------------------------------

void Engine::insert_table(std::int32_t rows, std::int32_t columns) {
  // Raises counts below 1 to 1 before the unsigned cast, where -1 would become an enormous number.
  // A request for 0 rows and 3 columns makes a table of 1 by 3; there is no upper bound at this
  // point.
  const auto count = [](std::int32_t n) { return static_cast<std::uint64_t>(std::max(n, 1)); };
  edit([&](EngineState& s) {
    editor_core::tables::insert_table(s.editor, count(rows), count(columns));
    return true;
  });
}

void Engine::insert_row(std::int32_t above) {
  edit([&](EngineState& s) {
    // Any non-zero argument means above and 0 means the other side; insert_column reads its
    // argument the same way for left.
    editor_core::tables::insert_row(s.editor, above != 0);
    return true;
  });
}

void Engine::insert_column(std::int32_t left) {
  edit([&](EngineState& s) {
    editor_core::tables::insert_column(s.editor, left != 0);
    return true;
  });
}

void Engine::delete_row() {
  edit([](EngineState& s) {
    editor_core::tables::delete_row(s.editor);
    return true;
  });
}

void Engine::delete_column() {
  edit([](EngineState& s) {
    editor_core::tables::delete_column(s.editor);
    return true;
  });
}

void Engine::delete_table() {
  edit([](EngineState& s) {
    editor_core::tables::delete_table(s.editor);
    return true;
  });
}

std::int32_t Engine::merge_cells() {
  std::int32_t answer = 0;
  edit([&](EngineState& s) {
    // The editor's verdict serves twice: as the caller's answer and, below, as the sign of whether
    // the document changed.
    answer = editor_core::tables::merge_cells(s.editor) ? 1 : 0;
    return answer != 0;
  });
  return answer;
}

std::int32_t Engine::split_cell() {
  std::int32_t answer = 0;
  edit([&](EngineState& s) {
    answer = editor_core::tables::split_cell(s.editor) ? 1 : 0;
    return answer != 0;
  });
  return answer;
}

std::int32_t Engine::select_table_part(std::int32_t part) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return 0;
  // A mutable editor is taken from the borrowed document without edit(), because selecting moves
  // the selection and leaves the text and its layout as they are.
  Editor& editor = (*doc)->editor;
  namespace t = editor_core::tables;
  switch (part) {
    // The codes are 0 for the cell, 1 for the row and 3 for the column. The default takes the
    // rest, so 2, and also an unknown or negative code, selects the whole table.
    case 0: return t::select_cell(editor) ? 1 : 0;
    case 1: return t::select_row(editor) ? 1 : 0;
    case 3: return t::select_column(editor) ? 1 : 0;
    default: return t::select_table(editor) ? 1 : 0;
  }
}

std::int32_t Engine::select_row_at(std::int32_t table_start, std::int32_t row) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return 0;
  Editor& editor = (*doc)->editor;
  // The table's start is clamped into the text, but the row is not clamped: -1 becomes the largest
  // index and is left for the editor to refuse, giving 0.
  return editor_core::tables::select_row_at(editor, offset_arg(editor, table_start), index_arg(row)) ? 1 : 0;
}

std::int32_t Engine::select_column_at(std::int32_t table_start, std::int32_t column) {
  auto doc = document_.borrow();
  if (!doc->has_value()) return 0;
  Editor& editor = (*doc)->editor;
  return editor_core::tables::select_column_at(editor, offset_arg(editor, table_start), index_arg(column)) ? 1 : 0;
}

void Engine::set_table_border(std::string_view mode) {
  edit([&](EngineState& s) {
    editor_core::tables::set_table_border(s.editor, mode);
    return true;
  });
}

void Engine::set_table_border_style(std::int32_t colour, float width) {
  // Negative means keep, so 0 is a real colour here and not a missing one.
  const bool keep_colour = colour < 0;
  // NaN and the infinities would pass a plain "0 or less" test.
  const bool keep_width = !(std::isfinite(width) && width > 0);
  // Nothing was asked for, so it leaves before edit() is entered. This also guarantees that at
  // least one of the two values is new in the code below.
  if (keep_colour && keep_width) return;
  edit([&](EngineState& s) {
    Editor& editor = s.editor;
    const auto at = editor_core::tables::caret_cell(editor);
    // With the caret outside a table there is nothing to style, and false keeps this from counting
    // as a change.
    if (!at) return false;
    // The editor writes the width unless it is not finite, and the colour
    // always (none removes it): a width to keep goes as NaN, a colour to
    // keep is put back cell by cell into the same undo entry.
    const std::optional<float> new_width =
        keep_width ? std::optional(std::numeric_limits<float>::quiet_NaN()) : std::optional(width);
    // With a new colour a single call is enough, because a width to keep can travel along as NaN.
    if (!keep_colour) {
      editor_core::tables::set_table_border_style(editor, udf_model::Color(static_cast<std::uint32_t>(colour)),
                                                  new_width);
      return true;
    }
    // Must be collected before the style call, which removes the colours. It is indexed by row and
    // then by cell, with nullopt for a cell that had no colour of its own, so that such a cell
    // does not gain one.
    std::vector<std::vector<std::optional<std::string>>> colours;
    for (const auto& row : editor.doc.elements[at->table].table()->rows) {
      auto& out = colours.emplace_back();
      for (const auto& cell : row.cells) {
        const auto it = cell.attrs.find(std::string_view(kBorderColor));
        out.push_back(it == cell.attrs.end() ? std::nullopt : std::optional(it->second));
      }
    }
    // The width is a real one here, since keeping both values has already returned. For colour -1
    // and width 2, this writes 2 and clears the colours, and the saved ones are then put back.
    editor_core::tables::set_table_border_style(editor, std::nullopt, new_width);
    // When no cell had a colour there is nothing to put back, and the second change to the table
    // is skipped.
    const bool any = std::any_of(colours.begin(), colours.end(), [](const auto& row) {
      return std::any_of(row.begin(), row.end(), [](const auto& c) { return c.has_value(); });
    });
    if (any) {
      editor.change_element(at->table, [&](udf_model::Element& e) {
        auto& rows = e.table()->rows;
        // Both loops are bounded by the saved grid as well as by the table, so neither can be
        // indexed past its end if their shapes differ.
        for (std::size_t r = 0; r < rows.size() && r < colours.size(); ++r) {
          for (std::size_t k = 0; k < rows[r].cells.size() && k < colours[r].size(); ++k) {
            if (colours[r][k]) rows[r].cells[k].attrs.insert_or_assign(std::string(kBorderColor), *colours[r][k]);
          }
        }
      });
    }
    return true;
  });
}

void Engine::set_table_width(float percent) {
  // Only a share strictly between 0 and 100 is a preferred width: 50 is kept, while 0, 100 and -5
  // become none. NaN fails both comparisons and becomes none too.
  const std::optional<float> width = percent > 0 && percent < 100 ? std::optional(percent) : std::nullopt;
  edit([&](EngineState& s) {
    editor_core::tables::set_table_preferred_width(s.editor, width);
    return true;
  });
}

void Engine::set_cell_background(std::int32_t colour) {
  // A negative colour means no fill; 0 is passed on as a colour.
  const auto fill =
      colour < 0 ? std::nullopt : std::optional(udf_model::Color(static_cast<std::uint32_t>(colour)));
  edit([&](EngineState& s) {
    Editor& editor = s.editor;
    // The editor fills the caret's cell: the caret visits one place in each
    // selected cell, in one undo group, and the selection is put back.
    const auto targets = selected_cell_starts(editor);
    // No selected cell was found, as with a plain caret, so the fill is applied once where the
    // caret stands.
    if (targets.empty()) {
      editor_core::tables::set_cell_background(editor, fill);
      return true;
    }
    // The loop overwrites caret and anchor, so the whole selection is saved first, including the
    // extra ranges, the whole-cell flag and its origin.
    const Offset anchor = editor.anchor, caret = editor.caret;
    auto extra = editor.extra_ranges;
    const bool whole = editor.whole_cells;
    const auto origin = editor.cell_origin;
    editor.open_group();
    for (const Offset at : targets) {
      // Both ends move together, so the main selection is collapsed at the start of the cell. The
      // starts were collected before the loop, so this relies on a fill leaving text offsets
      // unchanged.
      editor.caret = editor.anchor = at;
      editor_core::tables::set_cell_background(editor, fill);
    }
    editor.close_group();
    editor.anchor = anchor;
    editor.caret = caret;
    editor.extra_ranges = std::move(extra);
    editor.whole_cells = whole;
    editor.cell_origin = origin;
    return true;
  });
}

void Engine::set_col_spans(std::string_view spec) {
  // A width past the float range becomes infinite, which the editor refuses.
  std::vector<float> weights;
  for (const double w : parse_col_spans(spec)) {
    const double max = std::numeric_limits<float>::max();
    // The range is tested before the cast because converting a double that float cannot hold is
    // undefined. With a float limit near 3.4e38, 1e39 becomes plus infinity and -1e39 minus
    // infinity; NaN converts as NaN.
    weights.push_back(std::fabs(w) <= max || std::isnan(w) ? static_cast<float>(w)
                                                            : std::copysign(std::numeric_limits<float>::infinity(), w));
  }
  edit([&](EngineState& s) {
    editor_core::tables::set_table_column_spans(s.editor, weights);
    return true;
  });
}

float Engine::table_state() {
  auto doc = document_.borrow();
  // The single float carries three cases: -2 for no document or a caret outside a table, -1 for a
  // table without a preferred width, and otherwise the percentage.
  if (!doc->has_value()) return -2.0f;
  const auto state = editor_core::tables::table_state((*doc)->editor);
  switch (state.kind) {
    case editor_core::tables::TableState::Kind::Outside: return -2.0f;
    case editor_core::tables::TableState::Kind::NoWidth: return -1.0f;
    case editor_core::tables::TableState::Kind::Width: return state.percent;
  }
  // Reached only if kind holds none of the listed values; it then counts as outside a table.
  return -2.0f;
}

namespace {

// Writes one guide for both guide calls. With all set it adds the table's start and its rows,
// which the call for the current table leaves out.
void guide_json(JsonOut& json, std::size_t page, const layout::TableGuide& guide, bool all) {
  json.begin_object();
  json.key("page").integer(static_cast<std::int64_t>(page));
  if (all) json.key("tableStart").integer(static_cast<std::int64_t>(guide.table_start));
  json.key("x").begin_array();
  for (const float x : *guide.x) json.number(x, 2);
  json.end_array();
  json.key("yTop").number(guide.y_top, 2);
  json.key("yBot").number(guide.y_bot, 2);
  if (all) {
    json.key("rows").begin_array();
    for (const auto& row : guide.rows) {
      // Each row is a bare array of index, top and bottom, so a reader must go by position and not
      // by key.
      json.begin_array().integer(static_cast<std::int64_t>(row.row)).number(row.top, 2).number(row.bottom, 2).end_array();
    }
    json.end_array();
  }
  json.end_object();
}

}  // namespace

std::string Engine::table_guides() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return std::string(kEmptyList);
  const EngineState& state = **doc;
  // No start means the caret is in no table, which gives an empty list and not an error.
  const auto start = editor_core::tables::current_table_start(state.editor);
  if (!start) return std::string(kEmptyList);
  JsonOut json;
  json.begin_array();
  for (std::size_t p = 0; p < state.layout.pages.size(); ++p) {
    for (const auto& guide : state.layout.pages[p].table_guides) {
      // A table that runs over several pages can have a guide on each, all with the same start, so
      // the search goes on after the first match.
      if (guide.table_start != *start) continue;
      guide_json(json, p, guide, false);
      if (json.text().size() > json_limit_) return std::string(kEmptyList);
    }
  }
  json.end_array();
  return json.take();
}

std::string Engine::all_table_guides() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return std::string(kEmptyList);
  const EngineState& state = **doc;
  JsonOut json;
  json.begin_array();
  for (std::size_t p = 0; p < state.layout.pages.size(); ++p) {
    for (const auto& guide : state.layout.pages[p].table_guides) {
      // Guides of different tables are mixed in page order, and tableStart is what tells them
      // apart.
      guide_json(json, p, guide, true);
      if (json.text().size() > json_limit_) return std::string(kEmptyList);
    }
  }
  json.end_array();
  return json.take();
}

// ---- Header and footer regions, page numbers --------------------------------------------

std::int32_t Engine::region() {
  auto doc = document_.borrow();
  // 0 is also the answer without a document, so it does not prove that one is open.
  return doc->has_value() ? (*doc)->editor.region : 0;
}

std::int32_t Engine::enter_region(std::int32_t region, std::int32_t offset) {
  std::int32_t answer = 0;
  edit([&](EngineState& s) {
    Editor& editor = s.editor;
    // A negative offset means no place was given. It is tested here because offset_arg would turn
    // it into the start of the text.
    const std::optional<Offset> at = offset < 0 ? std::nullopt : std::optional(offset_arg(editor, offset));
    // Tested before the cast to eight bits, where 257 would turn into 1. Values other than 1 and 2
    // leave the region.
    if (region == 1 || region == 2) {
      editor.enter_region(static_cast<std::uint8_t>(region), at);
    } else {
      editor.exit_region(at);
    }
    // Read back from the editor, so the caller learns the region that is really active and not the
    // one it asked for.
    answer = editor.region;
    return true;
  });
  return answer;
}

std::int32_t Engine::toggle_page_number() {
  std::int32_t answer = 0;
  edit([&](EngineState& s) {
    // Unlike in merge_cells, a 0 here does not mean that nothing changed, so the lambda reports a
    // change either way.
    answer = editor_core::toggle_page_number(s.editor) ? 1 : 0;
    return true;
  });
  return answer;
}

std::string Engine::page_number_state() {
  auto doc = document_.borrow();
  if (!doc->has_value()) return {};
  const auto config = editor_core::page_number_config((*doc)->editor);
  if (!config) return {};
  // Copies field by field what set_page_number copies the other way. A setting added to one must
  // be added to the other, or it is lost when the state is read and written back.
  PageNumberSpec spec;
  spec.alignment = config->position;
  spec.show_total = config->show_total;
  spec.separator = config->separator;
  spec.before = config->fore_text;
  spec.after = config->after_text;
  spec.first = config->start_number;
  spec.hide_first = config->hide_first;
  spec.hide_single = config->hide_single;
  spec.size = config->font_size;
  spec.bold = config->bold;
  spec.italic = config->italic;
  return write_page_number_spec(spec);
}

void Engine::set_page_number(std::string_view text) {
  // Parsed before edit() is entered, so the lambda only hands over a finished configuration.
  const PageNumberSpec spec = parse_page_number_spec(text);
  editor_core::PageNumberConfig config;
  config.position = static_cast<std::uint8_t>(spec.alignment);
  config.show_total = spec.show_total;
  config.separator = spec.separator;
  config.fore_text = spec.before;
  config.after_text = spec.after;
  config.start_number = spec.first;
  config.hide_first = spec.hide_first;
  config.hide_single = spec.hide_single;
  config.font_size = spec.size;
  config.bold = spec.bold;
  config.italic = spec.italic;
  edit([&](EngineState& s) {
    editor_core::set_page_number(s.editor, config);
    return true;
  });
}

// ---- Links ------------------------------------------------------------------------------

void Engine::apply_hyperlink(std::string_view address) {
  // The address arrives as UTF-8 while the editor takes 32-bit characters, so it is decoded once
  // before the edit.
  const std::u32string url = base::decode_utf8(address);
  edit([&](EngineState& s) {
    s.editor.apply_hyperlink(url);
    return true;
  });
}

}  // namespace editor_wasm
