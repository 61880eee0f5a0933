/*
 * Turns UDF fixtures into laid-out pages and checks rendered canvases against stored PNG files.
 * Layout takes its faces from the one shared font set, and a canvas is repacked as an RGB image
 * before it is compared or written. A page that differs is also saved, so that the failure message
 * can point at it.
 */
#include "render_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "png_file.h"
#include "udf_io/read.h"

namespace render_test {

namespace fs = std::filesystem;

const snapshot::fontset::FontSet& debian_fonts() {
  // The variable is set inside the initialiser, ahead of system(), so the first call fixes the
  // fonts for all later ones.
  static const snapshot::fontset::FontSet set = [] {
    ::setenv("TAVRIN_FONT_DIRS", "/usr/share/fonts/truetype", 1);
    auto built = snapshot::fontset::FontSet::system();
    if (!built) {
      ADD_FAILURE() << built.error();
      std::abort();
    }
    return std::move(built).value();
  }();
  return set;
}

udf_model::Document udf_fixture(const std::string& name) {
  const fs::path path = fs::path(TAVRIN_TEST_DATA_DIR) / "udf" / name;
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration. A file that cannot
  // be opened gives no bytes.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = udf_io::parse_udf(bytes);
  if (!doc) {
    ADD_FAILURE() << name << ": " << doc.error().message;
    // ADD_FAILURE does not leave the function, so a blank document stands in and the caller can
    // carry on.
    return udf_model::Document::blank();
  }
  return std::move(doc).value();
}

layout::LayoutResult lay_out(const udf_model::Document& doc) {
  layout::LayoutOptions options;
  options.sicil_alpha = layout::kNativeSicilAlpha;
  return layout::layout_document_with(doc, debian_fonts(), options);
}

fs::path output_dir() {
  const fs::path dir = TAVRIN_RENDER_OUT;
  fs::create_directories(dir);
  return dir;
}

namespace {

snapshot_test::RgbImage image_of(const snapshot::Canvas& canvas) {
  return {canvas.width(), canvas.height(),
          std::vector<std::uint8_t>(canvas.pixels().begin(), canvas.pixels().end())};
}

}  // namespace

void write_png(const snapshot::Canvas& canvas, const fs::path& path) {
  fs::create_directories(path.parent_path());
  EXPECT_TRUE(snapshot_test::write_png(path, image_of(canvas))) << path;
}

void expect_reference(const snapshot::Canvas& canvas, const std::string& name) {
  const auto differing = snapshot_test::reference_difference(
      image_of(canvas), fs::path(TAVRIN_TEST_DATA_DIR) / "snapshot" / name, name);
  if (!differing) return;
  if (*differing != 0) write_png(canvas, output_dir() / "differing" / name);
  EXPECT_EQ(*differing, 0u) << name << ": channel values differ from the reference page (the rendering is in "
                            << (output_dir() / "differing" / name) << ")";
}

std::int64_t first_difference(const snapshot::Canvas& a, const snapshot::Canvas& b) {
  // Canvases of unlike size count as differing from row 0, even where their pixels agree.
  if (a.width() != b.width() || a.height() != b.height()) return 0;
  // Three bytes a pixel: at width 200 a row takes 600 bytes and row 2 starts at byte 1200.
  const std::size_t stride = std::size_t{a.width()} * 3;
  for (std::uint32_t r = 0; r < a.height(); ++r) {
    if (std::memcmp(a.pixels().data() + r * stride, b.pixels().data() + r * stride, stride) != 0) return r;
  }
  return -1;
}

}  // namespace render_test
