// Trees no producer should make but a file can describe: runs past the text,
// overlapping, unsorted, empty, at the largest offsets. Every walker and
// primitive gives some answer without a fault (the sanitizer build checks
// the memory), and undo still restores exactly what the snapshot saw.
#include <gtest/gtest.h>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/iteration.h"
#include "editor_core/offsets.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::ShadowHistory;

constexpr Offset kCap = udf_model::kMaxInlineOffset;  // the reader's cap

// Text and tree are set independently of each other, so nothing ties a run's offsets to the
// characters that exist.
std::vector<udf_model::Document> hostile_documents() {
  std::vector<udf_model::Document> docs;
  const auto add = [&](std::u32string text, std::vector<Element> elements) {
    udf_model::Document doc = bare();
    doc.text = std::move(text);
    doc.elements = std::move(elements);
    docs.push_back(std::move(doc));
  };
  add(U"ab\n", {paragraph_of({run_at(10, 5)})});                                   // past the text
  // The first run covers [4, 7) and the second [0, 5), so offset 4 belongs to both. The next
  // paragraph's [2, 4) lies wholly inside the first paragraph's second run.
  add(U"abcdef\n", {paragraph_of({run_at(4, 3), run_at(0, 5)}), paragraph_of({run_at(2, 2)})});  // unsorted, overlapping
  // The run at 1 and the image at 3 have length 0, the image sitting right at the end of the text.
  // The last object covers [2, 9) in a text of 3 characters that has no closing newline.
  add(U"abc", {paragraph_of({run_at(1, 0), object_at("image", 3, 0), object_at("x", 2, 7)})});  // empty and odd
  // The second run starts at kMaxOffset - 2 with length 9, so a plain start + length would pass
  // kMaxOffset.
  add(U"", {paragraph_of({run_at(kCap, kCap)}), paragraph_of({run_at(kMaxOffset - 2, 9)})});     // largest offsets
  add(U"\n\n", {container("page-break"), container("page-break"), table_of({{{}, {}}, {}})});      // only containers
  add(U"x\n", {container("header"), container("footer"), table_of({})});                         // empty containers
  // Nesting in both directions: a container inside a table cell, and a table inside a header.
  add(U"abc\n", {table_of({{{container("page-break", {paragraph_of({run_at(1, 9)})})}}}),
                 container("header", {table_of({{{paragraph_of({run_at(3, 1)})}}})})});
  return docs;
}

TEST(Hostile, EveryWalkerAndPrimitiveAnswers) {
  // Pairs are taken from this list in both orders, so a may lie behind b, and either may lie
  // within the text, at its end or far past it.
  const Offset points[] = {0, 1, 2, 3, 5, 7, 100, kCap, kMaxOffset - 1, kMaxOffset};
  const auto hostile = hostile_documents();
  for (const auto& original : hostile) {
    for (const Offset a : points) {
      for (const Offset b : points) {
        // A new editor for each pair keeps one pair's edits out of the next one's starting state.
        Editor ed(original);
        ShadowHistory shadow(ed);
        ed.set_caret(0);  // within the body, where undo keeps it
        const Snapshot before = ed.capture();
        (void)ed.paragraph_spans();
        (void)ed.top_level_spans();
        (void)runs_in_with(ed, a, b);
        for_each_run_in_range(ed.doc.elements, a, b, [](const udf_model::Inline::Run&) {});
        std::optional<udf_model::CharStyle> style;
        run_style_covering::walk(ed.doc.elements, a, style);
        for (const auto& span : paragraph_spans(ed.doc.elements)) (void)paragraph_ref(ed.doc.elements, span);
        auto spans = paragraph_spans(ed.doc.elements);
        const std::pair<Offset, Offset> range{a, b};
        retain_overlapping(spans, {&range, 1});
        auto tops = top_level_spans(ed.doc.elements);
        retain_page_break_slots(tops, ed.doc.elements);

        // The edits up to the next snapshot() join this one entry.
        ed.snapshot();
        // The bounds go in unsorted here, so a reversed range reaches the primitive as it is. The
        // deletion steps further down sort theirs first.
        ed.splice_buffer(a, b, U"ş\n");
        // The shift runs from -3 to 3: b = 0 gives -3, b = 5 gives 2, b = 100 gives 100 % 7 - 3 =
        // -1. The two calls after it push starts by the largest and smallest possible amounts,
        // where unguarded sums would overflow.
        ed.shift_starts(a, static_cast<std::ptrdiff_t>(b % 7) - 3);
        ed.shift_starts(b, std::numeric_limits<std::ptrdiff_t>::max());
        ed.shift_starts(a, std::numeric_limits<std::ptrdiff_t>::min());
        ed.grow_run_in_elements(a, 2, (a & 1) != 0);
        ed.apply_char_style_range(a, b, [](udf_model::CharStyle& s) { s.italic = true; });
        // Starts a second entry, so the deletion below is undone separately from the insertion and
        // styling above.
        ed.snapshot();
        offsets::remove_runless_leaves_in(ed, std::min(a, b), std::max(a, b));
        ed.splice_buffer(std::min(a, b), std::max(a, b), U"");
        ed.clamp_offsets(std::min(a, b), std::max(a, b));
        ed.prune_empty_runs();
        offsets::reap_list(ed);
        const std::string no_crash = editor_core::testing::check_invariants(ed);  // any answer will do
        (void)no_crash;
        // One undo for each of the two snapshots brings back the state captured before the first.
        ed.undo();
        ed.undo();
        EXPECT_EQ(ed.capture(), before);
        // Going forward and back again checks that the entries still hold the right states after
        // having been applied once.
        ed.redo();
        ed.redo();
        ed.undo();
        ed.undo();
        EXPECT_EQ(ed.capture(), before);
        // The document number is the distance between pointers, which works because original is a
        // reference into the vector and not a copy.
        EXPECT_EQ(shadow.error(), "") << "document " << (&original - hostile.data()) << ", " << a << " " << b;
        EXPECT_EQ(shadow.compare_costs(), "");
      }
    }
  }
}

