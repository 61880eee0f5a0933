// Caret index and formatting marks over arbitrary pages: any coordinates
// (NaN and infinities included), offsets anywhere up to the largest value,
// overlapping lines and cells, and any text. Every query must answer, and
// answer within what the lines offer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "layout/caret_index.h"
#include "layout/formatting_marks.h"
#include "fuzz_support.h"

namespace {

// Pages are made straight from the input, with no layout run, and the same questions go to two
// caret indexes over them; any difference between the two answers aborts. Input turns bytes into
// coordinates and offsets, page_from turns those into pages, and Faces serves the formatting marks
// added at the end. The indexes live in an inner block that closes before add_formatting_marks
// changes the layout they were made from. What an input means depends on the order of reads, so
// moving a read changes what saved inputs test.
class Input : public fuzz_layout::Bytes {
 public:
  using Bytes::Bytes;
  // Mostly page coordinates, sometimes any bit pattern.
  float coord() { return byte() < 24 ? any_float() : static_cast<float>(byte()) * 3.0f - 60.0f; }
  // Most bytes fold into 0 to 63 (130 gives 2), so lines, cells and queries often share offsets.
  // 254 gives one of the 256 values just below kNoOffset, where adding to an offset could wrap.
  layout::Offset offset() {
    const std::uint8_t b = byte();
    if (b == 255) return layout::kNoOffset;
    if (b == 254) return layout::kNoOffset - 1 - byte();
    return b % 64;
  }
};

// Every mark character and the ASCII range, all with empty outlines; and a
// face with no units per em.
font::Font face(std::uint16_t units_per_em) {
  using namespace fonttest;
  // A segment's delta is added to the character modulo 65536, hence the casts of negative
  // differences: 0x20 gives glyph 1, 0x7E gives 95, 0xB6 gives 96 and 0x2192 gives 98. The closing
  // 0xFFFF segment, which a format 4 cmap needs, wraps to glyph 0.
  const std::vector<Segment> segments = {{0x20, 0x7E, static_cast<std::uint16_t>(1 - 0x20)},
                                         {0xB6, 0xB7, static_cast<std::uint16_t>(96 - 0xB6)},
                                         {0x2192, 0x2192, static_cast<std::uint16_t>(98 - 0x2192)},
                                         {0xFFFF, 0xFFFF, 1}};
  // Glyph 0 and the 95 + 2 + 1 mapped characters.
  std::vector<std::uint16_t> advances(99, 600);
  return fuzz_layout::blank_face(segments, advances, units_per_em);
}

// resolve hands out references to its own members, so this object must outlive their use.
class Faces : public layout::FontResolver {
 public:
  Faces() : normal_(face(1000)), broken_(face(0)) {}
  const font::Font& resolve(std::string_view family, bool, bool) const override {
    return family == "Broken" ? broken_ : normal_;
  }

