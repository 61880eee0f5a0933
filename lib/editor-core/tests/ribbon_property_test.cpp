// Case change, links, tab grids and replace-all on generated documents,
// with random selections in every region: after each edit the invariants
// and the shadow history hold, the edit is one undo entry whose undo gives
// back the state before, the result saves and reopens as its canonical
// form, and replace-all equals a plain copy of the text with the same
// matches replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/utf8.h"
#include "editor_core/editor.h"
#include "editor_core/search.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_io/read.h"
#include "udf_io/testing/canonical.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "udf_model/testing/rng.h"

namespace {

using namespace editor_core;

using udf_model::testing::Rng;

// The plain reference of replace-all: the matches that hold no newline and
// no object character, replaced in a copy of the text.
std::u32string replaced_copy(const udf_model::Document& doc, std::u32string_view query, std::u32string_view with) {
  // One flag per character of the text, set where an inline other than a run covers it.
  std::vector<bool> object(doc.text.size(), false);
  // Held in a std::function so that it can call itself for table cells and containers, whose
  // paragraphs may be nested at any depth.
  std::function<void(const std::vector<udf_model::Element>&)> mark = [&](const auto& elements) {
    for (const auto& element : elements) {
      if (const auto* p = element.paragraph()) {
        for (const auto& in : p->inlines) {
          if (in.is_run()) continue;
          // The second bound keeps an inline that reaches past the end of the text from writing
          // outside the flags.
          for (Offset at = in.start(); at < in.end() && at < object.size(); ++at) object[at] = true;
        }
      } else if (const auto* t = element.table()) {
        for (const auto& row : t->rows)
          for (const auto& cell : row.cells) mark(cell.children);
      } else if (const auto* c = element.container()) {
        mark(c->children);
      }
    }
  };
  mark(doc.elements);
  std::u32string out;
  Offset at = 0;
  // The matches are those of the unchanged text, so inserted text is never searched. With "ab"
  // replaced by "x", "abcab" gives matches 0-2 and 3-5: the loop appends "x", then "c" and "x",
  // for "xcx".
  for (const auto& [a, b] : find_matches(doc.text, query, false)) {
    bool keep = false;
    for (Offset i = a; i < b; ++i) keep = keep || doc.text[i] == U'\n' || object[i];
    // A skipped match leaves at where it was, so its characters are copied along with the gap
    // before the next replacement, or with the tail.
    if (keep) continue;
    out.append(doc.text, at, a - at);
    out.append(with);
    at = b;
  }
  out.append(doc.text, at);
  return out;
}

TEST(RibbonProperty, EditsOnGeneratedDocuments) {
  const std::u32string_view words[] = {U"a", U"de", U"ve", U"İ", U"ılık", U"ß", U"e "};
  const std::u32string_view texts[] = {U"", U"x", U"AA", U"ıİ", U"bir iki", U"ß"};
  std::size_t edits = 0;  // the steps that changed the document
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    udf_model::testing::GeneratorOptions options;
    options.seed = seed;
    options.body_chars = 2500;
    // Even seeds generate text lists and odd ones do not, so the edits meet both kinds of
    // document.
    options.text_lists = seed % 2 == 0;
    Editor ed(udf_model::testing::generate_document(options));
    editor_core::testing::ShadowHistory shadow(ed);
    Rng rng(seed);
    for (int step = 0; step < 60; ++step) {
      const std::uint8_t region = static_cast<std::uint8_t>(rng.below(3));
      // Entering a missing header or footer creates it as an undo entry of its own. This has to
      // happen before the entry count and the state are taken below, or it would be counted as
      // part of the edit under test. A region that cannot be entered ends the step.
      if (region == 0) {
        ed.exit_region();
      } else if (!ed.enter_region(region)) {
        continue;
      }
      // A body-only document has no caret range, so the whole text stands in for it. Both ends are
      // valid caret positions, hence the added 1: bounds 2 and 9 give a span of 8 and offsets from
      // 2 to 9.
      const auto bounds = ed.region_caret_bounds().value_or(std::pair<Offset, Offset>{0, ed.doc.text.size()});
      const Offset span = bounds.second - bounds.first + 1;
      // The two ends are drawn independently, so the selection may run backwards or be empty.
      ed.set_selection(bounds.first + rng.below(span), bounds.first + rng.below(span));
      const Snapshot before = ed.capture();
      const std::size_t entries = ed.undo_count();
      const std::size_t op = rng.below(5);
      std::string what = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " +
                         std::to_string(op);
      std::u32string expected;
      switch (op) {
        case 0:
        case 1: {
          // Read before the edit, since the checks below need the bounds in terms of the old text.
          const auto [lo, hi] = ed.selection_bounds();
          // Draws 0 to 5, so one value past Toggle is tried too.
          ed.change_case(static_cast<std::uint8_t>(rng.below(6)));
          // Nothing before the selection changes, nor after it.
          const std::ptrdiff_t grow = static_cast<std::ptrdiff_t>(ed.doc.text.size()) -
                                      static_cast<std::ptrdiff_t>(before.text.size());
          EXPECT_EQ(ed.doc.text.substr(0, lo), before.text.substr(0, lo)) << what;
          // The tail is found by shifting the old end by the change in length. If a selected ß at
          // [4, 5) becomes SS, the growth is 1 and the old text from 5 must now stand at 6.
          EXPECT_EQ(ed.doc.text.substr(static_cast<Offset>(static_cast<std::ptrdiff_t>(hi) + grow)),
                    before.text.substr(hi))
              << what;
          break;
        }
        case 2:
          ed.apply_hyperlink(rng.below(2) == 0 ? U"" : U"https://ornek.tr");
          break;
        case 3:
          if (rng.below(2) == 0) {
            ed.apply_word_tab_grid();
          } else {
            // Positions run from 6 to 65 in whole steps.
            ed.extend_tab_grid(6.0f + static_cast<float>(rng.below(60)));
          }
          break;
        default: {
          const auto query = words[rng.below(std::size(words))];
          const auto with = texts[rng.below(std::size(texts))];
          // The reference must be computed before replace_all changes the document. It ignores
          // case, as the search below does, so both work from the same matches.
          expected = replaced_copy(ed.doc, query, with);
          ed.search(base::encode_utf8(query), false);
          ed.replace_all(with);
          EXPECT_EQ(ed.doc.text, expected) << what;
          break;
        }
      }
      ASSERT_EQ(editor_core::testing::check_invariants(ed), "") << what;
      ASSERT_EQ(shadow.error(), "") << what;
      // One command may add at most one undo entry, however many places it changes.
      ASSERT_LE(ed.undo_count(), entries + 1) << what;
      // The caret paragraph the ribbon shows, found without the spans, is
      // the one the region's spans give.
      {
        const auto owner = ed.region_owner(ed.caret);
        const udf_model::Paragraph* para = owner ? paragraph_ref(ed.doc.elements, *owner) : nullptr;
        const udf_model::Paragraph shown = ed.current_paragraph_style();
        // Without an owning paragraph the style shown must be that of a default paragraph.
        const udf_model::Paragraph expected_para = para != nullptr ? *para : udf_model::Paragraph{};
        EXPECT_EQ(shown.alignment, expected_para.alignment) << what;
        EXPECT_EQ(shown.left_indent, expected_para.left_indent) << what;
        EXPECT_EQ(shown.first_line_indent, expected_para.first_line_indent) << what;
        EXPECT_EQ(shown.tab_stops, expected_para.tab_stops) << what;
        EXPECT_EQ(shown.bulleted, expected_para.bulleted) << what;
      }
      // The entry count decides which rule applies. With a new entry the edit must undo and redo
      // exactly; without one the text and elements must be untouched, so a change that recorded no
      // entry fails in the other branch.
      if (ed.undo_count() == entries + 1) {
        ++edits;
        // The result saves and reopens as its canonical form.
        const auto saved = udf_io::write::write_udf(ed.doc);
        ASSERT_TRUE(saved.ok()) << what;
        const auto reopened = udf_io::parse_udf(*saved);
        ASSERT_TRUE(reopened.ok()) << what;
        EXPECT_EQ(*reopened, udf_io::testing::canonical(ed.doc)) << what;
        const std::string after_xml = udf_io::write::write_content_xml(ed.doc);
        // A copy, because the undo and redo below work on ed.doc itself.
        const udf_model::Document after_doc = ed.doc;
        ed.undo();
        EXPECT_EQ(ed.doc.text, before.text) << what;
        EXPECT_EQ(ed.doc.elements, before.elements) << what;
        ASSERT_EQ(shadow.error(), "") << what;
        // Besides being checked, the redo puts the edit back, so later steps build on the edits
        // already made.
        ed.redo();
        EXPECT_EQ(ed.doc.text, after_doc.text) << what;
        EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), after_xml) << what;
      } else {
        EXPECT_EQ(ed.doc.text, before.text) << what;
        EXPECT_EQ(ed.doc.elements, before.elements) << what;
      }
    }
  }
  // Of at most 360 steps more than 150 must have changed something; otherwise the run could pass
  // on commands that did nothing.
  EXPECT_GT(edits, 150u);
}

