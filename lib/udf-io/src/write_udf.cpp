/*
 * Packs a document into an in-memory ZIP archive: the serialised XML goes in first as content.xml,
 * the extra entries follow in their stored order, and finish yields the bytes. The other entry
 * points only choose the compression level for write_udf_level. The first step that fails ends the
 * write with a container error. A fixed date and time on each entry keeps the output independent
 * of the clock.
 */
#include <span>

#include "udf_io/write.h"
#include "zip/archive.h"

namespace udf_io::write {
namespace {

base::Err<UdfError> container_error(std::string message) {
  return base::Err{UdfError::container(std::move(message))};
}

// Whether the ZIP layer can start an entry of this name as entry number
// `index`; when it cannot, the failure is the entry's start, not its data.
bool can_start(std::string_view name, std::size_t index) {
  return !name.empty() && name.size() <= 0xFFFF && index < 0xFFFF;
}

}  // namespace

base::Result<std::vector<std::uint8_t>, UdfError> write_udf(const udf_model::Document& doc) {
  return write_udf_level(doc, std::nullopt);
}

base::Result<std::vector<std::uint8_t>, UdfError> write_udf_fast(const udf_model::Document& doc) {
  return write_udf_level(doc, zip::kFastestLevel);
}

base::Result<std::vector<std::uint8_t>, UdfError> write_udf_level(const udf_model::Document& doc,
                                                                  std::optional<int> level) {
  zip::EntryOptions options;
  options.level = level.value_or(zip::kDefaultLevel);
  options.dos_date = zip::kDosDate1980;
  options.dos_time = zip::kDosTimeMidnight;

  zip::ArchiveWriter archive;
  {
    // bytes only views content, so the string must live until add returns; the block then frees it
    // before the extra entries are handled.
    const std::string content = write_content_xml(doc);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    if (auto added = archive.add("content.xml", bytes, options); !added.ok()) {
      return container_error("content.xml yazılamadı: " + std::move(added).error());
    }
  }
  for (std::size_t i = 0; i < doc.extra_entries.size(); ++i) {
    const udf_model::ArchiveEntry& entry = doc.extra_entries[i];
    if (auto added = archive.add(entry.name, entry.bytes, options); !added.ok()) {
      // content.xml took index 0, so extra entry i is entry i + 1 of the archive.
      const char* step = can_start(entry.name, i + 1) ? " yazılamadı: " : " entry açılamadı: ";
      return container_error(entry.name + step + std::move(added).error());
    }
  }
  auto finished = archive.finish();
  if (!finished.ok()) return container_error("ZIP kapatılamadı: " + std::move(finished).error());
  return std::move(finished).value();
}

}  // namespace udf_io::write
