/*
 * Plays random caret operations on an editor over a generated document and stops at the first
 * broken rule. A run first creates and undoes any missing header or footer, then takes the random
 * steps, and at last undoes everything and redoes it. Each step leaves flags saying which promises
 * apply to the caret it produced, and the check that follows reads them. The step's number and
 * label are kept as well, so that a failure can name its cause.
 */
#include "editor_core/testing/caret_property.h"

#include <algorithm>
#include <memory>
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

std::string num(std::uint64_t v) { return std::to_string(v); }

class Driver {
 public:
  // The document is generated while the members are still being initialised, so make_document may
  // use only what is declared before editor_.
  explicit Driver(const CaretPropertyOptions& options)
      : options_(options), rng_(options.seed * 0x9E3779B97F4A7C15ull + 11), editor_(make_document()) {
    shadow_ = std::make_unique<ShadowHistory>(editor_);
  }

  CaretPropertyResult run() {
    // Taken before any call on the editor; both later byte comparisons measure against it.
    const std::string original = udf_io::write::write_content_xml(editor_.doc);
    // A new editor's caret is 0, which lies in the header when there is one:
    // the caller places it first.
    editor_.set_caret(0);
    if (!check("açılış")) return result_;
    // A missing header or footer made and taken back gives the same bytes.
    for (const std::uint8_t code : {Editor::kRegionFooter, Editor::kRegionHeader}) {
      // An existing region is skipped, since the pass tests creation. The undo takes each creation
      // back before the next, so the header case starts from the original document too.
      if (has_container(code)) continue;
      editor_.enter_region(code);
      if (!check("bölge oluşturma")) return result_;
      editor_.undo();
      if (udf_io::write::write_content_xml(editor_.doc) != original)
        return fail("eksik bölgeye girip geri almak özgün content.xml'i vermedi");
      if (!check("bölge oluşturmayı geri alma")) return result_;
    }
    for (std::size_t step = 0; step < options_.steps; ++step) {
      // Stored before the step runs, so a failure names the step that caused it. The final undo
      // and redo passes still report the last step's number and label.
      step_ = step;
      one_step();
      if (!check("adım")) return result_;
      trace();
    }
    // Counted so that the redo pass returns exactly to the state after the last step. If the
    // random steps ended in undos, older redo entries may remain, and redoing until none is left
    // would go past that state.
    std::size_t undone = 0;
    while (editor_.can_undo()) {
      editor_.undo();
      ++undone;
      if (!check("sona dek geri alma")) return result_;
    }
    if (udf_io::write::write_content_xml(editor_.doc) != original)
      return fail("baştan sona geri alma özgün content.xml'i vermedi");
    for (std::size_t i = 0; i < undone; ++i) editor_.redo();
    if (!check("sona dek yineleme")) return result_;
    return result_;
  }

 private:
  // Seeds divisible by 3 get no header or footer, which gives the creation pass in run its work;
  // even seeds get images. Seed 6 has images but neither region, seed 1 has both regions and no
  // images.
  udf_model::Document make_document() {
    udf_model::testing::GeneratorOptions doc;
    doc.seed = options_.seed;
    doc.body_chars = options_.body_chars;
    doc.text_lists = true;
    doc.header_footer = options_.seed % 3 != 0;
    doc.images = options_.seed % 2 == 0;
    return udf_model::testing::generate_document(doc);
  }

  bool has_container(std::uint8_t code) const {
    const std::string_view name =
        code == Editor::kRegionHeader ? udf_model::Element::Container::kHeader : udf_model::Element::Container::kFooter;
    return std::any_of(editor_.doc.elements.begin(), editor_.doc.elements.end(),
                       [&](const udf_model::Element& e) { return e.is_container(name); });
  }

  // Keeps the first message, and returns the result so that run can report and leave in one
  // statement.
  CaretPropertyResult fail(const std::string& what) {
    if (result_.error.empty()) result_.error = what;
    return result_;
  }

  // Each check runs only if those before it found nothing, so the selection is examined only on a
  // document and history that already agree.
  bool check(const char* when) {
    std::string e = check_invariants(editor_);
    if (e.empty()) e = shadow_->error();
    if (e.empty()) e = shadow_->compare_costs();
    if (e.empty()) e = check_selection();
    if (e.empty()) return true;
    fail(std::string(when) + " " + num(step_) + " (" + last_ + "): " + e);
    return false;
  }

