// Any bytes as a UDF file and as content.xml: reading ends in a document or
// an error, never in a fault; and whatever reads, once saved, reads again to
// a document that saves to the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "udf_io/read.h"
#include "udf_io/write.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void save_and_reopen(const udf_model::Document& doc) {
  const auto saved = udf_io::write::write_udf_level(doc, 1);
  require(saved.ok());
  const auto reopened = udf_io::parse_udf(*saved);
  require(reopened.ok());
  require(reopened->text.size() >= doc.text.size());
  const auto again = udf_io::write::write_udf_level(*reopened, 1);
  require(again.ok() && *again == *saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto doc = udf_io::parse_udf(bytes); doc.ok()) save_and_reopen(*doc);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto doc = udf_io::parse_content_xml(text); doc.ok()) save_and_reopen(*doc);
  return 0;
}
