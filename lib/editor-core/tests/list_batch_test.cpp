// Markers written in one pass (renumbering, conversion) against the same
// edits made marker by marker through the text primitives: both must leave
// the same text, tree, selection and undo history, also for markers whose
// characters lie in several differently styled runs, for lists in a table
// cell, and on generated documents under random list editing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;
using text_list::ListFormat;
using text_list::ListKind;

struct Piece {
  std::u32string text;
  bool bold = false;
};

Element styled(udf_model::Document& doc, const std::vector<Piece>& pieces, float left = 18) {
  std::vector<Inline> inlines;
  for (const Piece& p : pieces) {
    udf_model::CharStyle style;
    style.bold = p.bold;
    inlines.push_back(run_at(doc.text.size(), p.text.size(), style));
    doc.text += p.text;
  }
  Element e = paragraph_of(std::move(inlines));
  e.paragraph()->left_indent = left;
  if (left != 0) e.paragraph()->hanging = 18;
  return e;
}

// A numbered list whose markers are split over runs and change length when
// renumbered, a plain paragraph, a table with a list in a cell (its markers
// split too), a bullet list at two levels and a closing paragraph.
udf_model::Document fixture() {
  udf_model::Document doc = bare();
  auto& els = doc.elements;
  els.push_back(styled(doc, {{U"1"}, {U"2.\ta\n", true}}));
  els.push_back(styled(doc, {{U"13.\t"}, {U"b\n", true}}));
  els.push_back(styled(doc, {{U"1"}, {U"4", true}, {U".\tc\n"}}));
  els.push_back(styled(doc, {{U"15.\td"}, {U"d\n", true}}));
  els.push_back(styled(doc, {{U"plain\n"}}, 0));
  std::vector<Element> cell;
  cell.push_back(styled(doc, {{U"9"}, {U")\tx\n", true}}));
  cell.push_back(styled(doc, {{U"10)\ty\n"}}));
  cell.push_back(styled(doc, {{U"i"}, {U"x)\tz\n", true}}));
  std::vector<Element> other;
  other.push_back(styled(doc, {{U"other\n"}}, 0));
  els.push_back(table_of({{std::move(cell), std::move(other)}}));
  els.push_back(styled(doc, {{U"\u2022"}, {U"\tp\n", true}}));
  els.push_back(styled(doc, {{U"\u25E6\t"}, {U"q\n", true}}, 36));
  els.push_back(styled(doc, {{U"\u2022\tr\n"}}));
  els.push_back(styled(doc, {{U"end\n"}}, 0));
  return doc;
}

// Runs each step on a batched editor and on one going marker by marker and
// compares the full state after every step and after undoing everything
// (renumbering alone takes no snapshot, so its steps stay).
void expect_same(const udf_model::Document& doc, const std::vector<std::function<void(Editor&)>>& steps) {
  Editor batched(doc), reference(doc);
  reference.markers_one_by_one = true;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    steps[i](batched);
    steps[i](reference);
    ASSERT_EQ(check_invariants(batched), "");
    ASSERT_TRUE(batched.capture() == reference.capture());
    ASSERT_EQ(batched.undo_count(), reference.undo_count());
  }
  while (batched.can_undo()) batched.undo();
  while (reference.can_undo()) reference.undo();
  EXPECT_TRUE(batched.capture() == reference.capture());
  EXPECT_EQ(udf_io::write::write_content_xml(batched.doc), udf_io::write::write_content_xml(reference.doc));
}

std::size_t index_of(const Editor& ed, std::u32string_view text) {
  const auto& spans = ed.region_spans();
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (std::u32string_view(ed.doc.text).substr(spans[i].start).starts_with(text)) return i;
  }
  return spans.size();
}

