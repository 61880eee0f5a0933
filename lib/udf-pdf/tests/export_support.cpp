/*
 * Builds inputs for the PDF writer's tests and turns the written files back into values a test can
 * compare. Glyph runs are measured with the same process-wide font set that export_layout hands to
 * the writer, so both work from the same advances. The saved path then goes to qpdf or pdftotext
 * through a shell command, and stream_data reads from the JSON that json_of returned. Most
 * failures are recorded without stopping the test, which goes on with an empty or blank result.
 */
#include "export_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/base64.h"
#include "base/utf8.h"
#include "support.h"
#include "udf_io/read.h"
#include "udf_pdf/export.h"

namespace exporttest {

const snapshot::fontset::FontSet& fonts() {
  // Built on the first call and shared from then on. The variable has to be set before system()
  // looks for fonts.
  static const snapshot::fontset::FontSet set = [] {
    ::setenv("TAVRIN_FONT_DIRS", "/usr/share/fonts/truetype", 1);
    auto built = snapshot::fontset::FontSet::system();
    if (!built) {
      ADD_FAILURE() << built.error();
      // The function returns a reference, so without a set there is nothing to hand back and the
      // process ends here.
      std::abort();
    }
    return std::move(built).value();
  }();
  return set;
}

layout::LayoutResult blank_layout(std::size_t pages) {
  layout::LayoutResult out;
  out.pages.resize(pages);
  out.page_width = kA4Width;
  out.page_height = kA4Height;
  return out;
}

layout::GlyphRun text_run(std::u32string_view text, std::string family, float size, float x, float baseline,
                          layout::Offset first_offset, bool offsets) {
  layout::GlyphRun run;
  // The face is looked up before the next line moves family away.
  const font::Font& face = fonts().select(snapshot::fontset::lower_family_name(family), false, false);
  run.family = std::move(family);
  run.size = size;
  run.baseline = baseline;
  float pen = x;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint16_t glyph = face.glyph_for_char(text[i]).value_or(0);
    // Font units become points: 1024 units at 12 pt in a face of 2048 units per em give 6 pt. A
    // missing advance counts as 0 and leaves the pen where it is.
    const float advance = static_cast<float>(face.advance(glyph).value_or(0)) * size / face.units_per_em();
    run.glyphs.push_back({offsets ? static_cast<layout::Offset>(first_offset + i) : layout::kNoOffset, pen, advance,
                          glyph});
    pen += advance;
  }
  return run;
}

std::filesystem::path export_layout(const std::string& name, const layout::LayoutResult& layout,
                                    std::u32string_view text, bool compress_images) {
  auto pdf = udf_pdf::export_::write_pdf(layout, fonts(), text, compress_images);
  EXPECT_TRUE(pdf) << (pdf ? "" : pdf.error());
  // A failed export still saves an empty file and returns its path, so later checks have something
  // to open.
  return pdftest::save(name, pdf ? *pdf : std::vector<std::uint8_t>());
}

nlohmann::json json_of(const std::filesystem::path& pdf) {
  const pdftest::Run dump =
      pdftest::run("qpdf --json=2 --json-key=qpdf --json-stream-data=inline '" + pdf.string() + "'");
  EXPECT_EQ(dump.status, 0);
  std::string widened;
  // Each byte becomes the code point of the same number, so the parser sees valid UTF-8 whatever
  // bytes the strings hold: 0xE9 turns into U+00E9. The cast keeps bytes above 0x7F from going
  // negative.
  for (const char c : dump.out) base::append_utf8(widened, static_cast<unsigned char>(c));
  auto parsed = nlohmann::json::parse(widened, nullptr, /*allow_exceptions=*/false);
  EXPECT_FALSE(parsed.is_discarded()) << "qpdf's JSON does not parse";
  return parsed;
}

std::string stream_data(const nlohmann::json& doc, int number) {
  const std::string key = "obj:" + std::to_string(number) + " 0 R";
  const auto& objects = doc["qpdf"][1];
  // Indexing a const json with a key it lacks is undefined, so each level is tested before the
  // next is read.
  if (!objects.contains(key) || !objects[key].contains("stream") || !objects[key]["stream"].contains("data")) {
    ADD_FAILURE() << "no stream data in object " << number;
    return {};
  }
  const std::vector<std::uint8_t> bytes = base::base64_decode(pdftest::raw_bytes(objects[key]["stream"]["data"]));
  return std::string(bytes.begin(), bytes.end());
}

std::vector<int> file_order(const std::filesystem::path& pdf) {
  const pdftest::Run xref = pdftest::run("qpdf --show-xref '" + pdf.string() + "'");
  std::vector<std::pair<long long, int>> at;
  std::istringstream lines(xref.out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t slash = line.find('/');
    const std::size_t offset = line.find("offset = ");
    // Keeps lines of the form "15/0: uncompressed; offset = 1234", where the object number stands
    // before the slash. The 9 below is the length of "offset = ".
    if (slash == std::string::npos || offset == std::string::npos) continue;
    at.emplace_back(std::stoll(line.substr(offset + 9)), std::stoi(line.substr(0, slash)));
  }
  std::sort(at.begin(), at.end());
  std::vector<int> order;
  for (const auto& [offset, number] : at) order.push_back(number);
  return order;
}

std::string page_text(const std::filesystem::path& pdf, int page) {
  const std::string n = std::to_string(page);
  const pdftest::Run text =
      pdftest::run("pdftotext -q -raw -enc UTF-8 -f " + n + " -l " + n + " '" + pdf.string() + "' -");
  EXPECT_EQ(text.status, 0);
  return text.out;
}

udf_model::Document fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "udf" / name, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = udf_io::parse_udf(bytes);
  EXPECT_TRUE(doc) << name;
  return doc ? std::move(doc).value() : udf_model::Document::blank();
}

}  // namespace exporttest

#include <png.h>

namespace exporttest {

std::string png_base64(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer this call just reports the size needed; the second call writes and updates
  // size, to which the vector is then cut. The row stride of 0 means rows without padding.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::vector<std::uint8_t> bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr));
  bytes.resize(size);
  return base::base64_encode(bytes);
}

std::string flat_png_base64(std::uint32_t width, std::uint32_t height, std::uint32_t rgb, bool transparent) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    // The casts keep the low eight bits, so 0x336699 gives 0x33, 0x66 and 0x99.
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                             static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(transparent ? 128 : 255)});
  }
  return png_base64(width, height, rgba);
}

}  // namespace exporttest
