// Rich copy and paste on generated documents. Copy-paste: random selections
// (ranges, cell rectangles, whole tables, header and footer text) copied,
// pasted into a blank document and copied again, twice, give equal
// fragments, and a fragment holds exactly the selected characters but the
// newlines. Paste: random fragments (copied ones, ragged tables, unusable
// widths and properties, list codes) at random carets mixed with typing and
// deleting keep the invariants, are one undo entry each, undo back to the
// starting bytes, and the result saves and reopens.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <limits>
#include <string>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/table_selection.h"
#include "editor_core/tables.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "udf_model/testing/rng.h"

namespace {

using namespace editor_core;
using editor_core::testing::check_invariants;
using editor_core::testing::ShadowHistory;
using udf_model::testing::Rng;

// Looks at one depth only: a table that is a direct child of a cell of a top-level table. Any hit
// makes generated() throw the document away when `flat` is asked for.
bool has_nested_table(const udf_model::Document& doc) {
  for (const auto& e : doc.elements)
    if (const auto* t = e.table())
      for (const auto& row : t->rows)
        for (const auto& cell : row.cells)
          for (const auto& child : cell.children)
            if (child.table() != nullptr) return true;
  return false;
}

// A generated document without objects; with `flat`, the first from the
// seed on without nested tables, whose paragraphs have no span and are not
// exported.
udf_model::Document generated(std::uint64_t seed, std::size_t chars, bool flat = false) {
  udf_model::testing::GeneratorOptions options;
  options.seed = seed;
  options.body_chars = chars;
  options.images = false;  // objects have no place in a fragment
  options.court_properties = false;
  options.page_setup = false;
  // Without `flat` the first document is returned. With it the seed goes up by 1000 until a
  // document has no nested table, so the retries are repeatable: seed 3 tries 1003, then 2003, and
  // never lands on another small seed that a test starts from.
  while (true) {
    udf_model::Document doc = udf_model::testing::generate_document(options);
    if (!flat || !has_nested_table(doc)) return doc;
    options.seed += 1000;
  }
}

// Adds the segments with nothing between them and no newline at the end, which is why callers
// strip the newlines from the selected text before they compare.
void append_text(const PastePara& p, std::u32string& out) {
  for (const RunSegment& s : p.segments) out += s.text;
}

// Flattens blocks in order and tables row by row, then cell by cell. A block that is not a
// paragraph is taken to be a table, so b.table() is used without a null check.
std::u32string fragment_text(const std::vector<PasteBlock>& blocks) {
  std::u32string out;
  for (const PasteBlock& b : blocks) {
    if (const PastePara* p = b.para()) {
      append_text(*p, out);
      continue;
    }
    for (const auto& row : b.table()->rows)
      for (const auto& cell : row)
        for (const PastePara& p : cell) append_text(p, out);
  }
  return out;
}

// One entry per cell paragraph, so a cell with three paragraphs is three times as likely to be
// picked as a cell with one. The spans are copies and outlive the list they come from.
std::vector<ParaSpan> cell_spans(const Editor& ed) {
  std::vector<ParaSpan> out;
  for (const ParaSpan& s : ed.paragraph_spans())
    if (s.kind == ParaSpan::kTableCell) out.push_back(s);
  return out;
}

// One of the selections a user makes; false when the document has no place
// for the kind asked for.
bool random_selection(Editor& ed, Rng& rng, std::size_t kind) {
  const Offset n = ed.doc.text.size();
  const std::vector<ParaSpan> cells = cell_spans(ed);
  switch (kind) {
    case 0:
      ed.exit_region();
      // n + 1 makes the end of the text itself a possible offset. The two ends are drawn
      // independently, so backward and empty selections come up as well.
      ed.set_selection(rng.below(n + 1), rng.below(n + 1));
      return true;
    case 1: {  // a rectangle of cells of one table
      if (cells.empty()) return false;
      const ParaSpan a = rng.pick(cells);
      // Only paragraphs of the same table in another row qualify, so the selection spans at least
      // two rows. A table with a single row gives false.
      std::vector<ParaSpan> same;
      for (const ParaSpan& s : cells)
        if (s.element == a.element && s.row != a.row) same.push_back(s);
      if (same.empty()) return false;
      ed.exit_region();
      ed.set_caret(a.start);
      ed.extend_to(rng.pick(same).start);
      return true;
    }
    case 2: {  // a whole table, or a table and its neighbours
      if (cells.empty()) return false;
      const ParaSpan a = rng.pick(cells);
      const auto range = tables::table_range(ed, a.element);
      if (!range) return false;
      ed.exit_region();
      // Half the time the selection starts exactly at the table, otherwise up to five characters
      // earlier, with the saturating subtraction stopping at 0. The end goes zero to five
      // characters past the table.
      ed.set_selection(rng.chance(50) ? range->first : sub_sat(range->first, 5), range->second + rng.below(6));
      return true;
    }
    default: {  // header or footer text
      const std::uint8_t band = rng.chance(50) ? Editor::kRegionHeader : Editor::kRegionFooter;
      // A successful call leaves the editor in the band, even if the bounds are then missing and
      // the result is false. That is why the other kinds call exit_region before they select.
      if (!ed.enter_region(band)) return false;
      const auto bounds = ed.region_caret_bounds();
      if (!bounds) return false;
      // Both bounds are valid caret positions, hence the + 1: bounds 10 and 14 give a width of 5,
      // and below(5) reaches 10 to 14. The width is also at least 1 when the band holds one
      // position.
      const Offset width = bounds->second - bounds->first + 1;
      ed.set_selection(bounds->first + rng.below(width), bounds->first + rng.below(width));
      return true;
    }
  }
}

// Pastes into a new blank document, selects everything and copies again. The result also takes in
// whatever the blank document keeps around the paste, so it need not equal the blocks that went
// in; only its text is compared with them.
std::vector<PasteBlock> through_blank(const std::vector<PasteBlock>& blocks) {
  Editor blank(udf_model::Document::blank());
  blank.insert_fragment_blocks(blocks);
  EXPECT_EQ(check_invariants(blank), "");
  blank.set_selection(0, blank.doc.text.size());
  return blank.selected_blocks();
}

// Each seed uses one editor whose document is only selected from, never edited, so all rounds of a
// seed read the same text. The pastes happen in the blank editors of through_blank.
TEST(CopyPasteProperty, CopiesOfPastedCopiesAreStable) {
  std::size_t tables_seen = 0, rectangles = 0;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    Editor ed(generated(seed, 2500, true));
    Rng rng(seed * 7919);
    for (int round = 0; round < 12; ++round) {
      const std::size_t kind = rng.below(4);
      // A kind with no place in this document skips the round. The counters checked at the end
      // catch the case where too many rounds were skipped for the test to mean anything.
      if (!random_selection(ed, rng, kind)) continue;
      const std::vector<PasteBlock> first = ed.selected_blocks();
      std::u32string selected = ed.selected_text();
      // Fragments mark paragraph ends by their structure and not by characters, so the newlines
      // have to go before the two texts can match.
      std::erase(selected, U'\n');
      ASSERT_EQ(fragment_text(first), selected) << "seed " << seed << " round " << round << " kind " << kind;
      rectangles += !ed.extra_ranges.empty();
      for (const PasteBlock& b : first) tables_seen += b.table() != nullptr;

      const std::vector<PasteBlock> second = through_blank(first);
      ASSERT_EQ(fragment_text(second), selected) << "seed " << seed << " round " << round;
      const std::vector<PasteBlock> third = through_blank(second);
      // The first copy may hold things a paste settles differently, so only its text is compared.
      // The second copy has already been through a paste, and another trip must leave it equal in
      // every part, not just in text.
      ASSERT_TRUE(second == third) << "seed " << seed << " round " << round << " kind " << kind;
    }
  }
  // The selections reached what they are meant to cover.
  EXPECT_GT(tables_seen, 10u);
  EXPECT_GT(rectangles, 3u);
}

