/*
 * Tests a document tree against its text, then an editor's cached values against values recomputed
 * from that document. The tree pass flattens nested tables and containers into a list of leaves in
 * document order, then moves one cursor along the text to prove that the leaves cover it in order
 * with nothing but newlines between them. check_invariants runs that pass first, then the
 * selection bounds, then check_bookkeeping, so the recomputation works on a tree already found
 * consistent. Results are strings: empty means the checks passed, otherwise the text describes the
 * first violation found.
 */
#include "editor_core/testing/invariants.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor_core/iteration.h"

namespace editor_core::testing {
namespace {

using udf_model::Element;
using udf_model::Inline;
using udf_model::Paragraph;

std::string num(std::size_t v) { return std::to_string(v); }

class TreeCheck {
 public:
  TreeCheck(const udf_model::Document& doc, const InvariantOptions& options) : doc_(doc), options_(options) {}

  std::string run() {
    // Must come before walk_leaves, which reads only leaves_. A structural error ends the run
    // here, because the offset walk assumes that runs have a length.
    collect(doc_.elements, 0);
    if (!error_.empty()) return error_;
    const auto& top = doc_.elements;
    bool paragraph = false;
    for (const Element& e : top) paragraph = paragraph || e.paragraph() != nullptr;
    if (!paragraph) return "üst düzeyde paragraf yok";
    walk_leaves();
    return error_;
  }

 private:
  // One stop of the cursor in walk_leaves, either a paragraph or a page break that owns a text
  // position itself.
  struct Leaf {
    const Paragraph* paragraph = nullptr;  // null for a childless page break
  };

  // Keeps the first error, so callers may go on after a failure without hiding its cause.
  void fail(const std::string& what) {
    if (error_.empty()) error_ = what;
  }

  // Depth-first, so leaves_ ends up in text order. Only the call from run() has depth 0, which is
  // how the last test tells the top-level list from a nested one.
  void collect(const std::vector<Element>& list, int depth) {
    for (const Element& e : list) {
      if (const Paragraph* p = e.paragraph()) {
        leaves_.push_back(Leaf{p});
        for (const Inline& in : p->inlines) {
          if (in.is_run() && in.length() == 0) fail("boş metin parçası (başlangıç " + num(in.start()) + ")");
          if (const auto* el = in.element(); el && (el->name == "image" || el->name == "barcode") && el->length != 1)
            fail(el->name + " tek karakter kaplamıyor (başlangıç " + num(el->start) + ")");
        }
      } else if (const auto* t = e.table()) {
        for (const auto& row : t->rows)
          for (const auto& cell : row.cells) {
            if (cell.children.empty() && !options_.allow_empty_cells) fail("boş tablo hücresi");
            collect(cell.children, depth + 1);
          }
      } else if (const auto* c = e.container()) {
        // A page break with children is no leaf: it falls through to the recursion below, and its
        // paragraphs own the positions instead.
        if (c->name == Element::Container::kPageBreak && c->children.empty()) {
          leaves_.push_back(Leaf{nullptr});
          continue;
        }
        if ((c->name == Element::Container::kHeader || c->name == Element::Container::kFooter) &&
            c->children.empty())
          fail(c->name + " boş");
        collect(c->children, depth + 1);
      }
    }
    if (depth == 0 && list.empty()) fail("üst düzey liste boş");
  }

  // Accepts the half-open range [from, to) only if it holds nothing but newlines, and clips it to
  // the text.
  void uncovered(Offset from, Offset to) {
    for (Offset i = from; i < to && i < doc_.text.size(); ++i)
      if (doc_.text[i] != U'\n') {
        fail("kapsanmayan karakter satır sonu değil (konum " + num(i) + ")");
        return;
      }
  }

  // The cursor is the first position not yet owned by a leaf. With the text "ab\n\ncd", a
  // paragraph over [0, 3) moves it to 3, a runless paragraph takes the newline at 3 and moves it
  // to 4, and the last paragraph covers [4, 6), which is the end of the text.
  void walk_leaves() {
    const std::u32string& text = doc_.text;
    Offset cursor = 0;
    for (std::size_t li = 0; li < leaves_.size() && error_.empty(); ++li) {
      const bool last = li + 1 == leaves_.size();
      const Paragraph* p = leaves_[li].paragraph;
      if (p == nullptr || p->inlines.empty()) {
        // A runless leaf owns the position at the cursor: a newline, or the
        // end of the text for the last leaf.
        if (cursor >= text.size()) {
          if (!last) fail("satırsız yaprak metnin sonunda ama son değil (konum " + num(cursor) + ")");
        } else if (text[cursor] != U'\n') {
          fail("satırsız yaprağın konumunda satır sonu yok (konum " + num(cursor) + ")");
        }
        // For a last leaf at the end of the text this steps one past the text size, so the tail
        // check after the loop has nothing left to look at.
        cursor = add_sat(cursor, 1);
        continue;
      }
      const Offset start = p->inlines.front().start();
      if (start < cursor) {
        fail("yapraklar artan ve ayrık aralıklar değil (konum " + num(start) + " < " + num(cursor) + ")");
        return;
      }
      uncovered(cursor, start);
      Offset end = start;
      for (const Inline& in : p->inlines) {
        // Inlines must join without gap or overlap: runs over [5, 8) and [9, 10) fail, since the
        // second should start at 8.
        if (in.start() != end) {
          fail("paragrafın satıriçi öğeleri bitişik değil (konum " + num(in.start()) + ", beklenen " + num(end) + ")");
          return;
        }
        end = in.end();
      }
      // Has to precede the newline tests, which index the text up to end - 1.
      if (end > text.size()) {
        fail("satıriçi öğe metnin dışına taşıyor (son " + num(end) + ", metin " + num(text.size()) + ")");
        return;
      }
      // Stops before the last character, the one place where a paragraph may hold a newline.
      for (Offset i = start; i + 1 < end; ++i)
        if (text[i] == U'\n') {
          fail("paragrafın içinde satır sonu (konum " + num(i) + ")");
          return;
        }
      // Without a closing newline two neighbouring paragraphs would run together in the text. Only
      // the last leaf may end without one.
      if (!last && (end == start || text[end - 1] != U'\n')) {
        fail("paragraf satır sonu ile bitmiyor (son " + num(end) + ")");
        return;
      }
      cursor = end;
    }
    if (error_.empty() && cursor < text.size()) uncovered(cursor, text.size());
  }

