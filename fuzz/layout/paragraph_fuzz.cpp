// Paragraphs come from documents: any field values, runs past the text,
// hostile picture data and sizes, list attributes and band edges must lay
// out without failing, place every character once, and terminate.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "layout/lists.h"
#include "layout/paragraph.h"
#include "fuzz_support.h"

namespace {

// One paragraph with arbitrary fields goes through list numbering and then layout, and a drawn
// glyph whose offset lies outside the text aborts the run. The text is read first, because the
// inlines choose their starts from its length. The list marker is worked out from the finished
// paragraph, since layout takes it as an argument. Everything else is tested just by layout
// returning at all.
class Input : public fuzz_layout::Bytes {
 public:
  using Bytes::Bytes;
  // Mostly ordinary lengths, sometimes any bit pattern.
  float length() { return byte() < 32 ? any_float() : static_cast<float>(static_cast<std::int8_t>(byte())) * 8.0f; }
};

font::Font face(std::uint16_t units_per_em, std::uint16_t advance) {
  using namespace fonttest;
  // Tab becomes glyph 1, 0x20 to 0x7E become 2 to 96, and the bullet 97; with glyph 0 that makes
  // the 98 advances.
  std::vector<Segment> segments = {{0x09, 0x09, static_cast<std::uint16_t>(1 - 0x09)},
                                   {0x20, 0x7E, static_cast<std::uint16_t>(2 - 0x20)},
                                   {0x2022, 0x2022, static_cast<std::uint16_t>(97 - 0x2022)},
                                   {0xFFFF, 0xFFFF, 1}};
  std::vector<std::uint16_t> advances(98, advance);
  // The tab glyph has no width of its own, so any space at a tab has to come from the layout.
  advances[1] = 0;
  return fuzz_layout::blank_face(segments, advances, units_per_em);
}

// broken_ has zero units per em, which any scaling by them must survive. In wide_ a glyph is 65535
// / 16, about 4096 em, so a single character at an ordinary size overflows any ordinary band.
class Faces : public layout::FontResolver {
 public:
  Faces() : normal_(face(1000, 500)), broken_(face(0, 500)), wide_(face(16, 65535)) {}
  const font::Font& resolve(std::string_view family, bool, bool) const override {
    if (family == "Broken") return broken_;
    if (family == "Wide" || family == "Cambria") return wide_;
    return normal_;
  }

 private:
  font::Font normal_, broken_, wide_;
};

const char* const kFamilies[] = {"Times New Roman", "Broken", "Wide", "Cambria"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Faces faces;
  Input in(data, size);

  std::u32string text;
  for (std::size_t n = in.byte(); n > 0; --n) {
    const std::uint8_t b = in.byte();
    // Bytes 0 to 7 pick tab, line ends, space, bullet and characters outside Latin; others stand
    // for their own code. Past the end of the input the text goes on with tabs.
    text += b < 8 ? U"\t\n\r \u2022\u00B8\U0001F600\uFFFD"[b] : static_cast<char32_t>(b);
  }

  udf_model::Paragraph p;
  p.alignment = in.byte() % 6;
  p.left_indent = in.length();
  p.right_indent = in.length();
  p.first_line_indent = in.length();
  p.space_above = in.length();
  p.space_below = in.length();
  // Ordinary values run from -64 to 63.5, so zero and negative spacing are common.
  p.line_spacing = in.length() / 16;
  p.hanging = in.length();
  p.bulleted = in.flag();
  p.numbered = in.flag();
  for (int n = in.byte() % 5; n > 0; --n) p.tab_stops.push_back({in.length(), in.byte(), 0});
  if (in.flag()) p.attrs["ListLevel"] = in.text(4);
  if (in.flag()) p.attrs["NumberType"] = in.text(24);

  // The cap bounds the time a long input can take.
  while (!in.done() && p.inlines.size() < 64) {
    const std::uint8_t kind = in.byte() % 5;
    // Reaches one past the end of the text, and adding 2 keeps the divisor above zero when the
    // text is empty.
    const udf_model::Offset start = in.byte() % (text.size() + 2);
    // The longest length makes the run pass the end of any text made here; it must be cut there,
    // and start + length must not wrap.
    const udf_model::Offset length = in.byte() < 8 ? udf_model::kMaxInlineOffset : in.byte() % 40;
    if (kind <= 1) {
      udf_model::CharStyle style;
      style.family = kFamilies[in.byte() % 4];
      style.size = in.byte() < 16 ? in.any_float() : static_cast<float>(in.byte() % 60);
      style.superscript = in.flag();
      style.subscript = in.flag();
      style.underline = in.flag();
      style.strikethrough = in.flag();
      udf_model::AttrMap attrs;
      if (in.flag()) attrs["urlLinkData"] = "x";
      p.inlines.push_back({udf_model::Inline::Run{style, start, length, attrs}});
    } else {
      static const char* const kNames[] = {"field", "image", "barcode"};
      udf_model::AttrMap attrs;
      static const char* const kKeys[] = {"imageData", "width", "height", "formulaDescent", "imageBorder",
                                          "barcodeData", "family", "size", "bold"};
      // Keys are drawn without regard to the kind of element, so an image may carry barcode data;
      // a repeated key keeps its last value.
      for (int n = in.byte() % 6; n > 0; --n) attrs[kKeys[in.byte() % 9]] = in.text(40);
      // Kinds 2, 3 and 4 map to names 0, 1 and 2.
      p.inlines.push_back({udf_model::Inline::Element{kNames[kind - 2], start, length, attrs}});
    }
  }

  layout::LayoutOptions options;
  options.space_extra = in.length() / 64;
  options.line_height_scale = in.flag() ? in.length() / 64 : 1.0f;
  // The edges are independent, so right may lie left of left, and either may be NaN or infinite.
  const float left = in.length();
  const float right = in.length();
  const float min_x = in.length();

  // Fresh counters in each run keep the marker dependent on this input alone.
  layout::ListCounters counters;
  const std::string marker = layout::list_number_for(counters, layout::list_level(p), layout::number_type(p));

  layout::Block block;
  layout::layout_paragraph_into(block, p, text, faces, left, right, options, 0, marker, min_x);

  // Every drawn character lies in the text (runs past its end are cut).
  for (const auto& run : block.runs) {
    for (const auto& g : run.glyphs) {
      // With an empty text every glyph drawn, such as a list marker's, must carry kNoOffset.
      if (g.offset != layout::kNoOffset && g.offset >= text.size()) std::abort();
    }
  }
  return 0;
}
