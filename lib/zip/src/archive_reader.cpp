/*
 * Opens a ZIP archive held in memory and unpacks its entries on request. Archive::open finds the
 * end record, or the ZIP64 one it leads to, then parses the whole central directory into a list of
 * entries. Archive::find turns a name into an index for Archive::read, which locates the data
 * through the entry's local header, unpacks it and checks its CRC. Sizes and checksums are taken
 * from the central directory; the local header supplies just its signature and the lengths needed
 * to step over it. Successful reads add to total_read_, so the limits on one read depend on those
 * before it.
 */
#include <algorithm>
#include <string>

#include "base/bytes.h"
#include "base/number_text.h"
#include "inflate_growing.h"
#include "zip/archive.h"
#include "zip/crc32.h"
#include "zip_records.h"

namespace zip {
namespace {

using namespace records;

// A count, size or offset with all bits set may mean that the real value sits in a ZIP64 record.
constexpr std::uint16_t kSaturated16 = 0xFFFF;
constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;

// Location of the central directory, with its offset counted from the start of the archive. The
// fields are 64 bits wide so that the classic and the ZIP64 record both fit.
struct Directory {
  std::uint64_t entries;
  std::uint64_t size;
  std::uint64_t offset;
};

// The end-of-directory record nearest the end whose comment fits in the
// bytes after it. A comment is at most 65535 bytes, which bounds the search.
std::optional<std::uint64_t> find_end_record(base::ByteView view) {
  // Also keeps the subtraction below from wrapping around on a short input.
  if (view.size() < kEndOfDirectorySize) return std::nullopt;
  const std::uint64_t last = view.size() - kEndOfDirectorySize;
  const std::uint64_t first = last > kMaxComment ? last - kMaxComment : 0;
  // The test runs before the decrement, so the body sees last down to first inclusive and stops
  // cleanly even when first is 0. With a 22-byte record in 122 bytes, pos goes from 100 to 0.
  for (std::uint64_t pos = last + 1; pos-- > first;) {
    if (view.u32le(pos) != kEndOfDirectory) continue;
    const std::uint64_t comment = *view.u16le(pos + 20);
    // The signature can also occur by chance inside a comment, so a candidate counts only if its
    // declared comment fits. Bytes left over after the comment are tolerated.
    if (kEndOfDirectorySize + comment <= view.size() - pos) return pos;
  }
  return std::nullopt;
}

base::Result<Directory> read_directory_location(base::ByteView view) {
  const auto end = find_end_record(view);
  if (!end) return base::Err{std::string("ZIP dizin sonu kaydı bulunamadı")};
  base::ByteCursor c(view, *end + 4);
  const std::uint16_t disk = c.u16le();
  const std::uint16_t directory_disk = c.u16le();
  const std::uint16_t entries_here = c.u16le();
  const std::uint16_t entries = c.u16le();
  const std::uint32_t size = c.u32le();
  const std::uint32_t offset = c.u32le();
  Directory dir{entries, size, offset};
  if (disk != 0 || directory_disk != 0 || entries_here != entries) {
    return base::Err{std::string("çok parçalı ZIP arşivi desteklenmiyor")};
  }
  const bool saturated = entries == kSaturated16 || size == kSaturated32 || offset == kSaturated32;
  // Saturated values with no locator in front are taken literally: an archive of exactly 65535
  // entries, which ArchiveWriter can produce, needs no ZIP64 record. The size test keeps the
  // subtraction from wrapping.
  if (!saturated || *end < kZip64LocatorSize || view.u32le(*end - kZip64LocatorSize) != kZip64Locator) {
    return dir;
  }
  // ZIP64: the locator just before the end record points at the larger record.
  base::ByteCursor locator(view, *end - kZip64LocatorSize + 8);
  // The 8 bytes skipped are the locator's signature and a disk number.
  const std::uint64_t record = locator.u64le();
  base::ByteCursor r(view, record);
  if (r.u32le() != kZip64EndOfDirectory) return base::Err{std::string("ZIP64 dizin sonu kaydı bozuk")};
  // Record size, version made by and version needed.
  r.skip(8 + 2 + 2);
  const std::uint32_t disk64 = r.u32le();
  const std::uint32_t directory_disk64 = r.u32le();
  const std::uint64_t entries_here64 = r.u64le();
  dir.entries = r.u64le();
  dir.size = r.u64le();
  dir.offset = r.u64le();
  // One test covers all the reads above, so it must come before any of the values is used.
  if (!r.ok()) return base::Err{std::string("ZIP64 dizin sonu kaydı bozuk")};
  if (disk64 != 0 || directory_disk64 != 0 || entries_here64 != dir.entries) {
    return base::Err{std::string("çok parçalı ZIP arşivi desteklenmiyor")};
  }
  return dir;
}

// Replaces the saturated 32-bit fields of an entry with the values of its
// ZIP64 extra field, which holds exactly those, in this order.
bool apply_zip64_extra(base::ByteView extra, Entry& e, bool size_saturated, bool compressed_saturated,
                       bool offset_saturated) {
  base::ByteCursor c(extra);
  while (c.ok() && c.remaining() >= 4) {
    const std::uint16_t id = c.u16le();
    const std::uint16_t length = c.u16le();
    // A cursor over this block alone, so a block that is too short fails instead of reading into
    // the next one.
    base::ByteCursor field(c.bytes(length));
    if (id != kZip64ExtraId) continue;
    // Only saturated fields are present, so positions shift: if the offset alone is saturated, it
    // is the first eight bytes.
    if (size_saturated) e.size = field.u64le();
    if (compressed_saturated) e.compressed_size = field.u64le();
    if (offset_saturated) e.local_header_offset = field.u64le();
    return c.ok() && field.ok();
  }
  // Without a ZIP64 block the entry is valid only if no field needed one.
  return !size_saturated && !compressed_saturated && !offset_saturated;
}

// Consumes one variable-length record and leaves the cursor at the next, so Archive::open can call
// it repeatedly.
base::Result<Entry> read_central_header(base::ByteCursor& c) {
  const auto broken = [] { return base::Err{std::string("ZIP merkez dizini bozuk")}; };
  if (c.u32le() != kCentralHeader) return broken();
  Entry e;
  c.skip(4);  // version made by, version needed
  e.flags = c.u16le();
  e.method = c.u16le();
  e.dos_time = c.u16le();
  e.dos_date = c.u16le();
  e.crc32 = c.u32le();
  const std::uint32_t compressed = c.u32le();
  const std::uint32_t size = c.u32le();
  const std::uint16_t name_length = c.u16le();
  const std::uint16_t extra_length = c.u16le();
  const std::uint16_t comment_length = c.u16le();
  c.skip(2 + 2);  // disk number, internal attributes
  e.external_attributes = c.u32le();
  const std::uint32_t offset = c.u32le();
  const base::ByteView name = c.bytes(name_length);
  const base::ByteView extra = c.bytes(extra_length);
  c.skip(comment_length);
  if (!c.ok()) return broken();
  e.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
  // Provisional values: apply_zip64_extra overwrites those that are saturated.
  e.compressed_size = compressed;
  e.size = size;
  e.local_header_offset = offset;
  if (!apply_zip64_extra(extra, e, size == kSaturated32, compressed == kSaturated32, offset == kSaturated32)) {
    return broken();
  }
  return e;
}

}  // namespace

base::Result<Archive> Archive::open(std::span<const std::uint8_t> bytes, Limits limits) {
  const base::ByteView view(bytes);
  const Directory dir = TRY(read_directory_location(view));
  // Checked before anything is allocated for the entries.
  if (dir.entries > limits.max_entries) {
    return base::Err{"ZIP arşivinde çok fazla girdi var (" + base::decimal(dir.entries) + ", sınır " +
                     base::decimal(limits.max_entries) + ")"};
  }
  const auto directory = view.sub(dir.offset, dir.size);
  if (!directory) return base::Err{std::string("ZIP merkez dizini arşivin dışında")};
  // Each entry takes at least a fixed header, which bounds the reserve below by the real directory
  // size: 460 bytes with 46-byte headers hold at most 10 entries.
  if (dir.entries > dir.size / kCentralHeaderSize) return base::Err{std::string("ZIP merkez dizini bozuk")};

  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(dir.entries));
  base::ByteCursor c(*directory);
  for (std::uint64_t i = 0; i < dir.entries; ++i) entries.push_back(TRY(read_central_header(c)));
  return Archive(bytes, limits, std::move(entries));
}