// Fragments that did not come from a copy: ragged rows, widths of every
// unusable kind, list codes, properties that are not numbers.
std::vector<PasteBlock> made_up(Rng& rng) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Shared by column widths, indents and spacing. 3.4e38f is finite but close to the largest
  // float, so it passes a finiteness test and still overflows once doubled.
  const std::array<float, 7> widths = {0.0f, nan, inf, 3.4e38f, -5.0f, 1.5f, 100.0f};
  const std::array<std::u32string, 6> codes = {U"1.", U"a)", U"•", U"IV.", U"", U"??"};
  const auto paragraph = [&] {
    PastePara p;
    // Zero to two segments: with none the paragraph is empty. A segment itself has at least one
    // character, from k to o.
    const std::size_t pieces = rng.below(3);
    for (std::size_t i = 0; i < pieces; ++i) {
      RunSegment s;
      s.text = std::u32string(1 + rng.below(4), static_cast<char32_t>(U'k' + rng.below(5)));
      s.style.bold = rng.chance(50);
      s.style.size = rng.chance(10) ? nan : 8.0f + static_cast<float>(rng.below(10));
      if (rng.chance(20)) s.attrs["urlLinkData"] = "https://x.org";
      p.segments.push_back(std::move(s));
    }
    // In four cases of ten the properties stay unset, which is a different input from properties
    // that are present with default values.
    if (rng.chance(60)) {
      PasteProps props;
      props.left_indent = rng.pick(widths);
      props.space_above = rng.pick(widths);
      props.line_spacing = rng.chance(20) ? inf : 0.0f;
      props.alignment = static_cast<std::uint8_t>(rng.below(6));
      props.page_break_before = rng.chance(10);
      p.props = props;
    }
    // Drawn apart from the properties, so a list can come without them. The codes include an empty
    // one and one that is no numbering, and the level runs from 0 to 9.
    if (rng.chance(30)) p.list = PasteList{rng.pick(codes), static_cast<std::uint8_t>(rng.below(10))};
    return p;
  };
  std::vector<PasteBlock> out;
  const std::size_t count = 1 + rng.below(4);
  for (std::size_t i = 0; i < count; ++i) {
    if (!rng.chance(40)) {
      out.push_back(PasteBlock{paragraph()});
      continue;
    }
    PasteBlock::Table t;
    // Zero to three rows, so a table with no rows at all is among the inputs.
    const std::size_t rows = rng.below(4);
    // Starts at 1, so a table with no rows, or only empty ones, still counts as one column wide
    // when the widths are drawn.
    std::size_t widest = 1;
    for (std::size_t r = 0; r < rows; ++r) {
      // Each row draws its own length from zero to three cells, which makes the rows ragged.
      auto& row = t.rows.emplace_back(rng.below(4));
      widest = std::max(widest, row.size());
      for (auto& cell : row)
        for (std::size_t k = rng.below(3); k > 0; --k) cell.push_back(paragraph());
    }
    // Mostly one width per column. Otherwise a count from 0 to 4 that may not fit: a table three
    // cells wide can come with a single width.
    const std::size_t w = rng.chance(70) ? widest : rng.below(5);
    for (std::size_t k = 0; k < w; ++k) t.widths.push_back(rng.chance(70) ? 1.0f + static_cast<float>(rng.below(90)) : rng.pick(widths));
    if (rng.chance(30)) t.border_attr = rng.chance(50) ? "borderNone" : "borderCell";
    out.push_back(PasteBlock{std::move(t)});
  }
  return out;
}

