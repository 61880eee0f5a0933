// Test support: files in a scratch folder, the command-line readers the
// tests check with, and a one-page file around the objects under test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "udf_pdf/writer.h"

namespace pdftest {

// The scratch folder of this test program (CTest runs programs side by side).
std::filesystem::path output_dir();

std::filesystem::path save(const std::string& name, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

struct Run {
  int status = -1;
  std::string out;  // standard output; standard error goes with it when asked
};
// Runs `command` through the shell.
Run run(const std::string& command, bool with_stderr = false);

// `qpdf --check` passes without a warning.
::testing::AssertionResult qpdf_checks(const std::filesystem::path& pdf);
// The file as qpdf's JSON (version 2); the objects are under
// ["qpdf"][1]["obj:N 0 R"]["value"] (or ["stream"]["dict"]).
nlohmann::json qpdf_json(const std::filesystem::path& pdf);
const nlohmann::json& object_value(const nlohmann::json& doc, int number);
// The bytes qpdf wrote for a JSON string of qpdf_json.
std::string raw_bytes(const std::string& text);

// 8-bit samples read from a PNG file: 3 channels, or 1 for a grey file.
struct Samples {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;
  std::vector<std::uint8_t> bytes;
};
std::optional<Samples> read_png(const std::filesystem::path& path);
bool write_png(const std::filesystem::path& path, const Samples& samples);

// Peak signal-to-noise ratio of two equal-sized sample sets, in dB.
double psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// A named resource of the page.
struct Resource {
  std::string name;
  udf_pdf::Ref ref;
};

// Finishes a one-page file whose resources the caller has written from
// object 5 on: catalog 1, page tree 2, page 3 (A4 unless told otherwise),
// content stream 4. Answers the file's bytes.
std::vector<std::uint8_t> finish_one_page(udf_pdf::VectorSink& sink, udf_pdf::Writer& pdf,
                                          const std::vector<Resource>& fonts,
                                          const std::vector<Resource>& images, const udf_pdf::Content& content,
                                          float width = 595.0f, float height = 842.0f);

inline constexpr std::int32_t kFirstResource = 5;

}  // namespace pdftest
