// The incremental relayout against a whole layout: generated documents with
// every feature (tables crossing pages with repeated header rows, headers
// and footers, page numbers with the total, page breaks, attribute and text
// lists, pictures, a background, the verification footer, named styles),
// edited at random by the editing engine with undo and redo; after every
// edit the relayout from what the editor reports must equal a whole layout
// of the edited document, bit for bit, and so must the caret index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>

#include "editor_core/editor.h"
#include "editor_core/tables.h"
#include "layout/caret_index.h"
#include "layout/document.h"
#include "layout/formatting_marks.h"
#include "layout/relayout.h"
#include "relayout_support.h"
#include "test_fonts.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using editor_core::Editor;
using layout::LayoutResult;
using relayout_test::Rng;

// One number seeds both the document generator and the random edits, so a row's seed sets up the
// text as well as what is done to it.
struct EditCase {
  std::uint64_t seed;
  bool marks;
  bool optimized;
  std::uint8_t region;      // the region the editor enters now and then
  bool late_regions;        // header and footer from page 3 on
  bool styles;              // named styles resolved (five of them), else two: stored elements
  bool shared_background;   // a background from image data (else a built-in one)
};

// Starts from the generator's document and sets, by the row's flags, what varies between rows:
// late headers and footers, the number of named styles and the kind of background. A document
// generated without a background stays without one.
udf_model::Document make_document(const EditCase& s) {
  udf_model::testing::GeneratorOptions g;
  g.seed = s.seed;
  g.body_chars = 10000;
  g.text_lists = true;
  udf_model::Document doc = udf_model::testing::generate_document(g);
  for (udf_model::Element& e : doc.elements) {
    if (auto* c = e.container(); c != nullptr && s.late_regions && (c->name == "header" || c->name == "footer")) {
      c->attrs["startPage"] = "3";
    }
  }
  // The generator's documents hold the two base styles and a heading: with
  // `styles` two more, else the heading goes, and with fewer than three
  // named styles the layout reads the stored elements unresolved.
  if (!s.styles) doc.styles.resize(std::min<std::size_t>(doc.styles.size(), 2));
  // Both hang off the base style, so a lookup that finds nothing in them goes on to their parent.
  // With the three styles already there the document comes to five.
  if (s.styles) {
    for (const char* name : {"Gövde", "Not"}) {
      udf_model::NamedStyle style;
      style.name = name;
      style.resolver = std::string(udf_model::Document::kBaseResolver);
      style.attrs = {{"italic", "true"}, {"LeftIndent", "12"}};
      doc.styles.push_back(std::move(style));
    }
  }
  if (doc.page.bg_image) {
    (*doc.page.bg_image)["bgImageSource"] = s.shared_background ? "" : "resources/modules/adalet/1.png";
    if (s.shared_background) (*doc.page.bg_image)["bgImageData"] = udf_model::testing::kSamplePngBase64;
  }
  return doc;
}

// Floats compared by their bits, beyond what == says (0 and -0, NaN).
bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool bits_equal(const layout::Glyph& a, const layout::Glyph& b) {
  return same(a.x, b.x) && same(a.advance, b.advance) && a.offset == b.offset && a.glyph == b.glyph;
}
bool bits_equal(const layout::CaretStop& a, const layout::CaretStop& b) {
  return same(a.x0, b.x0) && same(a.x1, b.x1) && same(a.top, b.top) && same(a.height, b.height) &&
         same(a.baseline, b.baseline) && a.offset == b.offset;
}
bool bits_equal(const layout::CellBox& a, const layout::CellBox& b) {
  return same(a.x0, b.x0) && same(a.x1, b.x1) && same(a.y0, b.y0) && same(a.y1, b.y1) && a.offset == b.offset;
}
bool bits_equal(const layout::LineMark& a, const layout::LineMark& b) {
  return same(a.baseline, b.baseline) && same(a.x, b.x);
}