// The caret places a paste meets.
void random_caret(Editor& ed, Rng& rng) {
  // Leaves any band the previous step entered, so that the body cases work in the body. The header
  // and footer case enters its band again.
  ed.exit_region();
  const Offset n = ed.doc.text.size();
  switch (rng.below(8)) {
    case 0: ed.set_caret(rng.below(n + 1)); break;
    case 1: {  // an empty paragraph or the one after a table
      std::vector<Offset> starts;
      const auto& tops = ed.top_level_spans();
      for (std::size_t i = 0; i < tops.size(); ++i) {
        // A top-level span's index is its place in doc.elements, so the span before this one tells
        // whether a table comes directly ahead.
        if (tops[i].empty || (i > 0 && ed.doc.elements[tops[i - 1].index].table() != nullptr))
          starts.push_back(tops[i].start);
      }
      ed.set_caret(starts.empty() ? 0 : rng.pick(starts));
      break;
    }
    case 2: {
      const std::vector<ParaSpan> cells = cell_spans(ed);
      if (!cells.empty()) {
        const ParaSpan& s = rng.pick(cells);
        // The span's end lies after its newline, so the draw stops just before the newline and the
        // caret stays in the cell: a span from 10 to 13 gives 10, 11 or 12.
        ed.set_caret(s.start + rng.below(s.end - s.start));
      }
      break;
    }
    case 3: {  // a page break's own position
      for (const TopSpan& t : ed.top_level_spans())
        if (ed.doc.elements[t.index].is_container("page-break") && rng.chance(50)) {
          // The anchor and caret are written directly so that they sit exactly on the break. The
          // old selection state is cleared first, or extra ranges from a cell rectangle would
          // survive. Each break has an even chance, and if none is taken no caret is set here.
          ed.reset_selection_state();
          ed.anchor = ed.caret = t.start;
          break;
        }
      break;
    }
    case 4: ed.set_selection(rng.below(n + 1), rng.below(n + 1)); break;
    // The result is ignored: in a document without a fitting table the selection simply stays as
    // it is.
    case 5: random_selection(ed, rng, 1); break;
    case 6:
    case 7: {
      const std::uint8_t band = rng.chance(50) ? Editor::kRegionHeader : Editor::kRegionFooter;
      if (!ed.enter_region(band)) break;
      if (const auto bounds = ed.region_caret_bounds())
        ed.set_caret(bounds->first + rng.below(bounds->second - bounds->first + 1));
      break;
    }
  }
}

