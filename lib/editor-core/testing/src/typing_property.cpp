/*
 * Drives an editor through seeded random user actions, such as typing, pasting, Enter, deletion,
 * page breaks and region changes, and judges the effect on the text with a simple model. Each step
 * receives the text as it was and returns the model's complaint, which check() reports ahead of
 * the structural invariants and the shadow history. The model does not predict an exact text in
 * most cases; it tests that an edit inserted or removed only what it was allowed to. After the
 * steps the history is undone to the bottom and redone, as a test of the whole run.
 */
#include "editor_core/testing/typing_property.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "editor_core/editor.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "udf_model/testing/rng.h"

namespace editor_core::testing {
namespace {

using udf_model::testing::Rng;

// The carriage return is a key that types nothing, so it must leave the text as it was apart from
// a possible extra newline.
constexpr std::array<std::u32string_view, 12> kKeys = {U"a", U"ğ", U"İ", U"ı", U"📄", U" ", U"\t",
                                                      U"Ş", U"𝐀", U"\r", U"ü", U"."};
constexpr std::array<std::u32string_view, 8> kStrings = {U"xyz",         U"Şube müdürlüğü ", U"a\r\nb", U"\n",
                                                         U"𝐀𝐁 ıi\nİI", U"\r\n\r\n",          U"1.\tmadde", U"son."};

// The characters of `text` with carriage returns dropped.
std::u32string typed_of(std::u32string_view text) {
  std::u32string out;
  for (char32_t c : text)
    if (c != U'\r') out.push_back(c);
  return out;
}

std::size_t common_prefix(std::u32string_view a, std::u32string_view b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// `after` is `before` with `typed` inserted at one place, and besides it at
// most `extra` newlines next to it (a split's second newline, a page break
// slot's new paragraph).
std::string check_insertion(std::u32string_view before, std::u32string_view after, std::u32string_view typed,
                            std::size_t extra) {
  // The lower bound is tested first, so the subtraction below cannot wrap.
  if (after.size() < before.size() + typed.size() || after.size() > before.size() + typed.size() + extra)
    return "eklenen karakter sayısı yanlış";
  const std::size_t added = after.size() - before.size();
  // The prefix may run past the true insertion point. Inserting "xa" before "xb" gives "xaxb",
  // where the prefix is 1 and the added stretch reads "ax"; the rest, "b", still matches.
  const std::size_t l = common_prefix(before, after);
  if (before.substr(l) != after.substr(l + added)) return "eklemenin dışında metin değişti";
  // The inserted stretch is a rotation of the typed characters and the
  // extra newlines: compare them as multisets.
  std::u32string got(after.substr(l, added)), want(typed);
  // Characters beyond the typed ones are allowed only as newlines.
  want.append(added - typed.size(), U'\n');
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  return got == want ? "" : "eklenen karakterler yazılanlar değil";
}

// `after` is `before` with one stretch removed that lies within [from, to).
std::string check_removal(std::u32string_view before, std::u32string_view after, Offset from, Offset to) {
  if (after.size() > before.size()) return "silme metni uzattı";
  const std::size_t k = before.size() - after.size();
  if (k == 0) return before == after ? "" : "silme metni değiştirdi";
  // Also guarantees that to - k below cannot wrap.
  if (to < from + k) return "aralıktan çok karakter silindi";
  const std::size_t l = common_prefix(before, after);
  // Among equal characters the place of a removal is ambiguous, and the common prefix gives the
  // latest one. Removing [0, 1) from "aaab" leaves "aab" with a prefix of 2, so the start is
  // pulled back to to - k = 0, where the removal does fit the range.
  const std::size_t a = std::min<std::size_t>(l, to - k);
  if (a < from || before.substr(0, a) != after.substr(0, a) || before.substr(a + k) != after.substr(a))
    return "silinen karakterler aralığın dışında";
  return "";
}

// `after` keeps the order of `before`'s characters and only loses some.
std::string check_subsequence(std::u32string_view before, std::u32string_view after) {
  // Greedy matching is enough: if the characters left over can be found in order at all, taking
  // the earliest match for each finds them. How many were lost is not tested.
  std::size_t j = 0;
  for (std::size_t i = 0; i < before.size() && j < after.size(); ++i)
    if (before[i] == after[j]) ++j;
  return j == after.size() ? "" : "silme karakter ekledi";
}

class Driver {
 public:
  explicit Driver(const TypingPropertyOptions& options)
      : options_(options), rng_(options.seed * 0x9E3779B97F4A7C15ull + 23), editor_(make_document()) {
    editor_.recompute_spans_always = options.recompute_spans_always;
    if (options.shadow) shadow_ = std::make_unique<ShadowHistory>(editor_);
    // As an owner does after opening: the caret at the body's start.
    editor_.exit_region();
  }

  TypingPropertyResult run() {
    const Snapshot original = editor_.capture();
    const std::string original_xml = udf_io::write::write_content_xml(editor_.doc);
    if (!check("açılış", "")) return result_;
    for (std::size_t step = 0; step < options_.steps; ++step) {
      step_ = step;
      const std::u32string before = editor_.doc.text;
      // The old text is a copy, because the step changes the buffer in place.
      const std::string model = one_step(before);
      // Counts steps by a changed text, so an undo or redo that alters it counts too, while a step
      // that only moves the caret does not.
      if (editor_.doc.text != before) ++result_.edits;
      if (!check("adım", model)) return result_;
    }
    while (editor_.group_depth() > 0) editor_.close_group();
    const Snapshot final_state = editor_.capture();
    result_.final_xml = udf_io::write::write_content_xml(editor_.doc);
    result_.final_doc = editor_.doc;
    std::size_t undone = 0;
    while (editor_.can_undo()) {
      editor_.undo();
      ++undone;
      if (!check("sona dek geri alma", "")) return result_;
    }
    if (editor_.doc.text != original.text || editor_.doc.elements != original.elements ||
        udf_io::write::write_content_xml(editor_.doc) != original_xml)
      return fail("baştan sona geri alma özgün belgeyi vermedi: " +
                  ShadowHistory::difference(original, editor_.capture()));
    // Entries already in the redo stack before the full undo stay there, so the count, not an
    // empty stack, marks the way back to the final state.
    for (std::size_t i = 0; i < undone; ++i) {
      editor_.redo();
      if (!check("sona dek yineleme", "")) return result_;
    }
    if (editor_.doc.text != final_state.text || editor_.doc.elements != final_state.elements ||
        udf_io::write::write_content_xml(editor_.doc) != result_.final_xml)
      return fail("yineleme son durumu vermedi: " + ShadowHistory::difference(final_state, editor_.capture()));
    return result_;
  }

 private:
  udf_model::Document make_document() {
    udf_model::testing::GeneratorOptions doc;
    doc.seed = options_.seed;
    doc.body_chars = options_.body_chars;
    // Even seeds get text lists, and seeds with remainder 3 modulo 5 get no header or footer. Seed
    // 8 has lists but neither region, so whole-body deletion takes its other branch.
    doc.text_lists = options_.seed % 2 == 0;
    doc.header_footer = options_.seed % 5 != 3;
    return udf_model::testing::generate_document(doc);
  }

  TypingPropertyResult fail(const std::string& what) {
    if (result_.error.empty()) result_.error = what;
    return result_;
  }

  bool check(const char* when, const std::string& model) {
    // A model complaint comes first, since it says which rule of the action was broken.
    std::string e = model;
    if (e.empty()) e = check_invariants(editor_);
    if (e.empty() && shadow_) e = shadow_->error();
    if (e.empty() && shadow_) e = shadow_->compare_costs();
    if (e.empty()) return true;
    fail(std::string(when) + " " + std::to_string(step_) + " (" + last_ + "): " + e);
    return false;
  }

  // Finds the paragraph that owns the caret within the current region, or null when there is none.
  // Both flags are false in that case.
  const udf_model::Paragraph* caret_paragraph(bool& at_start, bool& empty) const {
    at_start = empty = false;
    const auto owner = editor_.region_owner(editor_.caret);
    if (!owner) return nullptr;
    at_start = owner->start == editor_.caret;
    // One position means that there is only room for the newline.
    empty = owner->end > owner->start && owner->end - owner->start == 1;
    return paragraph_ref(editor_.doc.elements, *owner);
  }

  // With need_empty it asks for an item without text, where Enter ends the list; otherwise for a
  // caret at the item's start, where Backspace must not delete a character. Both have to be asked
  // before the key is pressed, as the key may change the item.
  bool caret_in_list_item(bool need_empty) const {
    bool at_start = false, empty = false;
    const udf_model::Paragraph* p = caret_paragraph(at_start, empty);
    return p != nullptr && (p->bulleted || p->numbered) && (need_empty ? empty : at_start);
  }

  // One step; answers the text model's complaint, or empty.
  std::string one_step(const std::u32string& before) {
    const std::size_t roll = rng_.below(100);
    // Taken before the action. A selection that is replaced removes text as well, so the insertion
    // models below apply only without one.
    const bool selection = editor_.anchor != editor_.caret || !editor_.extra_ranges.empty();
    // Undo and redo come with no group open, as from the page: an undo
    // inside a group whose entry it takes leaves the group nothing to
    // record into.
    if (roll < 9) {
      while (editor_.group_depth() > 0) editor_.close_group();
    }
    if (roll < 6) {
      last_ = "geri al";
      editor_.undo();
      return "";
    }
    if (roll < 9) {
      last_ = "yinele";
      editor_.redo();
      return "";
    }
    if (roll < 11) {
      last_ = "grup";
      if (editor_.group_depth() < 2 && rng_.chance(50)) {
        editor_.open_group();
      } else {
        // Also reached with no group open, which tests a close without a matching open.
        editor_.close_group();
      }
      return "";
    }
    if (roll < 22) {
      place();
      return "";
    }
    if (roll < 26) {
      last_ = "bölge";
      const std::uint8_t code = static_cast<std::uint8_t>(rng_.below(3));
      if (code == 0) {
        editor_.exit_region();
      } else {
        editor_.enter_region(code);
      }
      return "";
    }
    if (roll < 44) {
      // A run of single keys.
      last_ = "tuşlar";
      std::string e;
      for (std::size_t i = 0, n = 1 + rng_.below(6); i < n && e.empty(); ++i) {
        // Asked again for each key, as the first key may replace a selection and the following
        // ones then type at a plain caret.
        const bool empty_selection = editor_.anchor == editor_.caret && editor_.extra_ranges.empty();
        const std::u32string was = editor_.doc.text;
        const std::u32string_view key = kKeys[rng_.below(kKeys.size())];
        editor_.insert(key);
        if (empty_selection) e = check_insertion(was, editor_.doc.text, typed_of(key), 1);
      }
      return e;
    }
    if (roll < 50) {
      last_ = "metin";
      const std::u32string_view text = kStrings[rng_.below(kStrings.size())];
      const std::u32string typed = typed_of(text);
      editor_.insert(text);
      if (selection) return "";
      // A typed newline may bring a second one when it splits a paragraph. "a\r\nb" types three
      // characters with one newline, so between three and five may be added.
      return check_insertion(before, editor_.doc.text, typed,
                             1 + static_cast<std::size_t>(std::count(typed.begin(), typed.end(), U'\n')));
    }
    if (roll < 54) {
      last_ = "biçemli yapıştır";
      std::vector<RunSegment> segments;
      std::u32string typed;
      for (std::size_t i = 0, n = 1 + rng_.below(3); i < n; ++i) {
        RunSegment s;
        s.text = kStrings[rng_.below(kStrings.size())];
        s.style = udf_model::CharStyle::default_style();
        s.style.bold = rng_.chance(50);
        s.style.size = static_cast<float>(8 + rng_.below(20));
        if (rng_.chance(30)) s.attrs["urlLinkData"] = "https://ornek.gov.tr/" + std::to_string(rng_.below(99));
        // The segments are joined in order, since they are inserted as one piece of text.
        typed += typed_of(s.text);
        segments.push_back(std::move(s));
      }
      editor_.insert_styled(segments);
      if (selection) return "";
      return check_insertion(before, editor_.doc.text, typed,
                             1 + static_cast<std::size_t>(std::count(typed.begin(), typed.end(), U'\n')));
    }
    if (roll < 60) {
      last_ = "enter";
      const bool ends_list = !selection && caret_in_list_item(true);
      editor_.press_enter();
      if (selection) return "";
      if (ends_list) return editor_.doc.text == before ? "" : "boş liste maddesinde enter metin ekledi";
      // The typed newline plus at most two more.
      return check_insertion(before, editor_.doc.text, U"\n", 2);
    }
    if (roll < 74) {
      // Backspace or Delete, a few in a row.
      const bool back = rng_.chance(60);
      last_ = back ? "geri sil" : "ileri sil";
      std::string e;
      for (std::size_t i = 0, n = 1 + rng_.below(4); i < n && e.empty(); ++i) {
        const std::u32string was = editor_.doc.text;
        const bool empty_selection = editor_.anchor == editor_.caret && editor_.extra_ranges.empty();
        const bool list_start = back && empty_selection && caret_in_list_item(false);
        // Read before the key, because the allowed range is measured from where the caret was.
        const Offset c = editor_.caret;
        if (back) {
          editor_.backspace();
        } else {
          editor_.delete_forward();
        }
        // A key that deletes a selection has no single-character range to test. The next round
        // usually starts from a plain caret and is tested again.
        if (!empty_selection) continue;
        if (list_start) {
          if (editor_.doc.text != was) e = "liste maddesinin başında geri silme karakter sildi";
        } else {
          // One character on the side of the key. At offset 0 the saturated range for Backspace is
          // empty, so any removal is an error.
          e = back ? check_removal(was, editor_.doc.text, sub_sat(c, 1), c)
                   : check_removal(was, editor_.doc.text, c, add_sat(c, 1));
        }
      }
      return e;
    }
    if (roll < 80) {
      const bool back = rng_.chance(50);
      last_ = back ? "sözcük geri sil" : "sözcük ileri sil";
      const Offset c = editor_.caret;
      if (back) {
        editor_.delete_word_back();
      } else {
        editor_.delete_word_forward();
      }
      if (selection) return check_subsequence(before, editor_.doc.text);
      // Backwards the removal may lie anywhere before the caret. Forwards the upper bound is at
      // least the old length, so in effect only the lower one restricts it.
      return back ? check_removal(before, editor_.doc.text, 0, c)
                  : check_removal(before, editor_.doc.text, c, editor_.doc.text.size() + before.size());
    }
    if (roll < 90) {
      return delete_selection(before);
    }
    last_ = "sayfa sonu";
    editor_.insert_page_break();
    if (selection) return "";
    // Nothing is typed, so whatever is added must be newlines, at most four.
    return check_insertion(before, editor_.doc.text, U"", 4);
  }

  // Two draws in a fixed order (argument order differs between compilers).
  void select_any(Offset length) {
    const Offset a = rng_.below(length + 1);
    const Offset c = rng_.below(length + 1);
    editor_.set_selection(a, c);
  }

  void place() {
    const std::size_t what = rng_.below(6);
    const Offset length = editor_.doc.text.size();
    switch (what) {
      case 0:
        last_ = "imleç";
        editor_.set_caret(rng_.below(length + 1));
        break;
      case 1:
        last_ = "seçim";
        select_any(length);
        break;
      case 2:
        last_ = "sol";
        editor_.move_left(rng_.chance(30));
        break;
      case 3:
        last_ = "sağ";
        editor_.move_right(rng_.chance(30));
        break;
      case 4:
        last_ = "sözcük sağ";
        editor_.move_word_right(rng_.chance(30));
        break;
      default:
        last_ = "genişlet";
        editor_.extend_to(rng_.below(length + 1));
        break;
    }
  }

  std::string delete_selection(const std::u32string& before) {
    // Two in ten choose a cell rectangle, one in ten the whole body, the rest a random selection.
    const std::size_t what = rng_.below(10);
    if (what < 2) {
      // A rectangle of cells, when a table has at least two rows.
      last_ = "hücre dikdörtgeni";
      std::vector<ParaSpan> cells;
      for (const ParaSpan& s : editor_.paragraph_spans())
        if (s.kind == ParaSpan::kTableCell) cells.push_back(s);
      // Counts cell paragraphs over all tables, so the two picks can be the same cell or lie in
      // different tables.
      if (editor_.region != Editor::kRegionBody || cells.size() < 2) return "";
      const ParaSpan a = cells[rng_.below(cells.size())];
      const ParaSpan b = cells[rng_.below(cells.size())];
      editor_.set_caret(a.start);
      // Goes one character into the second cell when it has text, and stays at its start when it
      // has only one position.
      editor_.extend_to(b.start + (b.end > b.start + 1 ? 1 : 0));
      editor_.backspace();
      return check_subsequence(before, editor_.doc.text);
    }
    if (what < 3) {
      last_ = "bütün gövde";
      const auto bounds = editor_.body_caret_bounds();
      if (editor_.region != Editor::kRegionBody) return "";
      // The bounds are read before the deletion, as they describe the old text. Without them the
      // whole text is taken as the body.
      const Offset lo = bounds ? bounds->first : 0, hi = bounds ? bounds->second : editor_.doc.text.size();
      editor_.set_selection(lo, hi);
      const bool header_footer = bounds.has_value();
      editor_.delete_forward();
      // With nothing selected the key acts as a plain Delete, for which this case has no
      // expectation.
      if (lo == hi) return "";
      if (header_footer) {
        // One newline in place of the body's characters before its final one.
        const std::u32string want = before.substr(0, lo) + U"\n" + before.substr(hi + (hi < before.size() ? 1 : 0));
        return editor_.doc.text == want ? "" : "bütün gövdenin silinmesi yanlış metin bıraktı";
      }
      return check_subsequence(before, editor_.doc.text);
    }
    last_ = "seçim sil";
    select_any(editor_.doc.text.size());
    const auto [lo, hi] = editor_.selection_bounds();
    const auto bounds = editor_.body_caret_bounds();
    // The selection may reach beyond the body on both sides. The expected text below is still
    // built from the body's bounds, so header and footer characters have to survive.
    const bool whole_body =
        bounds && editor_.region == Editor::kRegionBody && lo <= bounds->first && hi >= bounds->second;
    if (rng_.chance(50)) {
      editor_.backspace();
    } else {
      editor_.delete_forward();
    }
    // An empty random selection turns the key into a single deletion, which only the invariants
    // judge here.
    if (lo == hi) return "";
    if (whole_body) {
      const std::u32string want = before.substr(0, bounds->first) + U"\n" +
                                 before.substr(bounds->second + (bounds->second < before.size() ? 1 : 0));
      return editor_.doc.text == want ? "" : "bütün gövdenin silinmesi yanlış metin bıraktı";
    }
    return check_subsequence(before, editor_.doc.text);
  }

  const TypingPropertyOptions& options_;
  Rng rng_;
  Editor editor_;
  // Destroyed before the editor it points to, which its destructor requires.
  std::unique_ptr<ShadowHistory> shadow_;
  TypingPropertyResult result_;
  std::size_t step_ = 0;
  std::string last_ = "-";
};

}  // namespace

TypingPropertyResult run_typing_property(const TypingPropertyOptions& options) { return Driver(options).run(); }

}  // namespace editor_core::testing