// Names each list that differs between two pages, with both sizes and the first unequal index, for
// the failure message. With 3 runs against 5 and the first three equal it gives "runs (3 vs 5) "
// without an index, as one list is then just the start of the other.
std::string what_differs(const layout::Page& a, const layout::Page& b) {
  std::string out;
  const auto list = [&](const char* name, const auto& x, const auto& y) {
    if (x == y) return;
    out += std::string(name) + " (" + std::to_string(x.size()) + " vs " + std::to_string(y.size());
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
      if (!(x[i] == y[i])) {
        out += ", first at " + std::to_string(i);
        break;
      }
    }
    out += ") ";
  };
  list("shading", a.shading, b.shading);
  list("runs", a.runs, b.runs);
  list("rules", a.rules, b.rules);
  list("images", a.images, b.images);
  list("borders", a.borders, b.borders);
  list("caret_stops", a.caret_stops, b.caret_stops);
  list("overlays", a.overlays, b.overlays);
  list("table_guides", a.table_guides, b.table_guides);
  list("cells", a.cells, b.cells);
  list("line_marks", a.line_marks, b.line_marks);
  if (!(a.background == b.background)) out += "background";
  return out;
}

// Goes from coarse to fine and returns the first difference as text, empty when there is none. The
// == has to come first: the bit checks index the whole layout's lists by the incremental one's
// sizes, so they rely on both being equally long.
std::string compare(const LayoutResult& inc, const layout::CaretIndex& index, const LayoutResult& whole) {
  if (!(inc == whole)) {
    if (inc.pages.size() != whole.pages.size()) {
      return "page count " + std::to_string(inc.pages.size()) + " vs " + std::to_string(whole.pages.size());
    }
    for (std::size_t p = 0; p < inc.pages.size(); ++p) {
      if (!(inc.pages[p] == whole.pages[p])) return "page " + std::to_string(p) + " differs in " + what_differs(inc.pages[p], whole.pages[p]);
    }
    return "result fields differ";
  }
  // The first shared background found sets the buffer that later pages must also hold, whether
  // they were reused or laid out again. The check is on the address, so a second buffer with equal
  // bytes counts as a difference.
  const void* shared = nullptr;
  for (std::size_t p = 0; p < inc.pages.size(); ++p) {
    const layout::Page& a = inc.pages[p];
    const layout::Page& b = whole.pages[p];
    if (a.hash() != b.hash()) return "page " + std::to_string(p) + " hash differs";
    for (std::size_t r = 0; r < a.runs.size(); ++r) {
      for (std::size_t g = 0; g < a.runs[r].glyphs.size(); ++g) {
        if (!bits_equal(a.runs[r].glyphs[g], b.runs[r].glyphs[g])) return "glyph bits on page " + std::to_string(p);
      }
    }
    for (std::size_t i = 0; i < a.caret_stops.size(); ++i) {
      if (!bits_equal(a.caret_stops[i], b.caret_stops[i])) return "caret stop bits on page " + std::to_string(p);
    }
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
      if (!bits_equal(a.cells[i], b.cells[i])) return "cell bits on page " + std::to_string(p);
    }
    for (std::size_t i = 0; i < a.line_marks.size(); ++i) {
      if (!bits_equal(a.line_marks[i], b.line_marks[i])) return "line mark bits on page " + std::to_string(p);
    }
    if (a.background) {
      if (const auto* s = std::get_if<layout::BgSource::Shared>(&a.background->source.value)) {
        if (shared == nullptr) shared = s->data.get();
        if (s->data.get() != shared) return "page " + std::to_string(p) + " holds another background buffer";
      }
    }
  }
  // The index carried from edit to edit, and one built afresh.
  const layout::CaretIndex b = whole.caret_index();
  // Lines and cells are compared first, because different_answers() walks the lines of the fresh
  // index and puts the same questions to both.
  if (index.lines() != b.lines()) return "caret lines differ";
  if (index.cells() != b.cells()) return "caret cells differ";
  return relayout_test::different_answers(index, b);
}