// Returns an empty string when all is well, otherwise a message for the failing assertion. The
// walk enters containers but not table cells.
std::string tables_and_caret(const Editor& ed) {
  std::function<std::string(const std::vector<udf_model::Element>&)> walk = [&](const auto& list) -> std::string {
    for (std::size_t i = 0; i < list.size(); ++i) {
      // A table must have another element after it in the same list; the tests above rely on such
      // an element as a caret place after the table.
      if (list[i].table() != nullptr && i + 1 == list.size()) return "a table ends its element list";
      if (const auto* c = list[i].container()) {
        if (std::string e = walk(c->children); !e.empty()) return e;
      }
    }
    return "";
  };
  if (std::string e = walk(ed.doc.elements); !e.empty()) return e;
  // The generator's bands hold no tables: one there would be pasted.
  for (const auto& e : ed.doc.elements)
    if (const auto* c = e.container())
      for (const auto& child : c->children)
        if (child.table() != nullptr) return "a table in " + c->name;
  if (const auto bounds = ed.region_caret_bounds()) {
    // Both bounds count as inside. When the region has no bounds the caret is not judged.
    if (ed.caret < bounds->first || ed.caret > bounds->second) return "caret outside its region";
  }
  return "";
}

std::string save_and_reopen(const Editor& edited) {
  // Works on a copy, because normalize_table_cells changes the document, and the caller still has
  // to undo the edited one back to its start.
  Editor saving{udf_model::Document(edited.doc)};
  tables::normalize_table_cells(saving);
  if (std::string broken = check_invariants(saving); !broken.empty()) return "after the repair: " + broken;
  // Taken after the repair, so it describes the same document that write_udf packs and can be
  // compared with the content of the reopened file.
  const std::string xml = udf_io::write::write_content_xml(saving.doc);
  const auto bytes = udf_io::write::write_udf(saving.doc);
  if (!bytes.ok()) return "not written";
  const auto reopened = udf_io::parse_udf(*bytes);
  if (!reopened.ok()) return "not reopened";
  if (udf_io::write::write_content_xml(*reopened) != xml) return "reopened to other bytes";
  return "";
}

