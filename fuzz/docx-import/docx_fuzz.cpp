// Any bytes as a Word package, and the same bytes cut into the parts of a
// package (packed into a stored ZIP, so that the converters see them as
// they are): a conversion ends in a document or an error, never a fault,
// and every document keeps the model's text invariants (tables and the
// footer included) and saves as UDF.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "docx_import/convert.h"
#include "docx_import/page.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "zip/archive.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Caps far above what a fuzzed input reaches in its size, but low enough
// that a bomb costs milliseconds, not seconds.
docx_import::Limits fuzz_limits() {
  docx_import::Limits limits;
  limits.zip = {4u << 20, 16u << 20, 1000};
  limits.max_document_xml = 4u << 20;
  limits.max_media_part = 1u << 20;
  limits.max_blocks = 20000;
  limits.max_inlines = 50000;
  limits.max_table_rows = 20000;
  limits.max_text = 1u << 20;
  limits.max_picture_base64 = 4u << 20;
  limits.max_link_text = 1u << 20;
  return limits;
}

// `document_xml`, when given, is the package's word/document.xml: the
// quick second pass that finds the page settings of a well-formed part
// must read it as the full one does.
void check(std::span<const std::uint8_t> docx, std::optional<std::string_view> document_xml = std::nullopt) {
  static const docx_import::Limits limits = fuzz_limits();
  // A metafile rasteriser that refuses every other picture, so both paths run.
  const docx_import::MetafileRasterizer rasterizer =
      [](std::span<const std::uint8_t> bytes) -> std::optional<std::vector<std::uint8_t>> {
    if (bytes.empty() || bytes[0] % 2 == 0) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 16));
  };
  const auto converted = docx_import::convert(docx, &rasterizer, limits);
  if (!converted) {
    require(!converted.error().message.empty());
    return;
  }
  const udf_model::Document& doc = converted->document;
  require(udf_model::testing::check_text_invariants(doc).empty());
  if (document_xml) require(doc.page == docx_import::read_section_page(*document_xml));
  const auto saved = udf_io::write::write_udf_level(doc, 1);
  require(saved.ok());
  require(udf_io::parse_udf(*saved).ok());
}

// The input cut at each "\x01|" into word/document.xml, its relationships,
// two parts the relationships may name, the styles, the list definitions
// and the footer.
std::vector<std::uint8_t> as_parts(std::string_view input) {
  const char* const names[] = {"word/document.xml", "word/_rels/document.xml.rels", "word/media/a.png",
                               "word/media/b.emf",  "word/styles.xml",              "word/numbering.xml",
                               "word/footer1.xml"};
  zip::ArchiveWriter writer;
  for (const char* name : names) {
    const std::size_t cut = input.find("\x01|");
    const std::string_view part = input.substr(0, cut);
    const auto* data = reinterpret_cast<const std::uint8_t*>(part.data());
    require(writer.add(name, std::span(data, part.size()), {.level = 0}).ok());
    if (cut == std::string_view::npos) break;
    input.remove_prefix(cut + 2);
  }
  auto bytes = writer.finish();
  require(bytes.ok());
  return std::move(bytes).value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(std::span(data, size));
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check(as_parts(input), input.substr(0, input.find("\x01|")));
  return 0;
}
