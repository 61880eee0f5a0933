// Caret index and formatting marks over arbitrary pages: any coordinates
// (NaN and infinities included), offsets anywhere up to the largest value,
// overlapping lines and cells, and any text. Every query must answer, and
// answer within what the lines offer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "layout/caret_index.h"
#include "layout/formatting_marks.h"
#include "sfnt_builder.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  float any_float() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // Mostly page coordinates, sometimes any bit pattern.
  float coord() { return byte() < 24 ? any_float() : static_cast<float>(byte()) * 3.0f - 60.0f; }
  layout::Offset offset() {
    const std::uint8_t b = byte();
    if (b == 255) return layout::kNoOffset;
    if (b == 254) return layout::kNoOffset - 1 - byte();
    return b % 64;
  }
  bool done() const { return pos_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Every mark character and the ASCII range, all with empty outlines; and a
// face with no units per em.
font::Font face(std::uint16_t units_per_em) {
  using namespace fonttest;
  const std::vector<Segment> segments = {{0x20, 0x7E, static_cast<std::uint16_t>(1 - 0x20)},
                                         {0xB6, 0xB7, static_cast<std::uint16_t>(96 - 0xB6)},
                                         {0x2192, 0x2192, static_cast<std::uint16_t>(98 - 0x2192)},
                                         {0xFFFF, 0xFFFF, 1}};
  std::vector<std::uint16_t> advances(99, 600);
  auto [glyf, loca] = glyf_loca(std::vector<Bytes>(advances.size()));
  const Bytes bytes = sfnt({{"head", head_table(true, units_per_em)},
                            {"maxp", maxp_table(static_cast<std::uint16_t>(advances.size()))},
                            {"hhea", hhea_table(static_cast<std::uint16_t>(advances.size()))},
                            {"hmtx", hmtx_table(advances)},
                            {"loca", loca},
                            {"glyf", glyf},
                            {"cmap", cmap_table({{3, 1, cmap4(segments)}})}});
  auto parsed = font::Font::parse(bytes);
  if (!parsed) std::abort();
  return *std::move(parsed);
}

class Faces : public layout::FontResolver {
 public:
  Faces() : normal_(face(1000)), broken_(face(0)) {}
  const font::Font& resolve(std::string_view family, bool, bool) const override {
    return family == "Broken" ? broken_ : normal_;
  }

 private:
  font::Font normal_, broken_;
};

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
      run.glyphs.push_back({in.offset(), x, advance, static_cast<std::uint16_t>(in.byte())});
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

bool on_some_line(const layout::CaretIndex& index, layout::Offset o) {
  for (const auto& line : index.lines()) {
    if (line.start <= o && o <= line.end) return true;
  }
  for (const auto& cell : index.cells()) {
    if (cell.offset == o) return true;
  }
  return o == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Faces faces;
  Input in(data, size);
  layout::LayoutResult layout;
  for (int p = 1 + in.byte() % 3; p > 0; --p) layout.pages.push_back(page_from(in));
  std::u32string text;
  for (int n = in.byte(); n > 0; --n) {
    const char32_t pick[] = {U'a', U' ', U'\t', U'\n', U'b', U'\u00B8'};
    text += pick[in.byte() % 6];
  }

  const layout::CaretIndex index = layout.caret_index();
  for (int q = 0; q < 16; ++q) {
    const std::size_t page = in.byte() % 4;
    const float x = in.coord();
    const float y = in.coord();
    const layout::Offset hit = index.hit_test(page, x, y);
    if (!on_some_line(index, hit)) std::abort();
    const layout::Offset o = in.offset();
    if (index.caret(o).has_value() == index.lines().empty()) std::abort();
    (void)index.vertical_move(o, in.byte() & 1, x);
    (void)index.line_start(o);
    (void)index.line_end(o);
    (void)index.selection_rects(o, in.offset());
    const layout::OffsetRange ranges[] = {{o, in.offset()}, {in.offset(), in.offset()}};
    (void)index.selection_rects_cells(ranges, in.byte() & 1);
    (void)index.cell_bounds_at(page, x, y);
  }

  layout::add_formatting_marks(layout, text, faces);
  for (const auto& page : layout.pages) {
    for (const auto& run : page.runs) {
      if (run.family == "Times New Roman" && run.color == layout::kFormattingMarkColor) {
        for (const auto& g : run.glyphs) {
          if (g.offset != layout::kNoOffset) std::abort();
        }
      }
    }
  }
  return 0;
}
