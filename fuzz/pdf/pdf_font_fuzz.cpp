// Fonts from the font folders embedded in a PDF: any face that parses, any
// glyph list and any family name give the font's five objects and a file
// that the writer closes without an error, never a crash.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "font/font.h"
#include "udf_pdf/font_embed.h"
#include "udf_pdf/writer.h"

namespace {

void check_at(bool ok, int line) {
  if (!ok) {
    std::fprintf(stderr, "pdf_font_fuzz.cpp:%d: check failed\n", line);
    std::abort();
  }
}
#define check(ok) check_at((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The whole input is the font file; its last byte picks the collection
  // member and its last 16 bytes the glyphs (with their characters) and the
  // family name.
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  auto face = font::Font::parse_index(bytes, data[size - 1] % 4);
  if (!face) return 0;
  const std::size_t tail = size > 16 ? size - 16 : 0;
  std::vector<std::uint16_t> glyphs;
  std::vector<udf_pdf::font_embed::ToUnicodePair> pairs;
  for (std::size_t i = tail; i + 1 < size; i += 2) {
    const auto glyph = static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]);
    glyphs.push_back(glyph);
    pairs.push_back({glyph, static_cast<char32_t>(data[i] * 4099u + data[i + 1])});
  }
  const std::string family(reinterpret_cast<const char*>(data + tail), size - tail);

  udf_pdf::VectorSink sink;
  udf_pdf::Writer pdf(sink);
  pdf.header();
  udf_pdf::font_embed::FontNames names;
  check(udf_pdf::font_embed::embed_font(pdf, 1, *face, family, glyphs, pairs, names) == 1);
  check(udf_pdf::font_embed::embed_font(pdf, 6, *face, family, glyphs, pairs, names) == 6);
  check(pdf.finish({1}).ok());
  return 0;
}
