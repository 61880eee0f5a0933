/*
 * Drives an editor through a seeded random sequence of low-level edits, undos, redos and groups,
 * and tests the invariants after each step. After the last step it closes open groups, undoes to
 * the bottom of the history, compares the result with the starting document, then redoes the same
 * number of entries and compares with the final state. Edits go straight to the editor's buffer
 * and element primitives, so each operation here has to keep text and tree in agreement itself. An
 * optional shadow history listens to the same editor and is consulted in the same check. The
 * random draws follow from the seed, so a failing seed can be replayed.
 */
#include "editor_core/testing/property.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "editor_core/editor.h"
#include "editor_core/offsets.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_io/write.h"
#include "udf_model/testing/rng.h"

namespace editor_core::testing {
namespace {

using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;

using udf_model::testing::Rng;

// None of these holds a newline, which insert_into_run relies on. Offsets count code points, so
// the page emoji has length 1 and the last entry has length 2.
constexpr std::array<std::u32string_view, 10> kTexts = {U"a",   U"ğ",     U"İ",  U"ış",  U"📄",
                                                       U"xyz", U"Şube ", U"\t", U"𝐀b", U"ü\u00B8"};
constexpr std::array<std::string_view, 4> kFamilies = {"Arial", "Calibri", "Times New Roman", "Courier New"};

class Driver {
 public:
  // The editor is built from make_document, which reads options_, so options_ has to be
  // initialised first. The shadow is attached last because it needs a finished editor.
  explicit Driver(const PropertyOptions& options)
      : options_(options), rng_(options.seed * 0x2545F4914F6CDD1Dull + 7), editor_(make_document()) {
    editor_.recompute_spans_always = options.recompute_spans_always;
    if (options.shadow) shadow_ = std::make_unique<ShadowHistory>(editor_);
  }

  PropertyResult run() {
    // Taken before the first step, since this is the state that the full undo must reach. A run
    // long enough to push the oldest entry out of the history could not get back to it.
    const Snapshot original = editor_.capture();
    const std::string original_xml = udf_io::write::write_content_xml(editor_.doc);
    if (!check("açılış")) return result_;
    for (std::size_t step = 0; step < options_.steps; ++step) {
      step_ = step;
      one_step();
      if (!check("adım")) return result_;
    }
    while (editor_.group_depth() > 0) editor_.close_group();
    // Captured after the groups are closed and before any undo, as the target for the redo phase.
    const Snapshot final_state = editor_.capture();
    result_.final_xml = udf_io::write::write_content_xml(editor_.doc);
    result_.final_doc = editor_.doc;

    std::size_t undone = 0;
    while (editor_.can_undo()) {
      editor_.undo();
      ++undone;
      if (!check("sona dek geri alma")) return result_;
    }
    // The XML is compared besides the model, so a difference that shows only in the written form
    // also counts. The selection is not part of this comparison.
    if (editor_.capture().text != original.text || editor_.doc.elements != original.elements ||
        editor_.doc.page != original.page || editor_.doc.styles != original.styles ||
        udf_io::write::write_content_xml(editor_.doc) != original_xml) {
      return fail("baştan sona geri alma özgün belgeyi vermedi: " +
                  ShadowHistory::difference(original, editor_.capture()));
    }
    // Redoes exactly as many entries as were undone, not until the history runs out. If the random
    // steps ended with two undos, those two entries still lie deeper in the redo stack, and
    // redoing them would go past the final state.
    for (std::size_t i = 0; i < undone; ++i) {
      editor_.redo();
      if (!check("sona dek yineleme")) return result_;
    }
    const Snapshot redone = editor_.capture();
    if (redone.text != final_state.text || redone.elements != final_state.elements ||
        udf_io::write::write_content_xml(editor_.doc) != result_.final_xml)
      return fail("yineleme son durumu vermedi: " + ShadowHistory::difference(final_state, redone));
    return result_;
  }

 private:
  udf_model::Document make_document() {
    udf_model::testing::GeneratorOptions doc;
    doc.seed = options_.seed;
    doc.body_chars = options_.body_chars;
    // The seed picks the document variant as well: seed 9 gets both unknown nodes and awkward
    // values (9 % 3 is 0, 9 % 4 is 1), seed 2 gets neither.
    doc.unknown_nodes = options_.seed % 3 == 0;
    doc.awkward_values = options_.seed % 4 == 1;
    return udf_model::testing::generate_document(doc);
  }

  PropertyResult fail(const std::string& what) {
    if (result_.error.empty()) result_.error = what;
    return result_;
  }

  // Stops at the first complaint: the editor's own invariants, then a restore mismatch noted by
  // the shadow, then the shadow's bookkeeping. In the undo and redo phases the message still
  // carries the number and name of the last random step.
  bool check(const char* when) {
    std::string e = check_invariants(editor_);
    if (e.empty() && shadow_) e = shadow_->error();
    if (e.empty() && shadow_) e = shadow_->compare_costs();
    if (e.empty()) return true;
    fail(std::string(when) + " " + std::to_string(step_) + " (" + last_ + "): " + e);
    return false;
  }

