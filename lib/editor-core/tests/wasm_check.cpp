// Built only for the engine module: runs the editor's checks inside wasm32
// (libc++, 32-bit offsets): the Turkish case, case-change mode, search fold
// and match, and text-list marker tables, and two property seeds, whose
// content.xml and caret trace the Node side compares with the native
// program's.
#include <cstdint>
#include <string>

#include "base/number_text.h"
#include "editor_core/editor.h"
#include "editor_core/media.h"
#include "editor_core/named_styles.h"
#include "editor_core/testing/caret_property.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/property.h"
#include "editor_core/testing/typing_property.h"
#include "ribbon_cases.h"
#include "text_cases.h"
#include "udf_model/testing/doc_generator.h"

#define CHECK(cond)               \
  do {                            \
    if (!(cond)) return __LINE__; \
  } while (0)

namespace {

std::string g_xml;
std::string g_typing_xml;

int check_offsets() {
  static_assert(sizeof(editor_core::Offset) == 4, "the engine module has 32-bit offsets");
  udf_model::Document doc = udf_model::Document::blank();
  doc.text = U"ab\n";
  udf_model::Inline::Run run;
  run.start = 0xFFFFFFF0u;
  run.length = 0x20u;
  doc.elements[0].paragraph()->inlines.push_back(udf_model::Inline{run});
  editor_core::Editor ed(doc);
  ed.snapshot();
  ed.shift_starts(0, 0x7FFFFFFF);  // saturates: kept whole for undo
  ed.clamp_offsets(1, 0xFFFFFFFFu);
  ed.undo();
  CHECK(ed.doc == doc);
  return 0;
}

int check_number_text() {
  CHECK(base::format_fixed(2.5, 0) == "2");
  CHECK(base::format_fixed(0.25, 1) == "0.2");
  CHECK(base::format_fixed(10.35f, 1) == "10.4");
  CHECK(base::format_fixed(50.0, 1) == "50.0");
  return 0;
}

int check_case_and_marker_tables() {
  int mismatches = 0;
  const auto count = [&](const std::string&) { ++mismatches; };
  editor_core_cases::check_case_examples(count);
  editor_core_cases::check_marker_examples(count);
  editor_core_cases::check_mode_examples(count);
  editor_core_cases::check_fold_examples(count);
  editor_core_cases::check_match_examples(count);
  CHECK(mismatches == 0);
  return 0;
}

std::uint64_t g_caret_trace = 0;

int check_caret_property() {
  editor_core::testing::CaretPropertyOptions options;
  options.seed = 5;
  const auto result = editor_core::testing::run_caret_property(options);
  CHECK(result.error.empty());
  g_caret_trace = result.trace;
  return 0;
}

int check_property() {
  editor_core::testing::PropertyOptions options;
  options.seed = 5;
  const auto result = editor_core::testing::run_property(options);
  CHECK(result.error.empty());
  g_xml = result.final_xml;
  return 0;
}

int check_typing_property() {
  editor_core::testing::TypingPropertyOptions options;
  options.seed = 5;
  const auto result = editor_core::testing::run_typing_property(options);
  CHECK(result.error.empty());
  g_typing_xml = result.final_xml;
  return 0;
}

// Rich copy and paste with 32-bit offsets: the whole body of a generated
// document copied and pasted into blank documents at once and piece by
// piece gives the same state, a copy of the paste pastes the same again,
// and the HTML and RTF copies are made.
int check_rich_copy() {
  udf_model::testing::GeneratorOptions options;
  options.seed = 3;
  options.body_chars = 6000;
  editor_core::Editor ed(udf_model::testing::generate_document(options));
  const auto body = ed.body_caret_bounds();
  CHECK(body.has_value());
  ed.set_selection(body->first, body->second);
  CHECK(ed.selected_html().size() > 1000);
  const auto blocks = ed.selected_blocks();
  editor_core::Editor fast(udf_model::Document::blank());
  editor_core::Editor slow(udf_model::Document::blank());
  slow.paste_per_segment = true;
  fast.insert_fragment_blocks(blocks);
  slow.insert_fragment_blocks(blocks);
  CHECK(fast.capture() == slow.capture());
  CHECK(editor_core::testing::check_invariants(fast).empty());
  fast.set_selection(0, static_cast<editor_core::Offset>(fast.doc.text.size()));
  const auto second = fast.selected_blocks();
  editor_core::Editor again(udf_model::Document::blank());
  again.insert_fragment_blocks(second);
  again.set_selection(0, static_cast<editor_core::Offset>(again.doc.text.size()));
  CHECK(again.selected_blocks() == second);
  ed.set_selection(body->first, body->first + 200);
  const auto rtf = ed.selected_rtf();
  CHECK(!rtf || rtf->starts_with("{\\rtf1"));
  return 0;
}

}  // namespace

