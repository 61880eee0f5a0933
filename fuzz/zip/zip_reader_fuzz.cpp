// Any bytes as a ZIP archive: opening and reading every entry gives values
// or errors within the limits; what reads can be written and read back.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "zip/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zip::Limits limits{1 << 20, 4 << 20, 512};
  auto archive = zip::Archive::open(std::span<const std::uint8_t>(data, size), limits);
  if (!archive.ok()) return 0;
  zip::ArchiveWriter writer;
  std::vector<std::vector<std::uint8_t>> contents;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < archive->size(); ++i) {
    const auto found = archive->find(archive->entry(i).name);
    if (!found || *found > i) std::abort();
    auto bytes = archive->read(i);
    if (!bytes.ok()) continue;
    total += bytes->size();
    if (bytes->size() > limits.max_entry_size || total > limits.max_total_size) std::abort();
    if (writer.add(archive->entry(i).name, *bytes, {.level = 1}).ok()) contents.push_back(std::move(bytes).value());
  }
  auto written = writer.finish();
  if (!written.ok()) std::abort();
  auto again = zip::Archive::open(*written, zip::Limits{1 << 30, 1 << 30, 1 << 16});
  if (!again.ok() || again->size() != contents.size()) std::abort();
  for (std::size_t i = 0; i < contents.size(); ++i) {
    auto bytes = again->read(i);
    if (!bytes.ok() || *bytes != contents[i]) std::abort();
  }
  return 0;
}
