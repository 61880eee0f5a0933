// Trees a file can describe (runs past the text, overlapping, unsorted,
// empty, at the largest offsets) under a sequence of the editor's changes,
// snapshots, undos, redos and groups read from the input. Nothing may fault,
// the shadow history of full copies must agree after every undo and redo,
// and the kept cost and cached spans must match the tree after every step.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "editor_core/editor.h"
#include "editor_core/offsets.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"

namespace {

using namespace editor_core;
using udf_model::Element;
using udf_model::Inline;

// Turns the fuzzer's bytes into choices. It only points at the data, which must outlive it. Past
// the end each byte reads as 0, so a tree or step begun on the last bytes still completes.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Small offsets mostly, now and then one near the largest.
  Offset offset() {
    const std::uint8_t b = byte();
    // For example 252 gives kMaxOffset - 2, 243 gives kMaxInlineOffset + 3, and 100 gives 100 % 48
    // = 4. Small offsets reach 47 while the starting text has at most 39 characters, so they can
    // also lie past its end.
    if (b >= 250) return kMaxOffset - (b - 250);
    if (b >= 240) return udf_model::kMaxInlineOffset + (b - 240);
    return b % 48;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

Inline make_inline(Input& in) {
  const std::uint8_t kind = in.byte();
  // The start may be huge, but the length stays within 0 to 8. Nothing ties one inline to the
  // next, which is how overlaps, gaps and wrong order arise.
  const Offset start = in.offset(), length = in.offset() % 9;
  if (kind % 4 == 0) {
    Inline::Element e;
    // Kind 8 makes an image and kind 4 a barcode; kinds that are not multiples of 4 become runs
    // below.
    e.name = kind % 8 == 0 ? "image" : "barcode";
    e.start = start;
    e.length = length;
    return Inline{std::move(e)};
  }
  Inline::Run r;
  r.start = start;
  r.length = length;
  if (kind % 5 == 0) r.attrs["urlLinkData"] = "x";
  return Inline{std::move(r)};
}

// Tables and containers are made only at depths 0 and 1, and anything at depth 2 is a paragraph,
// so the recursion ends whatever the input says. Exhausted input gives kind 0, a paragraph without
// inlines.
Element make_element(Input& in, int depth) {
  const std::uint8_t kind = in.byte() % 6;
  if (depth < 2 && kind == 4) {
    udf_model::Table t;
    // Rows, cells and children each number 0 to 2, so tables without rows and cells without
    // content occur too.
    for (int r = 0, rows = in.byte() % 3; r < rows; ++r) {
      t.rows.emplace_back();
      for (int c = 0, cells = in.byte() % 3; c < cells; ++c) {
        t.rows.back().cells.emplace_back();
        for (int k = 0, n = in.byte() % 3; k < n; ++k)
          t.rows.back().cells.back().children.push_back(make_element(in, depth + 1));
      }
    }
    return Element{std::move(t)};
  }
  if (depth < 2 && kind == 5) {
    Element::Container c;
    static const char* const kNames[] = {"header", "footer", "page-break", "section"};
    c.name = kNames[in.byte() % 4];
    for (int k = 0, n = in.byte() % 3; k < n; ++k) c.children.push_back(make_element(in, depth + 1));
    return Element{std::move(c)};
  }
  udf_model::Paragraph p;
  for (int k = 0, n = in.byte() % 4; k < n; ++k) p.inlines.push_back(make_inline(in));
  return Element{std::move(p)};
}

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  udf_model::Document doc = udf_model::Document::blank();
  doc.elements.clear();
  doc.text.assign(in.byte() % 40, U'a');
  // A line break goes at every third position from 0: seven characters become break, a, a, break,
  // a, a, break. The tree built next takes no account of where these fall.
  for (std::size_t i = 0; i < doc.text.size(); i += 3) doc.text[i] = U'\n';
  for (int k = 0, n = 1 + in.byte() % 5; k < n; ++k) doc.elements.push_back(make_element(in, 0));

  Editor ed(std::move(doc));
  // The shadow is attached before the first step, so that its history starts from the same state
  // as the editor's.
  testing::ShadowHistory shadow(ed);
  for (int step = 0; step < 64 && !in.done(); ++step) {
    const std::uint8_t op = in.byte() % 20;
    // Both offsets are read for every operation, used or not, and are not put in order: a may be
    // greater than b.
    const Offset a = in.offset(), b = in.offset();
    switch (op) {
      case 0: ed.snapshot(); break;
      case 1: ed.undo(); break;
      case 2: ed.redo(); break;
      case 3: ed.open_group(); break;
      case 4: ed.close_group(); break;
      case 5: ed.splice_buffer(a, b, std::u32string(in.byte() % 3, U'\n')); break;
      case 6: {
        const std::uint8_t d = in.byte();
        // Values from 250 give the extreme deltas, odd the largest and even the smallest; others
        // give -8 to 7, so 20 becomes 20 % 16 - 8 = -4.
        const std::ptrdiff_t delta = d >= 250 ? (d % 2 ? std::numeric_limits<std::ptrdiff_t>::max()
                                                        : std::numeric_limits<std::ptrdiff_t>::min())
                                              : static_cast<std::ptrdiff_t>(d % 16) - 8;
        ed.shift_starts(a, delta);
        break;
      }
      case 7: ed.clamp_offsets(a, b); break;
      case 8: ed.apply_char_style_range(a, b, [](udf_model::CharStyle& s) { s.bold = !s.bold; }); break;
      case 9: ed.apply_run_in_range(a, b, [](Inline::Run& r) { r.attrs["urlLinkData"] = "y"; }); break;
      // The amount and the flag share b: 6 gives 2 and false, 7 gives 3 and true.
      case 10: ed.grow_run_in_elements(a, b % 4, (b & 1) != 0); break;
      case 11: ed.prune_empty_runs(); break;
      case 12: offsets::remove_runless_leaves_in(ed, a, b); break;
      // The index runs from 0 to 7 while the tree starts with one to five elements, so indices
      // past the end are tried as well.
      case 13: offsets::reap_list(ed); break;
      case 14: ed.change_element(a % 8, [](Element& e) {
          if (auto* p = e.paragraph()) p->alignment = static_cast<std::uint8_t>((p->alignment + 1) % 4);
        });
        break;
      case 15: {
        std::vector<Element> one;
        one.push_back(make_element(in, 0));
        ed.insert_elements(a % 8, std::move(one));
        break;
      }
      case 16: ed.remove_elements(a % 8, b % 3); break;
      case 17: ed.change_page([&](udf_model::PageFormat& page) { page.left_margin += 1; }); break;
      case 18: ed.change_styles([](std::vector<udf_model::NamedStyle>& styles) { styles.emplace_back(); }); break;
      default:
        (void)runs_in_with(ed, a, b);
        // Only operation 19 gets here. It changes nothing itself but resolves each span the editor
        // reports against the current tree, which would expose a stale one.
        for (const ParaSpan& span : ed.paragraph_spans()) (void)paragraph_ref(ed.doc.elements, span);
        break;
    }
    // Each check returns an empty text when all is well. Running them after every step stops at
    // the step that broke something.
    require(shadow.error().empty());
    require(shadow.compare_costs().empty());
    require(testing::check_bookkeeping(ed).empty());
  }
  return 0;
}