class RelayoutProperty : public ::testing::TestWithParam<EditCase> {};

// The result, its memo and two caret indexes are carried through all the steps, while the whole
// layout they are measured against is made anew each time. An error left behind by one edit can
// therefore still surface many steps later.
TEST_P(RelayoutProperty, EqualsWholeLayoutAfterEveryEdit) {
  const EditCase s = GetParam();
  const auto& fonts = layout_test::debian_resolver();
  Editor editor(make_document(s));
  layout::LayoutOptions options;
  options.optimized = s.optimized;
  layout::LayoutMemo memo;
  LayoutResult inc = layout::layout_document_memo(editor.doc, fonts, options, s.marks, memo);
  layout::CaretIndex index(inc);
  // Carried beside it: an index read in place, made anew after each edit.
  layout::CaretIndex in_place = layout::CaretIndex::in_place(inc);
  // Drops whatever was noted up to the first layout, so that step 0 reports its own edit alone.
  editor.clear_layout_touch();
  Rng rng(s.seed);
  std::size_t partial = 0;
  constexpr std::size_t kSteps = 50;
  for (std::size_t step = 0; step < kSteps; ++step) {
    const std::string what = relayout_test::random_edit(editor, rng, s.region);
    // The edit may have entered or left a header or footer. Both layouts below read these options,
    // so the region has to be updated before either runs.
    options.active_region = editor.region;
    // Read before the clear on the next line, which would otherwise wipe out the report of this
    // edit.
    const layout::LayoutChange change = layout::layout_change_of(editor.layout_touch());
    editor.clear_layout_touch();
    layout::RelayoutReport report;
    inc = layout::relayout_document(std::move(inc), memo, editor.doc, fonts, options, s.marks, change, &report);
    // Taking over the previous index's storage, or copying from it.
    if (step % 2 == 0) {
      // Even steps move the old index and odd steps copy it, so both ways are tried within one run
      // of edits. Each needs the report of the relayout just done, which relates the old index to
      // the new result.
      index = layout::CaretIndex(inc, std::move(index), report);
    } else {
      // A const source cannot be moved from, so the copying constructor is chosen and the old
      // index stays whole while the new one is built.
      const layout::CaretIndex copy = index;
      index = layout::CaretIndex(inc, copy, report);
    }
    in_place = step % 2 == 0 ? layout::CaretIndex(inc, std::move(in_place), report)
                             : layout::CaretIndex(inc, static_cast<const layout::CaretIndex&>(in_place), report);
    partial += report.full ? 0 : 1;
    // Laid out without the memo or anything else from earlier steps, so it cannot share an error
    // carried in them.
    LayoutResult whole = layout::layout_document_with(editor.doc, fonts, options);
    // Here the marks are added in a separate pass, where the relayout takes them as an argument;
    // both ways must end in the same pages.
    if (s.marks) layout::add_formatting_marks(whole, editor.doc.text, fonts);
    const std::string error = compare(inc, index, whole);
    // An ASSERT, because the next step would build on the wrong result and report a difference
    // that is not its own.
    ASSERT_EQ(error, "") << "seed " << s.seed << ", step " << step << ": " << what << "; change "
                         << change.elements << " [" << change.first << ", " << change.end << ") text " << change.text
                         << " [" << change.text_from << ", " << change.text_to << "); report full " << report.full
                         << " pages [" << report.first_page << ", " << report.end_page << ") shift "
                         << report.page_shift << ", elements " << editor.doc.elements.size();
    // index has just passed compare() against a fresh one, so it can serve as the measure for
    // in_place.
    ASSERT_EQ(relayout_test::different_answers(in_place, index), "") << "seed " << s.seed << ", step " << step;
    if (step % 10 == 0) {
      ASSERT_EQ(in_place.lines(), index.lines()) << "seed " << s.seed << ", step " << step;
    }
  }
  // Most edits are laid out in part: the property would be empty otherwise.
  EXPECT_GT(partial, kSteps / 3);
}