extern "C" void __wasm_call_ctors(void);

extern "C" __attribute__((export_name("editor_core_check"))) int editor_core_check() {
  __wasm_call_ctors();
  for (int (*check)() :
       {check_offsets, check_number_text, check_case_and_marker_tables, check_caret_property, check_property,
        check_typing_property, check_rich_copy}) {
    if (const int line = check()) return line;
  }
  return 0;
}

// 500 snapshots, each after a change of one paragraph (its runs restyled and
// one character typed into it), on a generated document of `pages` pages.
// Answers the bytes the history counts, or 0 when an entry was lost early.
extern "C" __attribute__((export_name("editor_core_history_bytes"))) std::uint32_t editor_core_history_bytes(
    std::uint32_t pages) {
  editor_core::Editor ed(udf_model::testing::generate_pages(pages));
  std::vector<editor_core::ParaSpan> tops;
  for (const auto& s : ed.paragraph_spans())
    if (s.kind == 0 && !s.no_runs && s.end - s.start > 2) tops.push_back(s);
  for (std::size_t i = 0; i < 500; ++i) {
    const auto span = tops[(i * 37) % tops.size()];
    ed.snapshot();
    ed.apply_char_style_range(span.start, span.end, [](udf_model::CharStyle& s) { s.bold = !s.bold; });
    ed.splice_buffer(span.start + 1, span.start + 1, U"ş");
    ed.shift_starts(span.start + 1, 1);
    ed.grow_run_in_elements(span.start + 1, 1, true);
  }
  if (ed.undo_count() != 500) return 0;
  return static_cast<std::uint32_t>(ed.history_bytes());
}

// The caret property seed's trace of region, anchor, caret and cell ranges.
extern "C" __attribute__((export_name("editor_core_caret_trace"))) std::uint64_t editor_core_caret_trace() {
  return g_caret_trace;
}

extern "C" __attribute__((export_name("editor_core_xml"))) const char* editor_core_xml() { return g_xml.data(); }
extern "C" __attribute__((export_name("editor_core_xml_size"))) std::uint32_t editor_core_xml_size() {
  return static_cast<std::uint32_t>(g_xml.size());
}

// The typing property seed's content.xml.
extern "C" __attribute__((export_name("editor_core_typing_xml"))) const char* editor_core_typing_xml() {
  return g_typing_xml.data();
}
extern "C" __attribute__((export_name("editor_core_typing_xml_size"))) std::uint32_t editor_core_typing_xml_size() {
  return static_cast<std::uint32_t>(g_typing_xml.size());
}

// The keys of the native benchmarks, for a Node script to time in the
// module (bench/editor-core/typing_wasm.mjs): an editor over a generated
// document of `pages` pages, the caret in the middle of the body.
namespace {
editor_core::Editor* g_bench = nullptr;
editor_core::Offset g_bench_at = 0;
}  // namespace

extern "C" __attribute__((export_name("editor_core_bench_open"))) void editor_core_bench_open(std::uint32_t pages) {
  delete g_bench;
  g_bench = new editor_core::Editor(udf_model::testing::generate_pages(pages));
  const auto& spans = g_bench->paragraph_spans();
  for (std::size_t i = spans.size() / 2; i < spans.size(); ++i) {
    if (spans[i].kind == 0 && !spans[i].no_runs && spans[i].end - spans[i].start > 8 && spans[i - 1].kind == 0 &&
        !spans[i - 1].no_runs) {
      g_bench_at = spans[i].start;
      break;
    }
  }
}