  std::string check_selection() {
    const auto where = " (çapa " + num(editor_.anchor) + ", imleç " + num(editor_.caret) + ", bölge " +
                       num(editor_.region) + ")";
    if (const auto bounds = editor_.region_caret_bounds()) {
      // Both ends count as inside. Without bounds for the region this check is skipped.
      const auto inside = [&](Offset p) { return p >= bounds->first && p <= bounds->second; };
      if (!inside(editor_.anchor) || !inside(editor_.caret))
        return "seçim bölgenin imleç aralığı [" + num(bounds->first) + ", " + num(bounds->second) + "] dışında" + where;
    }
    // Snapping must change nothing here: a caret that set_caret placed is already off the final
    // terminator.
    if (after_set_caret_ && editor_.snap_off_terminator(editor_.caret) != editor_.caret)
      return "set_caret son satır sonunun ardında bıraktı" + where;
    // For a marker of length 3 at 10, stopping at 10 or 13 is right; 11 and 12 fail.
    if (marker_move_) {
      if (const auto item = editor_.text_list_item_at(editor_.caret);
          item && item->start < editor_.caret && editor_.caret < item->start + item->length)
        return "karakter adımı bir imin içinde durdu" + where;
    }
    const auto ranges = editor_.selection_ranges();
    if (!std::is_sorted(ranges.begin(), ranges.end())) return "seçim aralıkları sıralı değil";
    if (editor_.whole_cells && !editor_.extra_ranges.empty() && !editor_.cell_origin)
      return "hücre dikdörtgeninin başlangıcı tutulmamış";
    for (const auto& [start, end] : editor_.linked_list_markers()) {
      const std::u32string_view text = std::u32string_view(editor_.doc.text).substr(start);
      if (text_list::marker_length(text) != end - start) return "bağlı im bir im değil";
    }
    return {};
  }

  // Order matters in this hash, so two runs of a seed can be compared by one number. A new value,
  // or a change in the order of these calls, changes the trace of every seed.
  void trace() {
    const auto mix = [&](std::uint64_t v) {
      result_.trace ^= v + 0x9E3779B97F4A7C15ull + (result_.trace << 6) + (result_.trace >> 2);
    };
    mix(editor_.region);
    mix(editor_.anchor);
    mix(editor_.caret);
    mix(editor_.extra_ranges.size());
    for (const auto& [a, b] : editor_.extra_ranges) mix(a * 31 + b);
    if (editor_.whole_cells && !editor_.extra_ranges.empty()) ++result_.rectangles;
  }

  // An offset anywhere, near the ends of the region's paragraphs, or just
  // after a marker.
  Offset any_offset() {
    // The result may lie outside the region or up to three past the text's end; check_selection
    // then expects the editor to have brought it into range. An empty span list gives 0 in the
    // second case, while the third falls back to any offset in the text.
    const Offset length = editor_.doc.text.size();
    const auto& spans = editor_.region_spans();
    switch (rng_.below(4)) {
      case 0: return rng_.below(length + 4);
      case 1:
        if (!spans.empty()) {
          const ParaSpan& s = spans[rng_.below(spans.size())];
          return rng_.chance(50) ? s.start + rng_.below(4) : sub_sat(s.end, rng_.below(3));
        }
        return 0;
      case 2:
        if (!spans.empty()) {
          const ParaSpan& s = spans[rng_.below(spans.size())];
          // Both edges of the marker can come up, as well as the offsets within it.
          if (const auto item = editor_.text_list_item_at(s.start)) return item->start + rng_.below(item->length + 1);
        }
        return rng_.below(length + 1);
      default: {
        const auto bounds = editor_.region_caret_bounds();
        const Offset low = bounds ? bounds->first : 0, high = bounds ? bounds->second : length;
        return low + rng_.below(high - low + 1);
      }
    }
  }

  // From a cell of one table row to a cell of another row of the same table.
  bool extend_across_cells() {
    std::vector<ParaSpan> cells;
    for (const ParaSpan& s : editor_.paragraph_spans())
      if (s.kind == ParaSpan::kTableCell) cells.push_back(s);
    if (cells.size() < 2) return false;
    const ParaSpan from = cells[rng_.below(cells.size())];
    std::vector<ParaSpan> others;
    // Same table, different row. When there is none, or the body is not being edited, false comes
    // back with the caret unmoved and the caller extends to a random offset instead.
    for (const ParaSpan& s : cells)
      if (s.element == from.element && s.row != from.row) others.push_back(s);
    if (others.empty() || editor_.region != Editor::kRegionBody) return false;
    const ParaSpan to = others[rng_.below(others.size())];
    // Picks from start to end - 1: a span from 10 to 14 gives 10 to 13.
    editor_.set_caret(from.start + rng_.below(from.end - from.start));
    editor_.extend_to(to.start + rng_.below(to.end - to.start));
    if (rng_.chance(50)) {
      // Once more, from the kept origin.
      const ParaSpan again = others[rng_.below(others.size())];
      editor_.extend_to(again.start + rng_.below(again.end - again.start));
    }
    return true;
  }