  const udf_model::Document& doc_;
  const InvariantOptions& options_;
  std::vector<Leaf> leaves_;
  std::string error_;
};

// The caret range of a region computed from the tree alone.
std::optional<std::pair<Offset, Offset>> fresh_caret_bounds(const udf_model::Document& doc, std::uint8_t region) {
  // Region 1 is the header, 2 the footer and 0 the body. The caller must pass one of these, since
  // the value indexes first[].
  bool header = false, footer = false;
  Offset header_end = 0, footer_start = kMaxOffset;
  std::optional<std::pair<Offset, Offset>> first[3];
  for (const Element& e : doc.elements) {
    const auto* c = e.container();
    if (c == nullptr || (c->name != Element::Container::kHeader && c->name != Element::Container::kFooter)) continue;
    Offset low = kMaxOffset, high = 0;
    for (const Element& child : c->children) element_offset_span::walk(child, low, high);
    // An untouched low means that the children contributed no offsets, so the container defines no
    // region.
    if (low == kMaxOffset) continue;
    const bool is_header = c->name == Element::Container::kHeader;
    auto& slot = first[is_header ? 1 : 2];
    // Only the first header and the first footer set a caret range. The upper bound is one less
    // than the end, so offsets [0, 5) give the carets 0 to 4.
    if (!slot) slot = std::pair{low, std::max(low, high == 0 ? 0 : high - 1)};
    if (is_header) {
      header = true;
      header_end = std::max(header_end, high);
    } else {
      footer = true;
      footer_start = std::min(footer_start, low);
    }
  }
  if (region != 0) return first[region];
  if (!header && !footer) return std::nullopt;
  // The body lies between the furthest header end and the nearest footer start. With a header
  // ending at 5 and a footer starting at 12, the carets run from 5 to 11; without a footer they
  // run to the text size. The max in the next line keeps the pair ordered when the body has no
  // room.
  const Offset high = footer ? (footer_start == 0 ? 0 : footer_start - 1) : doc.text.size();
  return std::pair{header_end, std::max(header_end, high)};
}

}  // namespace

std::string check_document(const udf_model::Document& doc, const InvariantOptions& options) {
  return TreeCheck(doc, options).run();
}

std::string check_invariants(const Editor& editor, const InvariantOptions& options) {
  if (std::string e = check_document(editor.doc, options); !e.empty()) return e;
  const std::size_t length = editor.doc.text.size();
  // An offset equal to the length is valid: it is the caret after the last character.
  if (editor.anchor > length || editor.caret > length)
    return "seçim metnin dışında (çapa " + num(editor.anchor) + ", imleç " + num(editor.caret) + ")";
  return check_bookkeeping(editor);
}

std::string check_bookkeeping(const Editor& editor) {
  const auto& costs = editor.undo_costs();
  if (costs.size() != editor.undo_count()) return "geri alma maliyetleri kayıtlarla eşit sayıda değil";
  std::size_t total = 0;
  for (const std::size_t c : costs) total = add_sat(total, c);
  if (total != editor.undo_cost()) return "geri alma maliyeti toplamı tutmuyor";
  if (editor.undo_count() > kUndoEntryLimit) return "geri alma kaydı sınırı aşıldı";
  // A single entry may exceed the budget, as the newest snapshot is kept whatever it costs.
  if (editor.undo_count() > 1 && editor.undo_cost() > kUndoCostBudget) return "geri alma bütçesi aşıldı";

  const std::size_t formula = add_sat(snapshot_cost::text_bytes(editor.doc.text), snapshot_cost::walk(editor.doc.elements));
  if (editor.state_cost() != formula)
    return "tutulan durum maliyeti " + num(editor.state_cost()) + ", formül " + num(formula);
  if (editor.paragraph_spans() != editor_core::paragraph_spans(editor.doc.elements))
    return "önbellekteki paragraf aralıkları güncel değil";
  if (editor.top_level_spans() != editor_core::top_level_spans(editor.doc.elements))
    return "önbellekteki üst düzey aralıklar güncel değil";
  // Values other than 1 and 2 count as the body, which also keeps the index in fresh_caret_bounds
  // within its array.
  const std::uint8_t region = editor.region == 1 || editor.region == 2 ? editor.region : 0;
  std::vector<ParaSpan> in_region;
  for (const ParaSpan& s : editor_core::paragraph_spans(editor.doc.elements))
    if (span_region(s) == region) in_region.push_back(s);
  if (editor.region_spans() != in_region) return "önbellekteki bölge aralıkları güncel değil";
  if (editor.region_caret_bounds() != fresh_caret_bounds(editor.doc, region))
    return "bölgenin imleç aralığı baştan hesaplanandan farklı";
  return {};
}

}  // namespace editor_core::testing
