// The engine module paints the same pixels as the native program: the first
// page of a generated document, written as a UDF file, opened and laid out
// with the same faces and rendered at 96 dpi in the wasm32 build (run under
// Node) and here, hashes alike.
//
// The document has no pictures and no background: their resampling filter
// takes its kernel from the C library's sinf, which the two targets' C
// libraries round differently in the last bit, so a few picture pixels may
// differ by one.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "layout/document.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "snapshot/page_render.h"
#include "udf_model/testing/doc_generator.h"

namespace {

snapshot::fontset::FontSet faces_of_the_list() {
  std::vector<snapshot::fontset::FaceBytes> faces;
  std::ifstream list(std::string(TAVRIN_SOURCE_DIR) + "/lib/snapshot/tests/render_faces.txt");
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream fields(line);
    std::string family, bold, italic, file;
    std::getline(fields, family, '|');
    std::getline(fields, bold, '|');
    std::getline(fields, italic, '|');
    std::getline(fields, file, '|');
    std::ifstream in("/usr/share/fonts/truetype/" + file, std::ios::binary);
    faces.push_back({family, bold == "1", italic == "1",
                     std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
  }
  EXPECT_GE(faces.size(), 10u);
  return snapshot::fontset::FontSet::from_bytes(std::move(faces));
}

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << command;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(WasmPixels, FirstPageAt96DpiHashesAsInTheModule) {
  udf_model::testing::GeneratorOptions generator;
  generator.seed = 1;
  generator.body_chars = 3 * 3400;
  generator.images = false;
  generator.page_setup = false;
  const auto bytes = udf_io::write::write_udf(udf_model::testing::generate_document(generator));
  ASSERT_TRUE(bytes.ok());
  std::filesystem::create_directories(TAVRIN_RENDER_OUT);
  const std::filesystem::path file = std::filesystem::path(TAVRIN_RENDER_OUT) / "wasm_pixels.udf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  const auto doc = udf_io::parse_udf(*bytes);
  ASSERT_TRUE(doc.ok());

  const snapshot::fontset::FontSet fonts = faces_of_the_list();
  layout::LayoutOptions options;
  options.sicil_alpha = layout::kModuleSicilAlpha;
  const layout::LayoutResult result = layout::layout_document_with(*doc, fonts, options);
  const float scale = 96.0f / 72.0f;
  snapshot::GlyphCache cache;
  const snapshot::Canvas page = snapshot::render_page_region(
      result.pages[0], result, fonts, scale, cache, 0, static_cast<std::int32_t>(snapshot::page_rows(result, scale)));
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const std::uint8_t b : page.pixels()) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  char native[17];
  std::snprintf(native, sizeof native, "%016llx", static_cast<unsigned long long>(hash));

  const std::string module = command_output(std::string(TAVRIN_NODE) + " " + TAVRIN_SOURCE_DIR +
                                            "/lib/snapshot/tests/render_wasm.mjs " + TAVRIN_RENDER_WASM + " " +
                                            file.string());
  EXPECT_EQ(module, native);
}

}  // namespace