TEST(ListBatch, SplitMarkersMatchTheOneByOnePath) {
  const udf_model::Document doc = fixture();
  // Renumbering counts from 1 whatever the items showed.
  {
    Editor ed(doc);
    ed.renumber_text_list(0);
    ed.renumber_text_list(index_of(ed, U"9)"));
    EXPECT_TRUE(ed.doc.text.starts_with(U"1.\ta\n2.\tb\n3.\tc\n4.\tdd\nplain\n1)\tx\n2)\ty\n3)\tz\n"));
    EXPECT_EQ(check_invariants(ed), "");
    // The new characters took the style of each paragraph's first run.
    const auto* first = ed.doc.elements[0].paragraph();
    ASSERT_EQ(first->inlines.size(), 2u);
    EXPECT_EQ(first->inlines[0].run()->length, 3u);
    EXPECT_FALSE(first->inlines[0].run()->style.bold);
    EXPECT_TRUE(first->inlines[1].run()->style.bold);
  }
  const auto at_end_of = [](std::u32string text) {
    return [text](Editor& ed) {
      const std::size_t i = index_of(ed, text);
      const ParaSpan s = ed.region_spans().at(i);
      ed.set_caret(s.end - 1);
    };
  };
  expect_same(doc, {
                       [](Editor& ed) { ed.renumber_text_list(0); },
                       [](Editor& ed) { ed.renumber_text_list(index_of(ed, U"9)")); },
                       [](Editor& ed) { ed.renumber_text_list(index_of(ed, U"\u2022\tp")); },
                       at_end_of(U"1.\ta"),
                       [](Editor& ed) {
                         ed.press_enter();
                         ed.continue_text_list();
                       },
                       [](Editor& ed) { ed.insert(U"new"); },
                       [](Editor& ed) { ed.convert_all_lists(false); },
                       [](Editor& ed) { ed.convert_all_lists(true); },
                       [](Editor& ed) { ed.convert_all_lists(false); },
                       [](Editor& ed) { ed.convert_all_lists(true); },
                       [](Editor& ed) {
                         ed.set_selection(0, ed.doc.text.size() - 1);
                         ed.insert_text_list_fmt(ListFormat{U')', ListKind{ListKind::UpperRoman, 0}});
                       },
                       [](Editor& ed) { ed.clear_text_list(); },
                   });
}

TEST(ListBatch, GeneratedDocumentsMatchTheOneByOnePath) {
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    udf_model::testing::GeneratorOptions gen;
    gen.seed = seed;
    gen.body_chars = 900;
    gen.text_lists = true;
    gen.header_footer = seed % 2 == 0;
    const udf_model::Document doc = udf_model::testing::generate_document(gen);
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull;
    const auto next = [&state](std::size_t n) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<std::size_t>((state >> 33) % n);
    };
    std::vector<std::function<void(Editor&)>> steps;
    for (int step = 0; step < 120; ++step) {
      const std::size_t pick = next(1000), op = next(9), extra = next(1000);
      const auto place = [pick, extra](Editor& ed) {
        const std::size_t n = ed.doc.text.size() + 1;
        if (extra % 3 == 0) ed.set_selection(pick * n / 1000, extra * n / 1000);
        else ed.set_caret(pick * n / 1000);
        if (extra % 17 == 0) ed.enter_region(static_cast<std::uint8_t>(extra % 3));
      };
      steps.push_back([place, op, extra](Editor& ed) {
        place(ed);
        switch (op) {
          case 0:
            ed.apply_text_list(
                ListFormat{extra % 2 ? U'.' : U')', ListKind{static_cast<ListKind::Tag>(1 + extra % 5), 0}});
            break;
          case 1: ed.insert_text_list(extra % 2 == 0); break;
          case 2: ed.text_list_indent(extra % 2 ? 1 : -1); break;
          case 3: ed.convert_all_lists(extra % 2 == 0); break;
          case 4: ed.convert_lists_in(extra % 2 == 0, ed.selection_bounds()); break;
          case 5:
            ed.press_enter();
            ed.continue_text_list();
            break;
          case 6: ed.renumber_text_list(extra % (ed.region_spans().size() + 1)); break;
          case 7: ed.backspace(); break;
          default: ed.insert(U"9.\tw"); break;
        }
      });
    }
    expect_same(doc, steps);
  }
}

}  // namespace
