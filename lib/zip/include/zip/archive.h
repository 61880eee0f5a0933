// ZIP archives in memory: a reader over a byte buffer and a writer that
// builds a new archive. The reader takes stored and deflated entries, with
// or without data descriptors, and ZIP64 directories; it checks every
// entry's CRC-32 and caps what hostile archives can make it allocate. The
// writer deflates every entry and writes no ZIP64 records, no extra fields
// and no encryption.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/panic.h"
#include "base/result.h"
#include "zip/deflate.h"

namespace zip {

// Bounds on the work one archive may cause. Sizes count inflated bytes
// actually produced, never sizes the archive declares.
struct Limits {
  std::uint64_t max_entry_size;  // of one entry
  std::uint64_t max_total_size;  // of all reads from one opened archive together
  std::uint32_t max_entries;
};

#ifdef __wasm__
inline constexpr Limits kDefaultLimits{64u << 20, 64u << 20, 10000};
#else
inline constexpr Limits kDefaultLimits{256u << 20, 256u << 20, 10000};
#endif

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;

// 1980-01-01 00:00:00, the earliest time a ZIP entry can carry.
inline constexpr std::uint16_t kDosDate1980 = 0x0021;
inline constexpr std::uint16_t kDosTimeMidnight = 0;

// An entry as the central directory describes it.
struct Entry {
  std::string name;  // bytes exactly as stored; compared case-sensitively
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;  // declared uncompressed size: a hint only
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint32_t external_attributes = 0;
  std::uint64_t local_header_offset = 0;

  bool encrypted() const { return (flags & 1) != 0; }
};

class Archive {
 public:
  // Reads the central directory. `bytes` must outlive the archive.
  static base::Result<Archive> open(std::span<const std::uint8_t> bytes, Limits limits = kDefaultLimits);

  std::size_t size() const { return entries_.size(); }
  const Entry& entry(std::size_t index) const {
    TAVRIN_ASSERT(index < entries_.size());
    return entries_[index];
  }
  std::span<const Entry> entries() const { return entries_; }

  // The first entry whose name is exactly `name`.
  std::optional<std::size_t> find(std::string_view name) const;

  // The uncompressed bytes of an entry, checked against its CRC-32, in a
  // buffer whose capacity is its size. Every read counts against the
  // archive's total limit. The declared size only sizes the first buffer,
  // and that never beyond the archive's own length nor `max_start`: memory
  // is taken as output comes.
  base::Result<std::vector<std::uint8_t>> read(std::size_t index, std::uint64_t max_start = UINT64_MAX);

 private:
  Archive(std::span<const std::uint8_t> bytes, Limits limits, std::vector<Entry> entries)
      : bytes_(bytes), limits_(limits), entries_(std::move(entries)) {}

  base::Result<std::span<const std::uint8_t>> stored_data(const Entry& entry) const;

  std::span<const std::uint8_t> bytes_;
  Limits limits_;
  std::vector<Entry> entries_;
  std::uint64_t total_read_ = 0;
};

struct EntryOptions {
  int level = kDefaultLevel;
  std::uint16_t dos_date = kDosDate1980;
  std::uint16_t dos_time = kDosTimeMidnight;
  // The Unix file mode recorded for the entry (a regular file, rw-r--r--
  // by default). Entries are marked as made on Unix, so that unzip takes
  // their names as the UTF-8 they are and extracts readable files.
  std::uint16_t unix_mode = 0100644;
};

// Builds an archive in memory, entries in the order they are added.
class ArchiveWriter {
 public:
  base::Status<> add(std::string_view name, std::span<const std::uint8_t> data, const EntryOptions& options = {});
  // The finished archive. The writer is left empty.
  base::Result<std::vector<std::uint8_t>> finish();

 private:
  struct Written {
    std::string name;
    std::uint16_t flags;
    std::uint16_t dos_time, dos_date;
    std::uint32_t crc32;
    std::uint32_t compressed_size, size;
    std::uint16_t version_made_by;
    std::uint32_t external_attributes;
    std::uint32_t local_header_offset;
  };
  std::vector<std::uint8_t> out_;
  std::vector<Written> written_;
};

}  // namespace zip