// One editor per seed goes through 25 steps, so damage from one paste meets the next edits. Four
// of the six operations paste: 0 and 1 a copied fragment, 2 and 3 a made-up one; 4 types a
// character and 5 deletes.
TEST(PasteProperty, RandomFragmentsAtRandomCarets) {
  std::size_t pastes = 0;
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    Editor ed(generated(seed, 1500));
    Editor source(generated(seed + 100, 1500));
    Rng rng(seed * 104729);
    // Set up before the first edit so that it can follow the whole history of this editor.
    ShadowHistory shadow(ed);
    const std::string start_xml = udf_io::write::write_content_xml(ed.doc);
    for (int step = 0; step < 25; ++step) {
      random_caret(ed, rng);
      const std::size_t entries = ed.undo_count();
      const std::size_t op = rng.below(6);
      std::vector<PasteBlock> blocks;
      if (op <= 1) {
        // The result is ignored: if the kind has no place, whatever is still selected in the
        // source is copied, and that may be an empty fragment.
        random_selection(source, rng, rng.below(4));
        blocks = source.selected_blocks();
      } else if (op <= 3) {
        blocks = made_up(rng);
      }
      if (op <= 3) {
        ed.insert_fragment_blocks(blocks);
        // An empty fragment makes no undo entry, so it is neither counted nor held to the rule
        // below.
        if (!blocks.empty()) {
          ++pastes;
          // At the limit the count stops growing, so a paste on a full history leaves it equal to
          // kUndoEntryLimit.
          ASSERT_EQ(ed.undo_count(), std::min(entries + 1, kUndoEntryLimit)) << "seed " << seed << " step " << step;
          EXPECT_TRUE(ed.dirty);
        }
      } else if (op == 4) {
        ed.insert(U"t");
      } else {
        rng.chance(50) ? ed.backspace() : ed.delete_forward();
      }
      std::string broken = check_invariants(ed);
      // Each check runs only while no earlier one has failed, so the first fault is the one
      // reported.
      if (broken.empty()) broken = tables_and_caret(ed);
      if (broken.empty()) broken = shadow.error();
      ASSERT_EQ(broken, "") << "seed " << seed << " step " << step << " op " << op;
      if (op <= 3) {
        // Undo and redo of the paste give exactly the full copies.
        ed.undo();
        ed.redo();
        ASSERT_EQ(shadow.error(), "") << "seed " << seed << " step " << step;
      }
    }
    // Must come before the loop below takes the edits back, or it would test the starting
    // document.
    ASSERT_EQ(save_and_reopen(ed), "") << "seed " << seed;
    while (ed.can_undo()) ed.undo();
    ASSERT_EQ(shadow.error(), "") << "seed " << seed;
    // Getting back to the start needs the whole history, so the steps per seed must fit within
    // kUndoEntryLimit.
    EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), start_xml) << "seed " << seed;
  }
  // 16 seeds of 25 steps make 400, of which about 267 draw a paste, so 100 leaves ample room for
  // empty fragments.
  EXPECT_GT(pastes, 100u);
}