// Where two states part: the text, the selection, or the first top-level
// element that differs with the spans of its inlines.
std::string first_difference(const Snapshot& a, const Snapshot& b) {
  if (a.text != b.text) return "text";
  if (a.anchor != b.anchor || a.caret != b.caret)
    return "selection " + std::to_string(a.anchor) + "," + std::to_string(a.caret) + " / " + std::to_string(b.anchor) + "," + std::to_string(b.caret);
  // Lists an element's inlines as kind, start and length: " r0+5 o5+1" is a run of five characters
  // at 0 followed by an object at 5.
  const auto inlines = [](const udf_model::Element& e) {
    std::string out;
    element_ops::for_each_inline(e, [&](const udf_model::Inline& in) {
      out += (in.is_run() ? " r" : " o") + std::to_string(in.start()) + "+" + std::to_string(in.length());
    });
    return out;
  };
  // Only the elements both states have are compared here, so a differing element is named before a
  // difference in count is reported.
  for (std::size_t i = 0; i < std::min(a.elements.size(), b.elements.size()); ++i) {
    if (!(a.elements[i] == b.elements[i]))
      return "element " + std::to_string(i) + ":" + inlines(a.elements[i]) + " /" + inlines(b.elements[i]);
  }
  if (a.elements.size() != b.elements.size()) return "element count";
  // The full comparison catches whatever the checks above do not look at. An empty result
  // therefore means the states are equal.
  return a == b ? "" : "page or styles";
}

