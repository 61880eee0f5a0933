// Renders the pages of a UDF file to PNG files, for looking at layout and
// rendering while developing. Not part of the program.
//
//   snapshot_render_udf FILE.udf OUT_DIR [PIXELS_PER_POINT] [FIRST_PAGE [PAGE_COUNT]]
//
// Pages are written as OUT_DIR/page-001.png and so on, at 1 pixel per point
// unless a scale is given, several pages at a time on the machine's cores
// (TAVRIN_RENDER_THREADS=n sets how many). Each file appears whole or not at
// all. Fonts come from the font folders (TAVRIN_FONT_DIRS pins them).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "base/parallel.h"
#include "layout/document.h"
#include "snapshot/fontset.h"
#include "snapshot/page_images.h"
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

  std::error_code made;
  std::filesystem::create_directories(out_dir, made);
  if (made) {
    std::fprintf(stderr, "%s: %s\n", out_dir.c_str(), made.message().c_str());
    return 1;
  }
  const std::size_t pages = first < result.pages.size() ? std::min(count, result.pages.size() - first) : 0;
  unsigned threads = base::worker_threads(pages, 2, 8);
  if (const char* env = std::getenv("TAVRIN_RENDER_THREADS"))
    threads = base::parse_int<unsigned>(env).value_or(threads);
  const auto written = snapshot::write_page_images(
      result, *fonts, first, count, scale, threads,
      [&](std::size_t page, std::span<const std::uint8_t> png) -> base::Result<base::Unit> {
        char name[32];
        std::snprintf(name, sizeof name, "page-%03zu.png", page + 1);
        const std::filesystem::path path = out_dir / name;
        std::filesystem::path part = path;
        part += ".part";
        std::error_code ignored;
        {
          std::ofstream out(part, std::ios::binary | std::ios::trunc);
          out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
          out.close();
          if (!out) {
            std::filesystem::remove(part, ignored);
            return base::Err{path.string() + ": cannot be written"};
          }
        }
        std::error_code renamed;
        std::filesystem::rename(part, path, renamed);
        if (renamed) {
          std::filesystem::remove(part, ignored);
          return base::Err{path.string() + ": " + renamed.message()};
        }
        return base::Unit{};
      });
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().c_str());
    return 1;
  }
  std::printf("%zu pages laid out\n", result.pages.size());
  return 0;
}