TEST(Hostile, CaretRegionsAndListQueriesAnswer) {
  const Offset points[] = {0, 1, 2, 3, 5, 7, 100, kCap, kMaxOffset - 1, kMaxOffset};
  auto hostile = hostile_documents();
  // Markers in runs that overlap and come unsorted, and a header whose text
  // lies behind the body's.
  udf_model::Document lists = bare();
  // The lines cover [0, 6), [6, 10) and [10, 15). The runs name the second line first, the
  // header's run ends at 16, one past the text, and the last run [3, 12) cuts across all three
  // lines.
  lists.text = U"1.\tab\n\u2022\tc\n2.\td\n";
  lists.elements = {paragraph_of({run_at(6, 4)}), paragraph_of({run_at(0, 6)}),
                    container("header", {paragraph_of({run_at(10, 6)})}), paragraph_of({run_at(3, 9)})};
  hostile.push_back(lists);
  udf_model::Document far = bare();  // a header and a footer past the text
  far.text = U"x\n";
  far.elements = {container("header", {paragraph_of({run_at(50, 3)})}), paragraph_of({run_at(0, 2)}),
                  container("footer", {paragraph_of({run_at(kCap, 2)})})};
  hostile.push_back(far);
  for (const auto& original : hostile) {
    for (const Offset a : points) {
      for (const Offset b : points) {
        // The documents do not all have a header or footer, and 9 matches no region, so the calls
        // below also meet regions without paragraphs.
        for (const std::uint8_t region : {0, 1, 2, 9}) {
          Editor ed(original);
          ed.region = region;
          // An offset equal to the text size is allowed: the caret may stand behind the last
          // character.
          const auto within = [&] {
            EXPECT_LE(ed.anchor, ed.doc.text.size());
            EXPECT_LE(ed.caret, ed.doc.text.size());
          };
          ed.set_caret(a);
          within();
          ed.extend_to(b);
          within();
          // The low bit varies the flag with the point: 0, 2 and 100 pass false, 1, 3, 5 and 7
          // pass true.
          ed.move_left(a & 1);
          ed.move_right(b & 1);
          ed.move_word_left(false);
          ed.move_word_right(true);
          within();
          ed.select_word_at(a);
          ed.select_line_at(b);
          within();
          (void)ed.selected_text();
          (void)ed.selected_runs();
          (void)ed.text_list_item_at(a);
          (void)ed.text_list_marker_kind();
          (void)ed.current_text_list_format();
          (void)ed.linked_list_markers();
          // The spans are fetched again on each pass, and every index is tried, list item or not.
          for (std::size_t i = 0; i < ed.region_spans().size(); ++i)
            (void)Editor::resolve_list_format(ed.region_spans(), i, ed.doc.text);
          // The ends may come reversed or past the text, and the bounds are checked only after the
          // clamp.
          ed.set_selection(a, b);
          ed.clamp_selection_to_region();
          within();
          ed.enter_region(region, b);
          within();
          ed.exit_region(a);
          within();
          EXPECT_EQ(editor_core::testing::check_bookkeeping(ed), "");
        }
      }
    }
  }
}

}  // namespace