  // The spans of paragraphs that carry runs.
  std::vector<ParaSpan> run_spans() {
    std::vector<ParaSpan> out;
    for (const ParaSpan& s : editor_.paragraph_spans())
      if (!s.no_runs && s.end > s.start) out.push_back(s);
    return out;
  }

  void one_step() {
    // Of 100 rolls, 8 undo, 5 redo, 3 open a group, 4 close one and the other 80 edit. Undo, redo
    // and close are also called when there is nothing to act on, so those cases are exercised too.
    const std::size_t roll = rng_.below(100);
    if (roll < 8) {
      last_ = "geri al";
      editor_.undo();
      ++result_.undos;
      return;
    }
    if (roll < 13) {
      last_ = "yinele";
      editor_.redo();
      return;
    }
    if (roll < 16) {
      last_ = "grup aç";
      if (editor_.group_depth() < 3) editor_.open_group();
      return;
    }
    if (roll < 20) {
      last_ = "grup kapat";
      editor_.close_group();
      return;
    }
    // An edit: a snapshot first, or it joins the newest entry as a typing run
    // does; an edit with no entry to join always takes one.
    if (!editor_.can_undo() || rng_.chance(80)) {
      editor_.snapshot();
      ++result_.snapshots;
    }
    // Inside a group whose snapshot was undone there is no entry to record
    // into: the edit could not be undone, so the run would not end where it
    // began.
    if (!editor_.can_undo()) return;
    const std::size_t kind = rng_.below(100);
    if (kind < 30) {
      insert_into_run();
    } else if (kind < 45) {
      restyle();
    } else if (kind < 55) {
      link();
    } else if (kind < 75) {
      remove_range();
    } else if (kind < 83) {
      paragraph_properties();
    } else if (kind < 88) {
      new_empty_paragraph();
    } else if (kind < 93) {
      last_ = "sayfa biçimi";
      const double margin = static_cast<double>(rng_.below(100));
      editor_.change_page([&](udf_model::PageFormat& page) { page.left_margin = margin; });
    } else {
      last_ = "biçemler";
      // Removal needs at least three styles, so pop_back never meets an empty list. Names are
      // drawn from 50 values, so duplicates can occur.
      const bool add = rng_.chance(60) || editor_.doc.styles.size() < 3;
      editor_.change_styles([&](std::vector<udf_model::NamedStyle>& styles) {
        if (add) {
          udf_model::NamedStyle s;
          s.name = "Biçem " + std::to_string(rng_.below(50));
          s.attrs["size"] = std::to_string(8 + rng_.below(20));
          styles.push_back(std::move(s));
        } else {
          styles.pop_back();
        }
      });
    }
    // Runs after edits only. The early returns above skip it, so the selection restored by an undo
    // is what the check sees.
    select();
  }

  // Operations leave the selection within the text; undo must bring back
  // the one of the snapshot.
  void select() {
    const std::size_t length = editor_.doc.text.size();
    editor_.anchor = rng_.below(length + 1);
    editor_.caret = rng_.below(length + 1);
  }

  // Text without newlines typed into a paragraph, as plain insertion does:
  // splice, shift, lengthen the neighbouring run or give the text a run.
  void insert_into_run() {
    last_ = "metin ekle";
    const auto spans = run_spans();
    if (spans.empty()) return;
    const ParaSpan span = spans[rng_.below(spans.size())];
    // p ranges from the start to the last position of the span, so new text lands before the
    // closing newline: a span [10, 15) allows 10 to 14.
    const Offset p = span.start + rng_.below(span.end - span.start);  // up to the newline
    std::u32string text(kTexts[rng_.below(kTexts.size())]);
    const Offset n = text.size();
    // At the start of a paragraph the run before p would belong to the previous paragraph, and
    // growing that one would put text behind its newline.
    bool prefer_before = p != span.start;
    if (p == 0 || newline_at(editor_.doc.text, p - 1)) prefer_before = false;
    // The text comes first, then the offsets behind it, and only then the run that covers the new
    // characters. Until that last step the inserted stretch has no owner, and the invariants would
    // fail.
    editor_.splice_buffer(p, p, text);
    editor_.shift_starts(p, static_cast<std::ptrdiff_t>(n));
    if (editor_.grow_run_in_elements(p, n, prefer_before)) return;
    // No neighbouring run (text between two pictures): a run of its own.
    editor_.change_paragraph(span, [&](Paragraph& para) {
      Inline::Run run;
      run.start = p;
      run.length = n;
      // Goes behind the inlines that start at or before p, so the starts stay in ascending order.
      std::size_t at = 0;
      while (at < para.inlines.size() && para.inlines[at].start() <= p) ++at;
      para.inlines.insert(para.inlines.begin() + static_cast<std::ptrdiff_t>(at), Inline{std::move(run)});
    });
  }

  std::pair<Offset, Offset> any_range() {
    const std::size_t length = editor_.doc.text.size();
    // Both ends may equal the length, and they may coincide, so empty ranges and ranges across
    // many paragraphs occur.
    Offset a = rng_.below(length + 1), b = rng_.below(length + 1);
    if (a > b) std::swap(a, b);
    return {a, b};
  }