// 0 a typed character, 1 Enter, 2 a joining Backspace, 3 Delete, 4 a word
// delete, each after placing the caret; 5 a character continuing a run.
extern "C" __attribute__((export_name("editor_core_bench_key"))) void editor_core_bench_key(std::uint32_t key) {
  if (g_bench == nullptr) return;
  if (key != 5) g_bench->set_caret(key == 2 ? g_bench_at : g_bench_at + 4);
  switch (key) {
    case 1: g_bench->press_enter(); break;
    case 2: g_bench->backspace(); break;
    case 3: g_bench->delete_forward(); break;
    case 4: g_bench->delete_word_back(); break;
    default: g_bench->insert(U"ş"); break;
  }
}

extern "C" __attribute__((export_name("editor_core_bench_undo"))) void editor_core_bench_undo() {
  if (g_bench != nullptr) g_bench->undo();
}

// The changes of styles_media_bench.cpp, each with its undo, on the editor
// editor_core_bench_open made, for bench/editor-core/styles_media_wasm.mjs:
// 0 gives every body paragraph the style "Gövde" (once, before timing),
// 1 inserts a picture at the body's start, 2 deletes that style.
extern "C" __attribute__((export_name("editor_core_bench_styles_media"))) void editor_core_bench_styles_media(
    std::uint32_t op) {
  if (g_bench == nullptr) return;
  editor_core::Editor& ed = *g_bench;
  const auto body = ed.body_caret_bounds();
  switch (op) {
    case 0:
      editor_core::add_style(ed, "Gövde", "Gövde metni", {{"size", "13"}, {"family", "Arial"}});
      ed.set_selection(body ? body->first : 0, body ? body->second : ed.doc.text.size());
      editor_core::apply_paragraph_resolver(ed, "Gövde");
      return;
    case 1:
      ed.set_caret(body ? body->first : 0);
      editor_core::insert_image_exact(ed, "iVBORw0KGgo=", 120.0f, 80.0f);
      break;
    default:
      editor_core::delete_style(ed, "Gövde");
      break;
  }
  ed.undo();
}

// The table operations of the native benchmarks, for a Node script to time
// in the module (bench/editor-core/tables_wasm.mjs): an editor over a
// generated 30-page document holding a rows × 6 table in the middle.
#include "editor_core/table_selection.h"
#include "editor_core/tables.h"

namespace {
std::size_t g_bench_table = 0;
std::size_t g_bench_rows = 0;
}  // namespace

extern "C" __attribute__((export_name("editor_core_bench_table_open"))) void editor_core_bench_table_open(
    std::uint32_t rows) {
  editor_core_bench_open(30);
  g_bench->set_caret(g_bench_at);
  editor_core::tables::insert_table_internal_opts(*g_bench, rows, 6, true);
  g_bench_table = editor_core::tables::caret_cell(*g_bench)->table;
  g_bench_rows = rows;
}

// Places the caret (and for 5 merges the two cells first) for operation
// `op`: 0 insert a row, 1 delete a row, 2 insert a column, 3 delete a
// column, 4 merge two cells, 5 split a merged cell, 6 select a column, 7 the
// border style, 8 Tab in the last cell.
extern "C" __attribute__((export_name("editor_core_bench_table_place"))) void editor_core_bench_table_place(
    std::uint32_t op) {
  namespace tables = editor_core::tables;
  if (g_bench == nullptr) return;
  const std::size_t middle = g_bench_rows / 2;
  if (op == 4 || op == 5) {
    const auto first = tables::cell_range(*g_bench, g_bench_table, middle, 1);
    const auto second = tables::cell_range(*g_bench, g_bench_table, middle, 2);
    if (first && second) g_bench->set_selection(first->first, second->first);
    if (op == 5) {
      tables::merge_cells(*g_bench);
      tables::caret_into_cell(*g_bench, g_bench_table, middle, 1);
    }
    return;
  }
  if (op == 8) {
    tables::caret_into_cell(*g_bench, g_bench_table, g_bench_rows - 1, 5);
    return;
  }
  tables::caret_into_cell(*g_bench, g_bench_table, middle, 2);
}