// A whole layout where what the reused pages depend on changed.
TEST(Relayout, LaysOutWholeWhenTheInputsOfReusedPagesChange) {
  const auto& fonts = layout_test::debian_resolver();
  struct Case {
    const char* name;
    void (*edit)(Editor&, layout::LayoutOptions&, bool& marks);
  };
  // The first three edits go through the editor and show up in its report. The last two leave the
  // document alone, so the relayout has to notice them from the options and the marks flag it is
  // given.
  const Case cases[] = {
      {"page format", [](Editor& e, layout::LayoutOptions&, bool&) {
         e.snapshot();
         e.change_page([](udf_model::PageFormat& p) { p.left_margin += 10; });
       }},
      {"named styles", [](Editor& e, layout::LayoutOptions&, bool&) {
         e.snapshot();
         e.change_styles([](std::vector<udf_model::NamedStyle>& styles) { styles.back().attrs["size"] = "20"; });
       }},
      {"header text", [](Editor& e, layout::LayoutOptions& o, bool&) {
         // A failing ASSERT in here leaves the lambda only; the test itself goes on.
         ASSERT_TRUE(e.enter_region(Editor::kRegionHeader));
         e.snapshot();
         e.insert(U"ek");
         o.active_region = e.region;
       }},
      {"mode", [](Editor&, layout::LayoutOptions& o, bool&) { o.optimized = !o.optimized; }},
      {"marks", [](Editor&, layout::LayoutOptions&, bool& marks) { marks = !marks; }},
  };
  for (const Case& c : cases) {
    Editor editor(udf_model::testing::generate_pages(4, 2));
    layout::LayoutOptions options;
    bool marks = false;
    layout::LayoutMemo memo;
    LayoutResult inc = layout::layout_document_memo(editor.doc, fonts, options, marks, memo);
    editor.clear_layout_touch();
    c.edit(editor, options, marks);
    layout::RelayoutReport report;
    inc = layout::relayout_document(std::move(inc), memo, editor.doc, fonts, options, marks,
                                    layout::layout_change_of(editor.layout_touch()), &report);
    EXPECT_TRUE(report.full) << c.name;
    LayoutResult whole = layout::layout_document_with(editor.doc, fonts, options);
    if (marks) layout::add_formatting_marks(whole, editor.doc.text, fonts);
    EXPECT_EQ(compare(inc, inc.caret_index(), whole), "") << c.name;
  }
}

// A typed character lays out its own page again and reuses the rest.
TEST(Relayout, TypingRedoesTheCaretPageOnly) {
  const auto& fonts = layout_test::debian_resolver();
  Editor editor(udf_model::testing::generate_pages(8, 1));
  layout::LayoutOptions options;
  layout::LayoutMemo memo;
  LayoutResult inc = layout::layout_document_memo(editor.doc, fonts, options, false, memo);
  // Taken before the edit: it tells which page holds the caret and is later the old index that the
  // new one is carried from.
  const layout::CaretIndex before(inc);
  editor.clear_layout_touch();
  const udf_model::Offset middle = editor.doc.text.size() / 2;
  editor.set_caret(middle);
  const std::size_t page = before.caret(editor.caret)->page;
  editor.snapshot();
  editor.insert(U"a");
  layout::RelayoutReport report;
  inc = layout::relayout_document(std::move(inc), memo, editor.doc, fonts, options, false,
                                  layout::layout_change_of(editor.layout_touch()), &report);
  EXPECT_FALSE(report.full);
  EXPECT_LE(report.first_page, page);
  EXPECT_GE(report.end_page, page + 1);
  // The range is half open and must hold the caret's page. Two pages are allowed, one more than
  // the edited page itself.
  EXPECT_LE(report.end_page - report.first_page, 2u);
  EXPECT_EQ(report.offset_delta, 1);
  EXPECT_EQ(compare(inc, layout::CaretIndex(inc, before, report), layout::layout_document_with(editor.doc, fonts, options)),
            "");
}

