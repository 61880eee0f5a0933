/*
 * Gives the tests scratch files, outside checks and image comparison around the PDF writer. A test
 * builds bytes in a sink, stores them with save and hands the path to the qpdf helpers, which go
 * through run for the exit status and output. qpdf_json and raw_bytes are a pair: one widens each
 * byte to a character, the other narrows it back. The test failures recorded here are non-fatal,
 * so a caller still gets a value back and carries on.
 */
#include "support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "base/utf8.h"

namespace pdftest {

std::filesystem::path output_dir() {
  std::filesystem::path dir = std::filesystem::path(TAVRIN_UDF_PDF_TEST_OUT) / program_invocation_short_name;
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path save(const std::string& name, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path path = output_dir() / name;
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is handed to a command.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Run run(const std::string& command, bool with_stderr) {
  Run out;
  const std::string full = with_stderr ? command + " 2>&1" : command;
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.out.append(buffer, n);
  // Reading to end of file comes first: a command with more output than the pipe holds would
  // otherwise not finish normally.
  const int status = pclose(pipe);
  // A command ended by a signal gives -1, the same as a pipe that could not be opened.
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

::testing::AssertionResult qpdf_checks(const std::filesystem::path& pdf) {
  const Run check = run("qpdf --check '" + pdf.string() + "'", true);
  if (check.status != 0 || check.out.find("WARNING") != std::string::npos ||
      check.out.find("No syntax or stream encoding errors found") == std::string::npos) {
    return ::testing::AssertionFailure() << "qpdf --check " << pdf << " (" << check.status << "):\n" << check.out;
  }
  return ::testing::AssertionSuccess();
}

nlohmann::json qpdf_json(const std::filesystem::path& pdf) {
  // Standard error stays out of the captured text, since a warning in the middle would spoil the
  // JSON.
  const Run dump = run("qpdf --json=2 --json-key=qpdf '" + pdf.string() + "'");
  EXPECT_EQ(dump.status, 0) << dump.out;
  // qpdf copies the bytes of names as they are, which need not be UTF-8:
  // every byte is read as the character of that number, and raw_bytes turns
  // the characters back into the bytes.
  std::string widened;
  // The cast matters where char is signed: byte 0xC3 must become U+00C3, not a negative number
  // turned into a huge code point.
  for (const char c : dump.out) base::append_utf8(widened, static_cast<unsigned char>(c));
  auto parsed = nlohmann::json::parse(widened, nullptr, /*allow_exceptions=*/false);
  EXPECT_FALSE(parsed.is_discarded()) << "qpdf's JSON does not parse";
  return parsed;
}

const nlohmann::json& object_value(const nlohmann::json& doc, int number) {
  // Static, so the reference returned for a missing object stays valid after the call.
  static const nlohmann::json missing;
  const std::string key = "obj:" + std::to_string(number) + " 0 R";
  // The checks run in this order because indexing a const JSON value by an absent key is
  // undefined; a discarded document stops at the first one.
  if (!doc.contains("qpdf") || doc["qpdf"].size() < 2 || !doc["qpdf"][1].contains(key)) {
    ADD_FAILURE() << "no object " << number;
    return missing;
  }
  const nlohmann::json& entry = doc["qpdf"][1][key];
  // The result points into doc, which must outlive it.
  if (entry.contains("stream")) return entry["stream"]["dict"];
  return entry["value"];
}

std::string raw_bytes(const std::string& text) {
  std::string out;
  for (const char32_t c : base::decode_utf8(text)) {
    EXPECT_LE(c, 0xFFu) << "qpdf wrote a character past U+00FF";
    out += static_cast<char>(c);
  }
  return out;
}

std::optional<Samples> read_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return std::nullopt;
  }
  const bool grey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  // Setting the format between the two read calls asks libpng to convert, so palette and 16-bit
  // files also arrive as 8-bit grey or RGB.
  image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  Samples out;
  out.width = image.width;
  out.height = image.height;
  out.channels = grey ? 1 : 3;
  // The size follows from the format just set: 10 by 4 pixels in RGB need 120 bytes, rows packed
  // without padding.
  out.bytes.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.bytes.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << image.message;
    return std::nullopt;
  }
  return out;
}

bool write_png(const std::filesystem::path& path, const Samples& samples) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = samples.width;
  image.height = samples.height;
  image.format = samples.channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, samples.bytes.data(), 0, nullptr) != 0;
}

double psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // Sets that cannot be compared score 0, so a test asking for a minimum quality fails.
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  if (sum == 0.0) return INFINITY;
  // Peak squared over the mean squared error: if every sample is off by 1, sum equals the size and
  // the result is about 48.1 dB.
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

std::vector<std::uint8_t> finish_one_page(udf_pdf::VectorSink& sink, udf_pdf::Writer& pdf,
                                          const std::vector<Resource>& fonts,
                                          const std::vector<Resource>& images, const udf_pdf::Content& content,
                                          float width, float height) {
  // The caller has already written the header and the resources; each object here closes before
  // the next one starts, as the writer demands.
  pdf.object({1}).name("Type", "Catalog").ref("Pages", {2});
  {
    udf_pdf::Dict pages = pdf.object({2});
    pages.name("Type", "Pages").integer("Count", 1);
    pages.array("Kids").ref({3});
  }
  {
    udf_pdf::Dict page = pdf.object({3});
    page.name("Type", "Page").ref("Parent", {2});
    page.array("MediaBox").integer(0).integer(0).number(width).number(height);
    page.ref("Contents", {4});
    udf_pdf::Dict resources = page.dict("Resources");
    {
      udf_pdf::Dict font = resources.dict("Font");
      for (const Resource& r : fonts) font.ref(r.name, r.ref);
    }
    if (!images.empty()) {
      udf_pdf::Dict xobjects = resources.dict("XObject");
      for (const Resource& r : images) xobjects.ref(r.name, r.ref);
    }
  }
  pdf.stream({4}, content.bytes());
  const auto size = pdf.finish({1});
  EXPECT_TRUE(size) << size.error();
  return sink.take();
}

}  // namespace pdftest