  void restyle() {
    last_ = "biçim";
    const auto [a, b] = any_range();
    // The values are drawn before the callback, so the number of draws does not depend on how many
    // runs the range touches, and each of them gets the same size or family.
    const std::size_t what = rng_.below(4);
    const float size = static_cast<float>(8 + rng_.below(30));
    const std::string family(kFamilies[rng_.below(kFamilies.size())]);
    editor_.apply_char_style_range(a, b, [&](udf_model::CharStyle& s) {
      switch (what) {
        // Flips each style it is given, so a range of mixed runs stays mixed.
        case 0: s.bold = !s.bold; break;
        case 1: s.size = size; break;
        case 2: s.family = family; break;
        default: s.foreground = udf_model::Color(0xC00000u); break;
      }
    });
  }

  void link() {
    last_ = "bağlantı";
    const auto [a, b] = any_range();
    const bool set = rng_.chance(70);
    const std::string url = "https://ornek.gov.tr/" + std::to_string(rng_.below(1000));
    editor_.apply_run_in_range(a, b, [&](Inline::Run& r) {
      if (set) {
        r.attrs["urlLinkData"] = url;
      } else {
        r.attrs.erase("urlLinkData");
      }
    });
  }

  // A range inside one paragraph, its newline excluded, removed in the order
  // of a range deletion.
  void remove_range() {
    last_ = "aralık sil";
    const auto spans = run_spans();
    if (spans.empty()) return;
    const ParaSpan span = spans[rng_.below(spans.size())];
    // A span of one position has nothing before its newline, and room would be 0.
    if (span.end - span.start < 2) return;
    const Offset room = span.end - 1 - span.start;  // the characters before the newline
    // For a span [10, 15) room is 4, so a is 10 to 13 and b is 10 to 14. If both are 12, the range
    // becomes [12, 13). In no case does it reach position 14, where the newline sits.
    Offset a = span.start + rng_.below(room), b = span.start + rng_.below(room + 1);
    if (a > b) std::swap(a, b);
    if (a == b) b = a + 1;
    for (Offset i = a; i < b; ++i)
      if (newline_at(editor_.doc.text, i)) return;
    // Runless leaves are found by their text position, so they go while the text still has its old
    // offsets. Clamping can leave a run without characters, which check_document rejects, hence
    // the pruning after it.
    offsets::remove_runless_leaves_in(editor_, a, b);
    editor_.splice_buffer(a, b, U"");
    editor_.clamp_offsets(a, b);
    editor_.prune_empty_runs();
    offsets::reap_list(editor_);
  }

  void paragraph_properties() {
    last_ = "paragraf";
    const auto& spans = editor_.paragraph_spans();
    if (spans.empty()) return;
    // A copy, since the list is the editor's own cache and the change may refresh it.
    const ParaSpan span = spans[rng_.below(spans.size())];
    const std::size_t what = rng_.below(3);
    const std::string value = std::to_string(rng_.below(10));
    editor_.change_paragraph(span, [&](Paragraph& p) {
      switch (what) {
        case 0: p.alignment = static_cast<std::uint8_t>(rng_.below(4)); break;
        // The name may match no style in the document, so unresolved references are covered as
        // well.
        case 1: p.attrs["resolver"] = "Biçem " + value; break;
        default: p.left_indent = static_cast<float>(rng_.below(72)); break;
      }
    });
  }

  // An empty top-level paragraph after a top-level paragraph: its newline
  // goes into the text where the paragraph before it ends.
  void new_empty_paragraph() {
    last_ = "boş paragraf";
    std::vector<ParaSpan> tops;
    for (const ParaSpan& s : editor_.paragraph_spans())
      if (s.kind == ParaSpan::kTopLevel && !s.no_runs) tops.push_back(s);
    if (tops.empty()) return;
    const ParaSpan span = tops[rng_.below(tops.size())];
    // A last paragraph may lack its newline. Text added at its end would then terminate that
    // paragraph instead of giving the new one a position.
    if (!newline_at(editor_.doc.text, span.end - 1)) return;
    // With "ab\ncd" and the paragraph over [0, 3), the text becomes "ab\n\ncd", the following run
    // has to start at 4 instead of 3, and the new runless paragraph owns position 3.
    editor_.splice_buffer(span.end, span.end, U"\n");
    editor_.shift_starts(span.end, 1);
    std::vector<Element> one;
    one.push_back(offsets::empty_paragraph());
    editor_.insert_elements(span.element + 1, std::move(one));
  }

  // A reference, so the options must outlive the driver; run_property builds and runs it within
  // one expression.
  const PropertyOptions& options_;
  Rng rng_;
  Editor editor_;
  // Declared after the editor so that it is destroyed first, as its destructor still writes to the
  // editor.
  std::unique_ptr<ShadowHistory> shadow_;
  PropertyResult result_;
  std::size_t step_ = 0;
  std::string last_ = "-";
};

}  // namespace

PropertyResult run_property(const PropertyOptions& options) { return Driver(options).run(); }

}  // namespace editor_core::testing
