// Renders the pages of a UDF file to PNG files, for looking at layout and
// rendering while developing. Not part of the program.
//
//   snapshot_render_udf FILE.udf OUT_DIR [PIXELS_PER_POINT] [FIRST_PAGE [PAGE_COUNT]]
//
// Pages are written as OUT_DIR/page-001.png and so on, at 1 pixel per point
// unless a scale is given. Fonts come from the font folders (TAVRIN_FONT_DIRS
// pins them).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "layout/document.h"
#include "snapshot/fontset.h"
#include "snapshot/page_render.h"
#include "udf_io/read.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE.udf OUT_DIR [PIXELS_PER_POINT] [FIRST_PAGE [PAGE_COUNT]]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out_dir = argv[2];
  float scale = 1.0f;
  std::size_t first = 0, count = static_cast<std::size_t>(-1);
  if (argc > 3) {
    const auto parsed = base::parse_f32(argv[3]);
    if (!parsed || !(*parsed > 0)) {
      std::fprintf(stderr, "not a scale: %s\n", argv[3]);
      return 2;
    }
    scale = *parsed;
  }
  if (argc > 4) first = base::parse_int<std::size_t>(argv[4]).value_or(0);
  if (argc > 5) count = base::parse_int<std::size_t>(argv[5]).value_or(count);

  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  auto doc = udf_io::parse_udf(bytes);
  if (!doc) {
    std::fprintf(stderr, "%s: %s\n", argv[1], doc.error().debug().c_str());
    return 1;
  }
  auto fonts = snapshot::fontset::FontSet::system();
  if (!fonts) {
    std::fprintf(stderr, "%s\n", fonts.error().c_str());
    return 1;
  }
  layout::LayoutOptions options;
  options.sicil_alpha = layout::kNativeSicilAlpha;
  const layout::LayoutResult result = layout::layout_document_with(*doc, *fonts, options);

  std::filesystem::create_directories(out_dir);
  snapshot::GlyphCache cache;
  snapshot::PagePngWriter writer;
  for (std::size_t i = first; i < result.pages.size() && i - first < count; ++i) {
    const auto png = writer.page(result, *fonts, i, scale, cache);
    if (!png) {
      std::fprintf(stderr, "page %zu: %s\n", i + 1, png.error().c_str());
      return 1;
    }
    char name[32];
    std::snprintf(name, sizeof name, "page-%03zu.png", i + 1);
    std::ofstream(out_dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  }
  std::printf("%zu pages laid out\n", result.pages.size());
  return 0;
}