// The one-splice paste against the paragraph-by-paragraph one on small
// documents: the same tree, text, caret and history, for every caret kind.
TEST(PasteProperty, AtOnceEqualsPieceByPiece) {
  std::size_t compared = 0;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const udf_model::Document doc = generated(seed, 800);
    Editor source(generated(seed + 200, 800));
    Rng rng(seed * 31337);
    for (int round = 0; round < 8; ++round) {
      std::vector<PasteBlock> blocks;
      // When the source has no place for the kind, the condition falls through to a made-up
      // fragment, so no round is skipped.
      if (rng.chance(50) && random_selection(source, rng, rng.below(4))) {
        blocks = source.selected_blocks();
      } else {
        blocks = made_up(rng);
      }
      Editor fast{udf_model::Document(doc)};
      // A generator of its own, so the caret does not depend on how many draws the fragment took.
      // Rounds stay below 1000, which keeps the seeds distinct.
      Rng place(seed * 1000 + round);
      random_caret(fast, place);
      Editor slow{udf_model::Document(doc)};
      slow.paste_per_segment = true;
      // The caret state is copied instead of drawn again, so both editors paste at the same place.
      // Without extra_ranges a cell rectangle would reach only one of them.
      slow.region = fast.region;
      slow.anchor = fast.anchor;
      slow.caret = fast.caret;
      slow.extra_ranges = fast.extra_ranges;
      ShadowHistory shadow(fast);
      fast.insert_fragment_blocks(blocks);
      slow.insert_fragment_blocks(blocks);
      // With DBG set in the environment, a mismatch prints both documents and the fragment before
      // the assertion below stops the test.
      if (getenv("DBG") && ShadowHistory::difference(slow.capture(), fast.capture()) != "") {
        auto dump = [](const Editor& e) {
          std::string o;
          for (std::size_t i = 0; i < e.doc.elements.size() && i < 6; ++i) {
            o += "el " + std::to_string(i) + ":";
            if (auto* pp = e.doc.elements[i].paragraph()) {
              o += " al" + std::to_string(pp->alignment) + " li" + std::to_string(pp->left_indent);
              for (auto& a : pp->attrs) o += " " + a.first + "=" + a.second;
              // An inline prints as its start, length and style, with b for bold: a bold Arial run
              // of size 12 over the first three characters gives [0+3bArial12.000000]. An inline
              // that is not a run shows its name.
              for (auto& in : pp->inlines) o += " [" + std::to_string(in.start()) + "+" + std::to_string(in.length()) + (in.is_run() ? (in.run()->style.bold ? "b" : "") + in.run()->style.family + std::to_string(in.run()->style.size) : in.element()->name) + "]";
            } else o += " other";
            o += "\n";
          }
          return o + " caret " + std::to_string(e.caret);
        };
        std::cerr << "SLOW\n" << dump(slow) << "\nFAST\n" << dump(fast) << "\n";
        // A paragraph prints as P with its segment count, and p after it if it has properties; a
        // table is T. So P2p T P0 is a styled paragraph, a table and an empty paragraph.
        for (auto& b : blocks) std::cerr << (b.para() ? "P" : "T") << (b.para() ? std::to_string(b.para()->segments.size()) + (b.para()->props ? "p" : "") : "") << " ";
        std::cerr << "\n";
      }
      ASSERT_EQ(ShadowHistory::difference(slow.capture(), fast.capture()), "") << "seed " << seed << " round " << round;
      ASSERT_EQ(check_invariants(fast), "") << "seed " << seed << " round " << round;
      ASSERT_EQ(fast.undo_count(), slow.undo_count());
      // Only the fast editor has a shadow, so only its undo and redo are tried; the slow one
      // serves as the expected result.
      fast.undo();
      fast.redo();
      ASSERT_EQ(shadow.error(), "") << "seed " << seed << " round " << round;
      ++compared;
    }
  }
  // 40 seeds of 8 rounds: every round has to reach the comparison.
  EXPECT_EQ(compared, 320u);
}

}  // namespace