// Replace-all's one pass against the one-splice-per-match reference on
// generated documents, several replacements in a row on the same pair:
// equal states, content.xml, matches and caret, and equal after undo and
// redo.
TEST(RibbonProperty, BatchedReplaceAllEqualsOneByOne) {
  const std::u32string_view words[] = {U"a", U"de", U"ve", U"e ", U"ı", U"n", U"la"};
  const std::u32string_view texts[] = {U"", U"x", U"ile", U"AA", U"bir iki üç", U"ß"};
  // Counts the rounds the single pass handled and those it declined, for the check at the end.
  std::size_t batched = 0, fallbacks = 0;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    udf_model::testing::GeneratorOptions options;
    options.seed = seed;
    options.body_chars = 3000;
    // The options vary by seed so that they combine differently: seed 6 has text lists and unknown
    // nodes, seeds 4 and 8 have text lists and awkward values.
    options.text_lists = seed % 2 == 0;
    options.unknown_nodes = seed % 3 == 0;
    options.awkward_values = seed % 4 == 0;
    const udf_model::Document doc = udf_model::testing::generate_document(options);
    // The state that undoing all rounds must lead back to.
    const Snapshot original = Editor(doc).capture();
    // Both editors start from the same document and get the same caret and search in each round.
    // Any difference afterwards comes from the way the replacement was done.
    Editor fast(doc), slow(doc);
    editor_core::testing::ShadowHistory shadow(fast);
    Rng rng(seed * 31);
    for (int round = 0; round < 6; ++round) {
      // The added 1 lets the caret also stand at the very end of the text.
      const Offset caret = rng.below(fast.doc.text.size() + 1);
      fast.set_caret(caret);
      slow.set_caret(caret);
      const auto query = base::encode_utf8(words[rng.below(std::size(words))]);
      const auto with = texts[rng.below(std::size(texts))];
      const std::string what = "seed " + std::to_string(seed) + " round " + std::to_string(round) + " \"" +
                               query + "\" -> \"" + base::encode_utf8(with) + "\"";
      // About one round in three is case-sensitive.
      const bool match_case = rng.below(3) == 0;
      fast.search(query, match_case);
      slow.search(query, match_case);
      const Snapshot before = fast.capture();
      // The reference editor runs first, and its count is what the other must report.
      const std::size_t expected = replace_all_one_by_one(slow, with);
      std::optional<std::size_t> count = replace_all_batched(fast, with);
      // An empty result means the single pass declined the document. It must then have left the
      // editor exactly as it was, and replace_all does the work instead, so the comparisons below
      // hold for both routes.
      if (count) {
        ++batched;
      } else {
        ++fallbacks;
        EXPECT_EQ(fast.capture(), before) << what;
        count = fast.replace_all(with);
      }
      EXPECT_EQ(*count, expected) << what;
      // Stops the test here, because once the two editors differ the later rounds would only
      // repeat the same failure.
      ASSERT_EQ(first_difference(fast.capture(), slow.capture()), "") << what;
      EXPECT_EQ(udf_io::write::write_content_xml(fast.doc), udf_io::write::write_content_xml(slow.doc)) << what;
      EXPECT_EQ(fast.search_matches, slow.search_matches) << what;
      ASSERT_EQ(editor_core::testing::check_invariants(fast), "") << what;
      ASSERT_EQ(shadow.error(), "") << what;
      // Skipped when nothing was replaced, as an undo would then take back an earlier round's
      // edit. The redo is needed because slow is not undone: both must enter the next round with
      // the same document.
      if (expected > 0) {
        fast.undo();
        ASSERT_EQ(first_difference(fast.capture(), before), "") << what;
        fast.redo();  // the selection after a redo is the history's own
        ASSERT_EQ(fast.doc.text, slow.doc.text) << what;
        ASSERT_EQ(fast.doc.elements, slow.doc.elements) << what;
        fast.set_caret(slow.caret);
        ASSERT_EQ(shadow.error(), "") << what;
      }
    }
    while (fast.can_undo()) fast.undo();
    // Undoing all the rounds together must give back the generated document, not just each round
    // its own starting state.
    EXPECT_EQ(fast.doc.text, original.text);
    EXPECT_EQ(fast.doc.elements, original.elements);
  }
  // The pass must actually run on ordinary documents.
  EXPECT_GT(batched, 3 * fallbacks) << batched << " " << fallbacks;
}

}  // namespace