  void character_move(bool right, bool extend) {
    // The check applies from a collapsed caret outside a marker.
    bool outside = editor_.anchor == editor_.caret;
    if (const auto item = editor_.text_list_item_at(editor_.caret);
        item && item->start < editor_.caret && editor_.caret < item->start + item->length)
      outside = false;
    // Looks one position ahead too, so a marker about to be entered from the left counts. Read
    // before the move, as the caret is elsewhere afterwards.
    if (editor_.text_list_item_at(editor_.caret) || editor_.text_list_item_at(editor_.caret + 1))
      ++result_.marker_steps;
    if (right) {
      editor_.move_right(extend);
    } else {
      editor_.move_left(extend);
    }
    marker_move_ = outside;
  }

  void one_step() {
    // Cleared first, or a promise made by an earlier set_caret or character move would be demanded
    // of an operation that never gave it.
    after_set_caret_ = false;
    marker_move_ = false;
    // Both draws happen on every step, even where extend goes unused. Moving a threshold or adding
    // a draw gives each seed a different run. The thresholds are cumulative: below 12 is 12
    // percent, 12 to 16 is 5 percent.
    const std::size_t roll = rng_.below(100);
    const bool extend = rng_.chance(35);
    if (roll < 12) {
      last_ = "set_caret";
      editor_.set_caret(any_offset());
      after_set_caret_ = true;
    } else if (roll < 17) {
      last_ = "set_selection";
      // Drawn in its own statement because C++ leaves the order of argument evaluation open; two
      // draws inside one call could swap between compilers and end the determinism.
      const Offset a = any_offset();
      editor_.set_selection(a, any_offset());
    } else if (roll < 25) {
      last_ = "extend_to";
      editor_.extend_to(any_offset());
    } else if (roll < 32) {
      last_ = "hücreler boyunca genişlet";
      if (!extend_across_cells()) editor_.extend_to(any_offset());
    } else if (roll < 43) {
      last_ = extend ? "sola genişlet" : "sola";
      character_move(false, extend);
    } else if (roll < 54) {
      last_ = extend ? "sağa genişlet" : "sağa";
      character_move(true, extend);
    } else if (roll < 58) {
      last_ = "im sonundan sola";
      if (const auto item = editor_.text_list_item_at(any_offset())) {
        // The marker's end counts as outside it, so the move left must clear the whole marker.
        // Without a marker at the drawn offset the step does nothing.
        editor_.set_caret(item->start + item->length);
        character_move(false, false);
      }
    } else if (roll < 64) {
      last_ = "sözcük";
      if (rng_.chance(50)) {
        editor_.move_word_left(extend);
      } else {
        editor_.move_word_right(extend);
      }
    } else if (roll < 67) {
      last_ = "belge başı/sonu";
      if (rng_.chance(50)) {
        editor_.move_doc_start(extend);
      } else {
        editor_.move_doc_end(extend);
      }
    } else if (roll < 72) {
      last_ = "sözcük seç";
      editor_.select_word_at(any_offset());
    } else if (roll < 75) {
      last_ = "satır seç";
      editor_.select_line_at(any_offset());
    } else if (roll < 83) {
      last_ = "bölgeye gir";
      const std::uint8_t code = static_cast<std::uint8_t>(rng_.below(4));
      // Asked before entering, since entering creates the region and the answer would then be no.
      const bool missing = (code == 1 || code == 2) && !has_container(code);
      if (rng_.chance(50)) {
        editor_.enter_region(code, static_cast<Offset>(rng_.below(editor_.doc.text.size() + 3)));
      } else {
        editor_.enter_region(code);
      }
      if (missing) ++result_.regions_created;
    } else if (roll < 87) {
      last_ = "bölgeden çık";
      if (rng_.chance(50)) {
        editor_.exit_region(static_cast<Offset>(rng_.below(editor_.doc.text.size() + 3)));
      } else {
        editor_.exit_region();
      }
    } else if (roll < 92) {
      last_ = "geri al";
      editor_.undo();
    } else if (roll < 95) {
      last_ = "yinele";
      editor_.redo();
    } else {
      // An undoable change to step over: the selection made bold.
      last_ = "kalın";
      const auto [low, high] = editor_.selection_bounds();
      // Must come before the change, so that undo has the old state to return to. A collapsed
      // caret still covers one position: 7 to 7 becomes 7 to 8.
      editor_.snapshot();
      editor_.apply_char_style_range(low, std::max(high, low + 1), [](udf_model::CharStyle& s) { s.bold = !s.bold; });
      editor_.dirty = true;
    }
  }

  // The order is needed: options_ is read while rng_ and editor_ are built, and shadow_, attached
  // to the editor, must be destroyed before it.
  const CaretPropertyOptions& options_;
  Rng rng_;
  Editor editor_;
  std::unique_ptr<ShadowHistory> shadow_;
  CaretPropertyResult result_;
  std::size_t step_ = 0;
  std::string last_ = "-";
  bool after_set_caret_ = false;
  bool marker_move_ = false;
};

}  // namespace

CaretPropertyResult run_caret_property(const CaretPropertyOptions& options) { return Driver(options).run(); }

}  // namespace editor_core::testing
