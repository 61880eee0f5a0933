// Collections: counting faces, coverage tests and cutting a face out.
#include "font/collection.h"

#include "big_endian_out.h"
#include "face_location.h"
#include "font/cmap.h"

namespace font {

using detail::set16;
using detail::set32;

std::uint32_t face_count(base::ByteView bytes) {
  BufferReader file(bytes);
  return face_count(file);
}

std::uint32_t face_count(FontFileReader& file) {
  if (!is_collection(file)) return 1;
  return read32(file, 8).value_or(1);
}

bool covers_all(base::ByteView bytes, std::uint32_t index, std::span<const char32_t> chars) {
  BufferReader file(bytes);
  const auto start = locate_face(file, index);
  if (!start || !bytes.contains(*start, 6)) return false;
  const std::uint32_t num_tables = *bytes.u16be(*start + 4);
  std::optional<std::uint32_t> cmap;
  for (std::uint32_t i = 0; i < num_tables && !cmap; ++i) {
    const std::uint64_t record = *start + 12 + 16 * std::uint64_t{i};
    const auto tag = bytes.u32be(record);
    if (!tag) break;  // every later record lies further out
    if (*tag == make_tag("cmap")) cmap = bytes.u32be(record + 8);
  }
  if (!cmap) return false;
  const auto subtable = select_best_cmap(bytes, *cmap);
  if (!subtable) return false;
  for (char32_t ch : chars) {
    if (cmap_glyph(bytes, subtable->offset, subtable->format, ch).value_or(0) == 0) return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> extract_face(base::ByteView bytes, std::uint32_t index) {
  BufferReader file(bytes);
  if (!is_collection(file)) {
    if (index != 0) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.bytes().begin(), bytes.bytes().end());
  }
  const auto start = locate_face(file, index);
  if (!start || !truetype_version_at(file, *start)) return std::nullopt;
  const auto num_tables = bytes.u16be(*start + 4);
  if (!num_tables) return std::nullopt;
  const std::uint64_t directory = *start + 12;
  if (!bytes.contains(directory, 16 * std::uint64_t{*num_tables})) return std::nullopt;

  // Size the output first, so that it is allocated once and nothing is
  // written for a face whose tables do not all lie inside the collection.
  // The tables of one face never overlap, so together they are no longer
  // than the file; a directory that names one table many times would
  // otherwise make a small file expand without bound.
  const std::size_t header = 12 + 16 * std::size_t{*num_tables};
  std::uint64_t table_bytes = 0;
  std::uint64_t total = header;
  for (std::uint32_t i = 0; i < *num_tables; ++i) {
    const std::uint64_t record = directory + 16 * std::uint64_t{i};
    const std::uint32_t offset = *bytes.u32be(record + 8);
    const std::uint32_t length = *bytes.u32be(record + 12);
    if (!bytes.contains(offset, length)) return std::nullopt;
    table_bytes += length;
    total += (std::uint64_t{length} + 3) & ~std::uint64_t{3};
  }
  if (table_bytes > bytes.size()) return std::nullopt;

  std::vector<std::uint8_t> out(header, 0);
  out.reserve(static_cast<std::size_t>(total));
  set32(out, 0, *bytes.u32be(*start));
  set16(out, 4, *num_tables);
  for (std::uint32_t i = 0; i < *num_tables; ++i) {
    const std::uint64_t record = directory + 16 * std::uint64_t{i};
    const std::uint32_t offset = *bytes.u32be(record + 8);
    const std::uint32_t length = *bytes.u32be(record + 12);
    const std::size_t at = 12 + 16 * std::size_t{i};
    set32(out, at, *bytes.u32be(record));
    set32(out, at + 8, static_cast<std::uint32_t>(out.size()));
    set32(out, at + 12, length);
    const auto table = bytes.sub(offset, length)->bytes();
    out.insert(out.end(), table.begin(), table.end());
    out.resize((out.size() + 3) & ~std::size_t{3}, 0);
  }
  return out;
}

}  // namespace font
