// Random sequences of the list operations of both list forms mixed with
// typing, Enter, Backspace and range deletes, on generated documents with
// tables, header and footer: after each step the tree is sound, the caret
// lies in the text, the shadow history agrees and a list operation leaves
// one undo entry when it changed the document and none when it refused.
// The result saves and reopens to the same content.xml bytes, and undoing
// everything gives back the original ones.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "udf_model/testing/rng.h"

namespace {

using udf_model::testing::Rng;
using namespace editor_core;
using editor_core::testing::check_invariants;
using editor_core::testing::ShadowHistory;
using text_list::ListFormat;
using text_list::ListKind;


// Runs pseudo-random edit sequences that are drawn from the seed. In each of 200 steps run places
// a caret or selection, performs one drawn operation and checks the state, with delta and format
// supplying arguments that reach the limits of their type or vary the marker. It returns an empty
// string on success and otherwise a message naming the failed check, so a sequence stops at its
// first failure and the test only compares the result with "".
std::int32_t delta(Rng& rng) {
  switch (rng.below(4)) {
    case 0: return std::numeric_limits<std::int32_t>::min();
    case 1: return std::numeric_limits<std::int32_t>::max();
    default: return static_cast<std::int32_t>(rng.below(5)) - 2;
  }
}

ListFormat format(Rng& rng) {
  static constexpr std::array<char32_t, 3> bullets = {U'\u2022', U'\u2013', U'\u25BA'};
  if (rng.below(3) == 0) return ListFormat{U' ', ListKind{ListKind::Bullet, bullets[rng.below(bullets.size())]}};
  // The cast turns 1 to 5 into a tag, so it depends on the numeric order of ListKind::Tag: adding
  // or moving a tag changes which kinds are drawn.
  return ListFormat{rng.below(2) ? U'.' : U')', ListKind{static_cast<ListKind::Tag>(1 + rng.below(5)), 0}};
}

std::string run(std::uint64_t seed) {
  udf_model::testing::GeneratorOptions gen;
  gen.seed = seed;
  gen.body_chars = 1200;
  gen.text_lists = true;
  // Seeds divisible by 3 run without this option: 3, 6, 9 and 12 of the twelve used.
  gen.header_footer = seed % 3 != 0;
  Editor ed(udf_model::testing::generate_document(gen));
  ShadowHistory shadow(ed);
  ed.exit_region();
  Rng rng(seed * 0x9E3779B97F4A7C15ull + 7);
  const std::string original = udf_io::write::write_content_xml(ed.doc);
  static constexpr std::array<const char*, 4> types = {"", "NUMBER_TYPE_ROMAN_BIG_DOT",
                                                       "NUMBER_TYPE_CHAR_SMALL_PARANTHESE", "NUMBER_TYPE_NUMBER_DOT_3"};
  for (std::size_t step = 0; step < 200; ++step) {
    const std::size_t length = ed.doc.text.size();
    // length + 1 lets the end of the text be drawn as well, and the two ends are independent, so
    // the anchor may lie after the caret.
    if (rng.below(3) == 0) ed.set_selection(rng.below(length + 1), rng.below(length + 1));
    else ed.set_caret(rng.below(length + 1));
    if (rng.below(12) == 0) ed.enter_region(static_cast<std::uint8_t>(rng.below(3)));
    // Counted after the caret and region are set, so the comparison below covers the operation
    // alone.
    const std::size_t entries = ed.undo_count();
    const Snapshot before = ed.capture();
    const std::size_t op = rng.below(16);
    bool list_op = true, always_entry = false;
    switch (op) {
      // The toggles and the number type add an entry even when the document stays the same; the
      // other list operations add one only for a change.
      case 0: ed.toggle_bullet(); always_entry = true; break;
      case 1: ed.toggle_numbered(); always_entry = true; break;
      case 2: ed.set_list_number_type(types[rng.below(types.size())]); always_entry = true; break;
      case 3: ed.change_list_level(delta(rng)); break;
      case 4: ed.apply_text_list(format(rng)); break;
      case 5: ed.clear_text_list(); break;
      case 6: ed.text_list_indent(delta(rng)); break;
      case 7: ed.convert_lists_in(rng.below(2) == 0, std::pair{rng.below(length + 1), rng.below(length + 1)}); break;
      case 8: ed.convert_all_lists(rng.below(2) == 0); break;
      case 9:
        ed.press_enter();
        ed.continue_text_list();
        list_op = false;
        // Enter and the continued marker may leave at most one entry together, so that a single
        // undo takes back both.
        if (ed.undo_count() > entries + 1) return "Enter ve devamı birden çok geri alma adımı bıraktı, adım " + std::to_string(step);
        break;
      case 10: ed.backspace(); list_op = false; break;
      case 11: ed.delete_forward(); list_op = false; break;
      case 12: ed.insert(rng.below(2) ? U"1. " : U"- "); ed.autocorrect_list_at_caret(); list_op = false; break;
      case 13: ed.insert(U"ab\tç"); list_op = false; break;
      // Draws 14 and 15 both land here. k may equal the number of paragraphs, one past the last
      // index, which the call has to survive.
      default: {
        const std::size_t k = rng.below(ed.region_spans().size() + 1);
        ed.renumber_text_list(k);  // a building block: no entry of its own
        list_op = false;
        break;
      }
    }
    const std::string where = " (adım " + std::to_string(step) + ", işlem " + std::to_string(op) + ")";
    if (std::string e = check_invariants(ed); !e.empty()) return e + where;
    if (std::string e = shadow.error(); !e.empty()) return e + where;
    if (ed.caret > ed.doc.text.size() || ed.anchor > ed.doc.text.size()) return "imleç metnin dışında" + where;
    if (list_op) {
      // Only text and elements count as a change; a moved caret alone must not call for an entry.
      const bool changed = ed.doc.text != before.text || ed.doc.elements != before.elements;
      const std::size_t expected = entries + ((changed || always_entry) ? 1 : 0);
      if (ed.undo_count() != expected)
        return "beklenmeyen geri alma adımı sayısı" + where;
    }
  }
  // The result saves and reopens to the same content.
  const auto saved = udf_io::write::write_udf_fast(ed.doc);
  if (!saved) return "kaydedilemedi";
  const auto reopened = udf_io::parse_udf(*saved);
  if (!reopened) return "kaydedilen belge açılamadı";
  if (udf_io::write::write_content_xml(*reopened) != udf_io::write::write_content_xml(ed.doc))
    return "kaydedip yeniden açınca içerik değişti";
  while (ed.group_depth() > 0) ed.close_group();
  while (ed.can_undo()) ed.undo();
  // original was taken before the first step, so this holds only if the entries of all 200 steps
  // undo completely and in order.
  if (udf_io::write::write_content_xml(ed.doc) != original) return "geri alma özgün belgeyi vermedi";
  return "";
}

TEST(ListProperty, RandomListEditingStaysSound) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    EXPECT_EQ(run(seed), "");
  }
}

}  // namespace