// Linear scan; with duplicate names the first in directory order wins.
std::optional<std::size_t> Archive::find(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return i;
  return std::nullopt;
}

base::Result<std::span<const std::uint8_t>> Archive::stored_data(const Entry& e) const {
  const base::ByteView view(bytes_);
  base::ByteCursor c(view, e.local_header_offset);
  if (c.u32le() != kLocalHeader) return base::Err{std::string("yerel girdi başlığı bulunamadı")};
  c.skip(22);  // versions, flags, method, time, date, CRC and sizes (the directory's count)
  const std::uint16_t name_length = c.u16le();
  const std::uint16_t extra_length = c.u16le();
  if (!c.ok()) return base::Err{std::string("yerel girdi başlığı bozuk")};
  // The local name and extra lengths may differ from the directory's, so they have to be read
  // here. For a header at 1000 with a 5-byte name and 28 extra bytes, the data starts at 1000 + 30
  // + 5 + 28 = 1063.
  const auto data = view.sub(c.position() + name_length + extra_length, e.compressed_size);
  if (!data) return base::Err{std::string("girdi verisi arşivin dışında")};
  return data->bytes();
}

base::Result<std::vector<std::uint8_t>> Archive::read(std::size_t index, std::uint64_t max_start) {
  const Entry& e = entry(index);
  if (e.encrypted()) return base::Err{std::string("şifreli girdi desteklenmiyor")};
  if (e.method != kMethodStored && e.method != kMethodDeflated) {
    return base::Err{"desteklenmeyen sıkıştırma yöntemi " + base::decimal(e.method)};
  }
  const std::span<const std::uint8_t> data = TRY(stored_data(e));

  // The min keeps the difference from going below zero: with a total limit of 100 and 70 already
  // read, 30 remain.
  const std::uint64_t budget = limits_.max_total_size - std::min(total_read_, limits_.max_total_size);
  const std::uint64_t cap = std::min(limits_.max_entry_size, budget);
  // Names the limit that was hit: cap is below the entry limit only when the remaining total is
  // the tighter one.
  const auto over_limit = [&] {
    if (cap < limits_.max_entry_size) {
      return base::Err{"arşivden açılan verinin toplamı " + base::decimal(limits_.max_total_size) +
                       " bayt sınırını aşıyor"};
    }
    return base::Err{"girdi açıldığında " + base::decimal(limits_.max_entry_size) + " bayt sınırını aşıyor"};
  };

  std::vector<std::uint8_t> out;
  if (e.method == kMethodStored) {
    if (data.size() > cap) return over_limit();
    out.assign(data.begin(), data.end());
  } else {
    GrownOutput grown = inflate_growing(data, e.size, cap, std::min<std::uint64_t>(max_start, bytes_.size()));
    if (grown.status == InflateStatus::no_space) return over_limit();
    if (grown.status != InflateStatus::ok) return base::Err{std::string("bozuk deflate verisi")};
    out = std::move(grown.out);
  }
  // The checksum is over the unpacked bytes, so it covers both methods.
  if (crc32(out) != e.crc32) return base::Err{std::string("CRC-32 sağlaması tutmuyor")};
  // Reading the same entry twice counts twice.
  total_read_ += out.size();
  return out;
}

}  // namespace zip
