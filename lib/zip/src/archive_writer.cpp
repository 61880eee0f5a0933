/*
 * Builds a ZIP archive in memory, with every entry deflated. ArchiveWriter::add appends a local
 * header and the compressed data to out_ and records the same facts in written_.
 * ArchiveWriter::finish replays written_ as the central directory, adds the end record and hands
 * the buffer over, leaving the writer empty. The checks in add come before the first byte is
 * appended, so an entry they reject leaves the archive as it was.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "zip/archive.h"
#include "zip/crc32.h"
#include "zip_records.h"

namespace zip {
namespace {

using namespace records;

// The largest size or offset a 32-bit field can carry: 0xFFFFFFFF itself
// means "see the ZIP64 record", which this writer does not write.
constexpr std::uint64_t kMax32 = 0xFFFFFFFE;

// Low byte first whatever the host's byte order; bits above 16 are dropped. 0x1234 becomes 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The low half goes first, so 0x12345678 becomes 78 56 34 12.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put_bytes(std::vector<std::uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// General-purpose flags: bit 11 marks a UTF-8 name (only needed when it is
// not plain ASCII); bits 1-2 tell how hard deflate tried, which listings
// show (normal, maximum, fast, super fast).
std::uint16_t entry_flags(std::string_view name, int level) {
  std::uint16_t flags = 0;
  if (std::any_of(name.begin(), name.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; }))
    flags |= kFlagUtf8Name;
  // Levels other than 1, 2 and 8 upwards leave both bits clear. A non-ASCII name at level 9 gives
  // 0x0802.
  if (level >= 8) flags |= 1 << 1;
  else if (level == 2) flags |= 2 << 1;
  else if (level == 1) flags |= 3 << 1;
  return flags;
}

}  // namespace

base::Status<> ArchiveWriter::add(std::string_view name, std::span<const std::uint8_t> data,
                                  const EntryOptions& options) {
  if (name.empty()) return base::Err{std::string("girdi adı boş")};
  if (name.size() > 0xFFFF) return base::Err{std::string("girdi adı 65535 bayttan uzun")};
  // The end record counts entries in 16 bits, and finish relies on this bound.
  if (written_.size() >= 0xFFFF) return base::Err{std::string("ZIP arşivi en çok 65535 girdi alır")};
  if (data.size() > kMax32) return base::Err{std::string("girdi 4 GiB sınırını aşıyor")};

  const std::vector<std::uint8_t> compressed = deflate(data, options.level);
  const std::uint64_t offset = out_.size();
  // Must precede the narrowing casts below. Only the start of this entry is tested; if its data
  // ends past the limit, the next add or finish reports it.
  if (compressed.size() > kMax32 || offset > kMax32) {
    return base::Err{std::string("ZIP arşivi 4 GiB sınırını aşıyor")};
  }
  Written w;
  w.name.assign(name);
  w.flags = entry_flags(name, options.level);
  w.dos_time = options.dos_time;
  w.dos_date = options.dos_date;
  w.crc32 = crc32(data);
  w.compressed_size = static_cast<std::uint32_t>(compressed.size());
  w.size = static_cast<std::uint32_t>(data.size());
  w.version_made_by = kHostUnix << 8 | kVersion20;
  // The Unix mode goes in the upper half, and the host byte in version_made_by tells readers to
  // look there. Mode 0100644 (0x81A4) becomes 0x81A40000.
  w.external_attributes = std::uint32_t{options.unix_mode} << 16;
  w.local_header_offset = static_cast<std::uint32_t>(offset);

  // CRC and sizes are already known, so they go straight into the header and no data descriptor
  // has to follow.
  put32(out_, kLocalHeader);
  put16(out_, kVersion20);
  put16(out_, w.flags);
  put16(out_, kMethodDeflated);
  put16(out_, w.dos_time);
  put16(out_, w.dos_date);
  put32(out_, w.crc32);
  put32(out_, w.compressed_size);
  put32(out_, w.size);
  put16(out_, static_cast<std::uint32_t>(name.size()));
  put16(out_, 0);  // no extra field
  put_bytes(out_, name);
  out_.insert(out_.end(), compressed.begin(), compressed.end());
  written_.push_back(std::move(w));
  return base::ok_status;
}

base::Result<std::vector<std::uint8_t>> ArchiveWriter::finish() {
  const std::uint64_t directory_offset = out_.size();
  // The directory starts where the last entry's data ends. Flags, CRC and sizes repeat those of
  // the local headers.
  for (const Written& w : written_) {
    put32(out_, kCentralHeader);
    put16(out_, w.version_made_by);
    put16(out_, kVersion20);
    put16(out_, w.flags);
    put16(out_, kMethodDeflated);
    put16(out_, w.dos_time);
    put16(out_, w.dos_date);
    put32(out_, w.crc32);
    put32(out_, w.compressed_size);
    put32(out_, w.size);
    put16(out_, static_cast<std::uint32_t>(w.name.size()));
    put16(out_, 0);  // extra field
    put16(out_, 0);  // comment
    put16(out_, 0);  // disk number
    put16(out_, 0);  // internal attributes
    put32(out_, w.external_attributes);
    put32(out_, w.local_header_offset);
    put_bytes(out_, w.name);
  }
  const std::uint64_t directory_size = out_.size() - directory_offset;
  // Tested after writing, since the directory's size is known only then. Failure discards all
  // entries as well.
  if (directory_offset > kMax32 || directory_size > kMax32) {
    out_.clear();
    written_.clear();
    return base::Err{std::string("ZIP arşivi 4 GiB sınırını aşıyor")};
  }
  const auto count = static_cast<std::uint32_t>(written_.size());
  put32(out_, kEndOfDirectory);
  put16(out_, 0);  // this disk
  put16(out_, 0);  // disk of the directory
  put16(out_, count);
  put16(out_, count);
  put32(out_, static_cast<std::uint32_t>(directory_size));
  put32(out_, static_cast<std::uint32_t>(directory_offset));
  put16(out_, 0);  // comment
  written_.clear();
  // The exchange moves the buffer out and leaves out_ empty, so offsets start from 0 again in a
  // new archive.
  return std::exchange(out_, {});
}

}  // namespace zip
