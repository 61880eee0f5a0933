// The engine module paints the same pixels as the native program: every page
// of a few generated documents, written as UDF files, opened and laid out
// with the same faces and rendered whole in the wasm32 build (run under Node)
// and here, hashes alike at each scale.
//
// The documents cover text alone, pictures enlarged and reduced over a
// picture background stretched across the page, and pictures over a built-in
// background module shrunk from its full size (the module gets the native
// program's image bytes, as the page would fetch and register them). The
// pictures are noise, so that a weight of the resampling filter that differs
// in the last bit shows in some pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "layout/document.h"
#include "snapshot/background.h"
#include "snapshot/base64.h"
#include "snapshot/canvas.h"
#include "snapshot/image_encoding.h"
#include "snapshot/page_render.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/background.h"
#include "udf_model/testing/doc_generator.h"

namespace {

namespace fs = std::filesystem;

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

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An opaque picture of coloured noise as base64 PNG.
std::string noise_png_base64(std::uint32_t width, std::uint32_t height) {
  snapshot::Canvas canvas(width, height);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : canvas.pixels()) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return snapshot::base64_encode(snapshot::encode_png_rgb(canvas));
}

// Gives every picture of the blocks (not barcodes) the data `png`.
void replace_pictures(std::vector<udf_model::Element>& blocks, const std::string& png) {
  for (udf_model::Element& block : blocks) {
    if (udf_model::Paragraph* p = block.paragraph()) {
      for (udf_model::Inline& in : p->inlines) {
        udf_model::Inline::Element* object = in.element();
        if (object == nullptr) continue;
        const auto data = object->attrs.find("imageData");
        if (data != object->attrs.end()) data->second = png;
      }
    } else if (udf_model::Table* t = block.table()) {
      for (udf_model::TableRow& row : t->rows)
        for (udf_model::TableCell& cell : row.cells) replace_pictures(cell.children, png);
    } else {
      replace_pictures(block.container()->children, png);
    }
  }
}

struct Case {
  const char* name;
  std::uint64_t seed;
  bool pictures;
  // "data" (the noise picture), a module reference, or none.
  const char* background;
};

TEST(WasmPixels, PagesHashAsInTheModule) {
  const Case kCases[] = {
      {"text", 1, false, nullptr},
      {"pictures", 4, true, "data"},
      {"module", 7, true, "resources/modules/adalet/1.png"},
  };
  const std::vector<std::string> scales = {"1.3333334", "0.5"};
  const snapshot::fontset::FontSet fonts = faces_of_the_list();
  const std::string noise = noise_png_base64(53, 37);
  fs::create_directories(TAVRIN_RENDER_OUT);

  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    udf_model::testing::GeneratorOptions generator;
    generator.seed = c.seed;
    generator.body_chars = 2 * 3400;
    generator.images = c.pictures;
    generator.page_setup = false;
    udf_model::Document doc = udf_model::testing::generate_document(generator);
    replace_pictures(doc.elements, noise);
    std::string arguments;
    if (c.background != nullptr) {
      const std::string_view background(c.background);
      if (background == "data") {
        doc.page.bg_image = udf_model::build_bg_image_attrs("", noise, 0.0f, 0.0f, 0.0f, 0.0f);
      } else {
        doc.page.bg_image = udf_model::build_bg_image_attrs(background, "", 1.0f, 1.0f, 1.5f, 1.5f);
        const auto module = snapshot::bg_module_bytes(background);
        ASSERT_TRUE(module.has_value()) << background;
        const fs::path image = fs::path(TAVRIN_RENDER_OUT) / (std::string("wasm_pixels_") + c.name + ".img");
        write_file(image, *module);
        arguments += " --module " + std::string(background) + " " + image.string();
      }
    }
    const auto bytes = udf_io::write::write_udf(doc);
    ASSERT_TRUE(bytes.ok());
    const fs::path file = fs::path(TAVRIN_RENDER_OUT) / (std::string("wasm_pixels_") + c.name + ".udf");
    write_file(file, *bytes);
    const auto reread = udf_io::parse_udf(*bytes);
    ASSERT_TRUE(reread.ok());

    layout::LayoutOptions options;
    options.sicil_alpha = layout::kModuleSicilAlpha;
    const layout::LayoutResult result = layout::layout_document_with(*reread, fonts, options);
    ASSERT_GE(result.pages.size(), 2u);
    std::size_t pictures = 0, backgrounds = 0;
    for (const layout::Page& page : result.pages) {
      for (const layout::ImageBox& image : page.images) pictures += !image.barcode && image.data == noise;
      backgrounds += page.background.has_value();
    }
    EXPECT_EQ(pictures > 0, c.pictures);
    EXPECT_EQ(backgrounds, c.background != nullptr ? result.pages.size() : 0u);

    std::string native;
    for (const std::string& scale_text : scales) {
      arguments += " " + scale_text;
      const float scale = std::stof(scale_text);
      for (std::size_t i = 0; i < result.pages.size(); ++i) {
        snapshot::GlyphCache cache;
        const snapshot::Canvas page = snapshot::render_page_region(
            result.pages[i], result, fonts, scale, cache, 0,
            static_cast<std::int32_t>(snapshot::page_rows(result, scale)));
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (const std::uint8_t b : page.pixels()) {
          hash ^= b;
          hash *= 0x100000001b3ull;
        }
        char line[64];
        std::snprintf(line, sizeof line, "%s%s %zu %016llx", native.empty() ? "" : "\n", scale_text.c_str(), i + 1,
                      static_cast<unsigned long long>(hash));
        native += line;
      }
    }

    const std::string module = command_output(std::string(TAVRIN_NODE) + " " + TAVRIN_SOURCE_DIR +
                                              "/lib/snapshot/tests/render_wasm.mjs " + TAVRIN_RENDER_WASM + " " +
                                              file.string() + arguments);
    EXPECT_EQ(module, native);
  }
}

}  // namespace