extern "C" __attribute__((export_name("editor_core_bench_table_op"))) void editor_core_bench_table_op(
    std::uint32_t op) {
  namespace tables = editor_core::tables;
  if (g_bench == nullptr) return;
  switch (op) {
    case 0: tables::insert_row(*g_bench, false); break;
    case 1: tables::delete_row(*g_bench); break;
    case 2: tables::insert_column(*g_bench, true); break;
    case 3: tables::delete_column(*g_bench); break;
    case 4: tables::merge_cells(*g_bench); break;
    case 5: tables::split_cell(*g_bench); break;
    case 6: tables::select_column(*g_bench); break;
    case 7: tables::set_table_border_style(*g_bench, udf_model::Color(0xFF336699u), 1.5f); break;
    default: tables::cell_tab(*g_bench, true); break;
  }
}

// Lists: a text list of `items` numbered items for bench/editor-core/
// list_wasm.mjs, which times in the module what list_bench.cpp times
// natively: 0 Enter at the end of item 2 with the list's continuation, 1 and
// 2 converting every list to list paragraphs and back; undone by
// editor_core_bench_undo.
extern "C" __attribute__((export_name("editor_core_bench_list_open"))) void editor_core_bench_list_open(
    std::uint32_t items) {
  udf_model::Document doc = udf_model::Document::blank();
  doc.elements.clear();
  for (std::uint32_t i = 0; i < items; ++i) {
    udf_model::Inline::Run run;
    run.start = doc.text.size();
    const std::u32string line = U"Dava dilekçesinin " + std::u32string(1, U'a' + i % 26) + U" maddesi\n";
    run.length = line.size();
    doc.text += line;
    udf_model::Paragraph p;
    p.inlines.push_back(udf_model::Inline{std::move(run)});
    doc.elements.push_back(udf_model::Element{std::move(p)});
  }
  delete g_bench;
  g_bench = new editor_core::Editor(std::move(doc));
  g_bench->set_selection(0, g_bench->doc.text.size() - 1);
  g_bench->insert_text_list(true);
  g_bench_at = g_bench->region_spans()[1].end - 1;
}

extern "C" __attribute__((export_name("editor_core_bench_list"))) void editor_core_bench_list(std::uint32_t what) {
  if (g_bench == nullptr) return;
  g_bench->set_caret(what == 0 ? g_bench_at : 0);
  if (what == 0) {
    g_bench->press_enter();
    g_bench->continue_text_list();
  } else {
    g_bench->convert_all_lists(what == 2);
  }
}

// Rich copy and paste of the whole body, for bench/editor-core/rich_copy_wasm.mjs:
// opens a generated document of `pages` pages (body text only with
// `text_only`, as the RTF form needs) and selects its body.
extern "C" __attribute__((export_name("editor_core_bench_rich_open"))) void editor_core_bench_rich_open(
    std::uint32_t pages, std::uint32_t text_only) {
  delete g_bench;
  if (text_only != 0) {
    udf_model::testing::GeneratorOptions options;
    options.body_chars = std::size_t{pages} * 3400;
    options.tables = false;
    options.images = false;
    g_bench = new editor_core::Editor(udf_model::testing::generate_document(options));
  } else {
    g_bench = new editor_core::Editor(udf_model::testing::generate_pages(pages));
  }
  const auto body = g_bench->body_caret_bounds();
  g_bench->set_selection(body ? body->first : 0, body ? body->second : g_bench->doc.text.size());
}

// 0 the HTML copy, 1 the RTF copy, 2 the fragment, 3 the fragment pasted
// into a blank document; the size of what it made.
extern "C" __attribute__((export_name("editor_core_bench_rich"))) std::uint32_t editor_core_bench_rich(
    std::uint32_t what) {
  if (g_bench == nullptr) return 0;
  switch (what) {
    case 0: return static_cast<std::uint32_t>(g_bench->selected_html().size());
    case 1: return static_cast<std::uint32_t>(g_bench->selected_rtf().value_or("").size());
    case 2: return static_cast<std::uint32_t>(g_bench->selected_blocks().size());
    default: {
      editor_core::Editor blank(udf_model::Document::blank());
      blank.insert_fragment_blocks(g_bench->selected_blocks());
      return static_cast<std::uint32_t>(blank.doc.text.size());
    }
  }
}