 private:
  font::Font normal_, broken_;
};

// Each count is bounded by its modulus, so a page stays small. Only the loop over runs also stops
// at the end of the input; the others finish on zero bytes.
layout::Page page_from(Input& in) {
  layout::Page page;
  for (int n = in.byte() % 12; n > 0 && !in.done(); --n) {
    layout::GlyphRun run;
    run.family = in.byte() & 1 ? "Broken" : "Times New Roman";
    run.size = in.coord();
    run.baseline = in.coord();
    float x = in.coord();
    for (int g = in.byte() % 10; g > 0; --g) {
      const float advance = in.coord();
      // A braced list is evaluated left to right, so the bytes go to the fields in a fixed order;
      // plain function arguments would not promise that.
      run.glyphs.push_back({in.offset(), x, advance, static_cast<std::uint16_t>(in.byte())});
      // A step other than the advance lets glyphs overlap, leave gaps or run backwards. Once x is
      // NaN it stays NaN for the rest of the run.
      x += in.byte() & 1 ? advance : in.coord();
    }
    page.runs.push_back(std::move(run));
  }
  for (int n = in.byte() % 4; n > 0; --n) {
    page.caret_stops.push_back({in.coord(), in.coord(), in.coord(), in.coord(), in.coord(), in.offset()});
  }
  for (int n = in.byte() % 3; n > 0; --n) {
    page.images.push_back({"", std::nullopt, in.coord(), in.coord(), in.coord(), in.coord(), in.offset(), in.coord()});
  }
  for (int n = in.byte() % 5; n > 0; --n) {
    page.cells.push_back({in.coord(), in.coord(), in.coord(), in.coord(), in.offset()});
  }
  for (int n = in.byte() % 4; n > 0; --n) page.line_marks.push_back({in.coord(), in.coord()});
  return page;
}

// The offsets hit_test may answer: inside a line with both ends included (a line from 5 to 9
// allows 9), the offset of a cell, or 0, which is also the answer allowed when there is nothing to
// hit. Lines of all pages count, not just those of the page asked about.
bool on_some_line(const layout::CaretIndex& index, layout::Offset o) {
  for (const auto& line : index.lines()) {
    if (line.start <= o && o <= line.end) return true;
  }
  for (const auto& cell : index.cells()) {
    if (cell.offset == o) return true;
  }
  return o == 0;
}

// Bit for bit: answers may hold coordinates that are not numbers.
template <class T>
bool same_bits(const T& a, const T& b) {
  // With == a NaN would differ from itself, and 0.0 would equal -0.0. Padding bytes are compared
  // too, so T must have none.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
template <class T>
bool same_bits(const std::optional<T>& a, const std::optional<T>& b) {
  return a.has_value() == b.has_value() && (!a || same_bits(*a, *b));
}
template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  // data() of an empty vector may be null, which memcmp must not be given even for length 0.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Goes field by field because the bytes of a whole CaretLine would compare where its spans are
// stored, not what they hold.
bool same_lines(const std::vector<layout::CaretLine>& a, const std::vector<layout::CaretLine>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const layout::CaretLine& x = a[i];
    const layout::CaretLine& y = b[i];
    if (x.spans.size() != y.spans.size() || x.page != y.page || x.start != y.start || x.end != y.end ||
        x.in_cell != y.in_cell || !same_bits(x.top, y.top) || !same_bits(x.height, y.height) ||
        !same_bits(x.baseline, y.baseline) || !same_bits(x.end_x, y.end_x) || !same_bits(x.edge_x, y.edge_x)) {
      return false;
    }
    if (!x.spans.empty() && std::memcmp(x.spans.data(), y.spans.data(), x.spans.size_bytes()) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first run and const after it, so no run can affect the next.
  static const Faces faces;
  Input in(data, size);
  layout::LayoutResult layout;
  for (int p = 1 + in.byte() % 3; p > 0; --p) layout.pages.push_back(page_from(in));
  std::u32string text;
  for (int n = in.byte(); n > 0; --n) {
    const char32_t pick[] = {U'a', U' ', U'\t', U'\n', U'b', U'\u00B8'};
    text += pick[in.byte() % 6];
  }

  {
    const layout::CaretIndex index = layout.caret_index();
    // Read in place, the index answers the same, bit for bit.
    const layout::CaretIndex lazy = layout::CaretIndex::in_place(layout);
    for (int q = 0; q < 16; ++q) {
      // There are at most three pages, so page 3 is always past the end.
      const std::size_t page = in.byte() % 4;
      const float x = in.coord();
      const float y = in.coord();
      const layout::Offset hit = index.hit_test(page, x, y);
      if (!on_some_line(index, hit)) std::abort();
      if (lazy.hit_test(page, x, y) != hit) std::abort();
      const layout::Offset o = in.offset();
      // With at least one line every offset has a caret, kNoOffset included; with no lines none
      // has.
      if (index.caret(o).has_value() == index.lines().empty()) std::abort();
      if (!same_bits(lazy.caret(o), index.caret(o))) std::abort();
      const bool down = in.byte() & 1;
      if (lazy.vertical_move(o, down, x) != index.vertical_move(o, down, x)) std::abort();
      if (lazy.line_start(o) != index.line_start(o) || lazy.line_end(o) != index.line_end(o)) std::abort();
      const layout::Offset o2 = in.offset();
      if (!same_bits(lazy.selection_rects(o, o2), index.selection_rects(o, o2))) std::abort();
      // Nothing orders the ends or keeps the ranges apart, so they may be reversed, empty or
      // overlapping.
      const layout::OffsetRange ranges[] = {{o, in.offset()}, {in.offset(), in.offset()}};
      const bool whole = in.byte() & 1;
      if (!same_bits(lazy.selection_rects_cells(ranges, whole), index.selection_rects_cells(ranges, whole))) {
        std::abort();
      }
      if (!same_bits(lazy.cell_bounds_at(page, x, y), index.cell_bounds_at(page, x, y))) std::abort();
    }
    // Compared after the queries, so a query that disturbed the lines of either index would show
    // here.
    if (!same_lines(lazy.lines(), index.lines())) std::abort();
  }

  layout::add_formatting_marks(layout, text, faces);
  for (const auto& page : layout.pages) {
    for (const auto& run : page.runs) {
      // page_from never sets a color, so the color picks out the runs of added marks. A mark
      // stands for no character of its own, so its glyphs must not carry an offset that a caret
      // could land on.
      if (run.family == "Times New Roman" && run.color == layout::kFormattingMarkColor) {
        for (const auto& g : run.glyphs) {
          if (g.offset != layout::kNoOffset) std::abort();
        }
      }
    }
  }
  return 0;
}
