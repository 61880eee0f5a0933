#include <charconv>

#include "read_udf.h"

#include "content_parser.h"
#include "udf_io/read.h"
#include "utf8_text.h"

namespace udf_io {
namespace {

constexpr std::string_view kContentEntry = "content.xml";
constexpr std::string_view kSignatureEntry = "sign.sgn";
// The most the first buffer of an entry other than content.xml takes before
// its output shows that it needs more.
constexpr std::uint64_t kExtraEntryStart = 1u << 20;

base::Err<UdfError> container_error(std::string message) {
  return base::Err{UdfError::container(std::move(message))};
}

std::string decimal(std::size_t value) {
  char digits[24];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

base::Result<zip::Archive, UdfError> open_archive(std::span<const std::uint8_t> bytes, const zip::Limits& limits) {
  auto archive = zip::Archive::open(bytes, limits);
  if (!archive.ok()) return container_error("ZIP açılamadı: " + std::move(archive).error());
  return std::move(archive).value();
}

// The bytes of content.xml, checked to be UTF-8 as a whole.
base::Result<std::vector<std::uint8_t>, UdfError> content_bytes(zip::Archive& archive) {
  const std::string name(kContentEntry);
  const auto index = archive.find(kContentEntry);
  if (!index) return container_error(name + " bulunamadı: arşivde böyle bir girdi yok");
  auto bytes = archive.read(*index);
  if (!bytes.ok()) return container_error(name + " okunamadı: " + std::move(bytes).error());
  if (const std::size_t bad = detail::find_invalid_utf8(as_text(*bytes)); bad != std::string_view::npos) {
    return container_error(name + " UTF-8 değil: geçersiz bayt dizisi (bayt " + decimal(bad) + ")");
  }
  return std::move(bytes).value();
}

}  // namespace

base::Result<std::string, UdfError> read_content_xml(std::span<const std::uint8_t> bytes) {
  zip::Archive archive = TRY(open_archive(bytes, kZipLimits));
  const std::vector<std::uint8_t> content = TRY(content_bytes(archive));
  return std::string(as_text(content));
}

base::Result<udf_model::Document, UdfError> parse_content_xml(std::string_view text) {
  return detail::parse_content(text, false);
}

base::Result<udf_model::Document, UdfError> parse_udf(std::span<const std::uint8_t> bytes) {
  return detail::parse_udf_within(bytes, kZipLimits);
}

base::Result<udf_model::Document, UdfError> detail::parse_udf_within(std::span<const std::uint8_t> bytes,
                                                                     const zip::Limits& limits) {
  zip::Archive archive = TRY(open_archive(bytes, limits));
  udf_model::Document doc;
  {
    const std::vector<std::uint8_t> content = TRY(content_bytes(archive));
    doc = TRY(detail::parse_content(as_text(content), true));
  }
  // Every other entry is kept as it is, in archive order; the signature is
  // dropped, since it no longer matches once the document is saved again.
  // So is an entry without a name: nothing can refer to it, and an archive
  // cannot be written with one, so keeping it would make the document
  // impossible to save.
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const std::string& name = archive.entry(i).name;
    if (name == kContentEntry || name == kSignatureEntry || name.empty()) continue;
    auto entry = archive.read(i, kExtraEntryStart);
    if (!entry.ok()) return container_error(name + " okunamadı: " + std::move(entry).error());
    doc.extra_entries.push_back({name, std::move(entry).value()});
  }
  return doc;
}

}  // namespace udf_io
