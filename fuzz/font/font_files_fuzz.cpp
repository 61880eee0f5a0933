// Font files read without parsing a face, and subsets of parsed faces: any
// bytes give answers or nothing, never a crash, and every subset made is a
// face with the source's glyph count and long loca when it parses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "font/collection.h"
#include "font/font.h"
#include "font/subset.h"

namespace {

// Stops the run with the line of the broken promise, so a finding says which.
void check_at(bool ok, int line) {
  if (!ok) {
    std::fprintf(stderr, "font_files_fuzz.cpp:%d: check failed\n", line);
    std::abort();
  }
}
#define check(ok) check_at((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const base::ByteView bytes(data, size);
  const std::uint32_t count = font::face_count(bytes);
  const char32_t turkish[] = {U'A', U'ğ', U'İ', U'ş', U'\U0001F600'};
  for (std::uint32_t index = 0; index < 4 && index <= count; ++index) {
    (void)font::face_info(bytes, index);
    (void)font::covers_all(bytes, index, turkish);
    if (auto member = font::extract_face(bytes, index)) {
      check(font::face_count(base::ByteView(member->data(), member->size())) == 1);
    }
  }

  auto face = font::Font::parse(std::vector<std::uint8_t>(data, data + size));
  if (!face) return 0;
  // The last bytes pick the glyphs asked for; hints are stripped on odd sizes.
  std::vector<font::GlyphId> glyphs;
  for (std::size_t i = size > 8 ? size - 8 : 0; i + 1 < size; i += 2) {
    glyphs.push_back(static_cast<font::GlyphId>(data[i] << 8 | data[i + 1]));
  }
  auto subset = font::subset_glyf(*face, glyphs, size % 2 == 1);
  if (!subset) return 0;
  auto reparsed = font::Font::parse(std::move(*subset));
  if (!reparsed) return 0;
  check(reparsed->num_glyphs() == face->num_glyphs());
  check(reparsed->long_loca());
  for (font::GlyphId glyph = 0; glyph < reparsed->num_glyphs() && glyph < 64; ++glyph) (void)reparsed->outline(glyph);
  return 0;
}