// The editor's report of touched elements follows later changes of the
// element list: indices stay those of the current list.
TEST(RelayoutTouch, TouchedElementsFollowTheListsChanges) {
  struct Case {
    const char* name;
    void (*edit)(Editor&);
    // The half-open range expected in the element list as it stands after the edit.
    std::size_t first, end;
  };
  const Case cases[] = {
      {"one element", [](Editor& e) { e.change_element(5, [](udf_model::Element&) {}); }, 5, 6},
      {"then one removed before it",
       [](Editor& e) {
         e.change_element(5, [](udf_model::Element&) {});
         // The changed element moves from 5 to 4, so its range is [4, 5); joined with the place of
         // the removal, 2, that gives [2, 5).
         e.remove_elements(2, 1);
       },
       2, 5},
      {"then two inserted behind it",
       [](Editor& e) {
         e.change_element(5, [](udf_model::Element&) {});
         // The new elements take up [8, 10). One range has to cover them and [5, 6), so [5, 10)
         // also takes in 6 and 7, which did not change.
         e.insert_elements(8, {udf_model::Element{udf_model::Paragraph{}}, udf_model::Element{udf_model::Paragraph{}}});
       },
       5, 10},
      {"removal alone", [](Editor& e) { e.remove_elements(3, 2); }, 3, 3},
      {"the changed element removed",
       [](Editor& e) {
         e.change_element(4, [](udf_model::Element&) {});
         // The range of the removed element shrinks to the empty [4, 4), which still has to count
         // as a touch: the loop below expects any and elements to be set.
         e.remove_elements(4, 1);
       },
       4, 4},
  };
  for (const Case& c : cases) {
    Editor editor(udf_model::testing::generate_pages(2, 3));
    editor.clear_layout_touch();
    c.edit(editor);
    const editor_core::LayoutTouch& t = editor.layout_touch();
    EXPECT_TRUE(t.any && t.elements) << c.name;
    EXPECT_EQ(t.first, c.first) << c.name;
    EXPECT_EQ(t.end, c.end) << c.name;
  }
}

// Text changes: a later change before an earlier one moves the earlier
// one's range; undo reports what it restores.
TEST(RelayoutTouch, TextRangeFollowsLaterChangesAndUndo) {
  Editor editor(udf_model::testing::generate_pages(2, 3));
  editor.clear_layout_touch();
  editor.splice_buffer(100, 100, U"abc");  // [100, 103)
  editor.splice_buffer(50, 60, U"");       // the first change moves back to [90, 93)
  const editor_core::LayoutTouch t = editor.layout_touch();
  EXPECT_TRUE(t.text);
  EXPECT_EQ(t.text_from, 50u);
  // The deletion takes out 10 characters, so 103 becomes 93. Joined with the empty range the
  // deletion leaves at 50, the report is [50, 93).
  EXPECT_EQ(t.text_to, 93u);

  editor.snapshot();
  editor.set_caret(200);
  editor.insert(U"xy");
  // Cleared after the typing, so that u holds what undo reports and not the insertion as well.
  editor.clear_layout_touch();
  editor.undo();
  const editor_core::LayoutTouch u = editor.layout_touch();
  EXPECT_TRUE(u.any && u.text && u.elements);
  EXPECT_LE(u.text_from, 200u);
  EXPECT_FALSE(u.full);
}

// Region 0 in the first two rows means that no header or footer is entered; rows 3 and 6 enter
// region 1, rows 4 and 5 region 2. Row 4 has every flag on at once.
INSTANTIATE_TEST_SUITE_P(Documents, RelayoutProperty,
                         ::testing::Values(EditCase{1, false, false, 0, false, false, true},
                                           EditCase{2, true, false, 0, true, false, true},
                                           EditCase{3, false, true, 1, false, true, false},
                                           EditCase{4, true, true, 2, true, true, true},
                                           EditCase{5, false, false, 2, false, true, true},
                                           EditCase{6, true, false, 1, true, false, false}));

}  // namespace
