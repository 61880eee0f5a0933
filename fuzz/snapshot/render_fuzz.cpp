// Arbitrary bytes as a laid-out page (lengths that are NaN, infinite, huge
// or negative, colours, glyph ids, picture data, barcode texts, a registry
// number): the page renders whole at a small scale, every 64-row strip equals
// the rows of the whole page, and its strip signatures come one per strip.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/panic.h"
#include "snapshot/base64.h"
#include "snapshot/image_encoding.h"
#include "snapshot/page_render.h"
#include "snapshot/strip_signatures.h"

namespace {

// The bytes fill a single page, item by item, which is then drawn twice: once over all its rows
// and once in consecutive strips that are compared with the matching memory of the whole picture.
// One glyph cache serves both passes, so the strips run against a cache the whole render has
// already used. The signatures are computed from the page and the scale alone, and only their
// number is checked.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    // The first byte read ends up highest: 01 02 03 04 gives 0x01020304.
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }
  // Mostly plain lengths in eighths of a point; now and then any bit pattern.
  float length() {
    // The short form spans -4096 to 4095.875; the 16-bit value 0xFFF8 is -8 and gives -1.0.
    // Exhausted input reads as zeros and so gives 0.0.
    if (byte() < 240) {
      const auto v = static_cast<std::int16_t>(byte() << 8 | byte());
      return static_cast<float>(v) / 8.0f;
    }
    const std::uint32_t bits = u32();
    float f;
    // Copying the bits instead of converting the number lets NaN and infinity through: 0x7F800000
    // becomes infinity.
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  std::string text(std::size_t most) {
    std::string out;
    // The modulus is most + 1 so that the full length can occur: with most 12, a byte of 25 asks
    // for 12 characters. The text is shorter when the input runs out.
    for (std::size_t n = byte() % (most + 1); n > 0 && !empty(); --n) out.push_back(static_cast<char>(byte()));
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

const snapshot::fontset::FontSet& fonts() {
  static const snapshot::fontset::FontSet set = [] {
    std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return snapshot::fontset::FontSet::from_bytes({{"Times New Roman", false, false, std::move(bytes)}});
  }();
  return set;
}

// A well-formed picture, so that drawing gets past decoding, which a few random characters would
// seldom do.
const std::string& small_png() {
  static const std::string text = [] {
    snapshot::Canvas canvas(3, 2);
    canvas.fill_rect(1, 0, 2, 2, {200, 30, 30});
    return snapshot::base64_encode(snapshot::encode_png_rgb(canvas));
  }();
  return text;
}

// A braced list is evaluated left to right, so the five reads take their bytes in field order.
layout::Fill fill(Input& in) { return {in.length(), in.length(), in.length(), in.length(), in.u32()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  layout::LayoutResult layout;
  // Adding 1 keeps the page from having no width or height; the scale below may still be 0 and
  // reaches 2.55.
  layout.page_width = static_cast<float>(in.byte() % 200 + 1);
  layout.page_height = static_cast<float>(in.byte() % 250 + 1);
  const float scale = static_cast<float>(in.byte()) / 100.0f;
  if (in.byte() % 4 == 0) {
    layout.sicil = in.text(12);
    layout.sicil_alpha = static_cast<float>(in.byte()) / 255.0f;
  }
  layout::Page page;
  for (int items = 0; items < 24 && !in.empty(); ++items) {
    switch (in.byte() % 8) {
      case 0: {
        layout::GlyphRun run;
        // The font set holds only the first of these families, so the second asks for one it does
        // not have.
        run.family = in.byte() % 2 ? "Times New Roman" : "Arial";
        run.size = in.length();
        run.baseline = in.length();
        run.color = in.u32();
        run.highlight = in.byte() % 2 ? layout::kNoHighlight : in.u32();
        for (int g = in.byte() % 8; g > 0; --g) {
          // The glyph id keeps the low 16 bits of the number and may lie beyond the face's last
          // glyph.
          run.glyphs.push_back({layout::kNoOffset, in.length(), in.length(), static_cast<std::uint16_t>(in.u32())});
        }
        page.runs.push_back(std::move(run));
        break;
      }
      case 1:
        page.rules.push_back({in.length(), in.length(), in.length(), in.length(), in.length(), in.u32()});
        break;
      case 2:
        page.borders.push_back({in.length(), in.length(), in.length(), in.length(), in.length(), in.u32(), in.byte()});
        break;
      case 3:
        page.shading.push_back(fill(in));
        break;
      case 4:
        page.overlays.push_back(fill(in));
        break;
      case 5:
        page.images.push_back({in.byte() % 2 ? small_png() : in.text(16), std::nullopt, in.length(), in.length(),
                               in.length(), in.length()});
        break;
      case 6:
        page.images.push_back({"", in.text(10), in.length(), in.length(), in.length(), in.length()});
        break;
      case 7: {
        layout::PageBackground bg;
        bg.source.value = layout::BgSource::Shared{
            std::make_shared<const layout::SharedBytes>(in.byte() % 2 ? small_png() : in.text(16))};
        bg.x = in.length();
        bg.y = in.length();
        bg.w = in.length();
        bg.h = in.length();
        // Assigned, not appended: a later background replaces an earlier one.
        page.background = bg;
        break;
      }
    }
  }
  // The layout gets a copy; the local page stays valid and is what the render calls below receive.
  layout.pages.push_back(page);

  snapshot::GlyphCache cache;
  const auto rows = static_cast<std::int32_t>(snapshot::page_rows(layout, scale));
  const snapshot::Canvas whole = snapshot::render_page_region(page, layout, fonts(), scale, cache, 0, rows);
  // With no rows the canvas is still one row high, and the strip loop does not run.
  TAVRIN_ASSERT(whole.height() == static_cast<std::uint32_t>(std::max(rows, 1)));
  const std::size_t stride = std::size_t{whole.width()} * 3;
  for (std::int32_t first = 0; first < rows; first += snapshot::kStripRows) {
    // The last strip may be shorter: 150 rows give 0-64, 64-128 and 128-150.
    const std::int32_t end = std::min(first + static_cast<std::int32_t>(snapshot::kStripRows), rows);
    const snapshot::Canvas strip = snapshot::render_page_region(page, layout, fonts(), scale, cache, first, end);
    TAVRIN_ASSERT(std::memcmp(strip.pixels().data(), whole.pixels().data() + first * stride,
                              strip.pixels().size()) == 0);
  }
  const auto signatures = snapshot::strip_signatures(page, layout, scale);
  // Division rounded up, with at least one row counted: 150 rows give 213 / 64 = 3 signatures, and
  // 0 rows give 1.
  TAVRIN_ASSERT(signatures.size() == (static_cast<std::size_t>(std::max(rows, 1)) + snapshot::kStripRows - 1) /
                                         snapshot::kStripRows);
  return 0;
}
