// A face's names from its 'name' table and its style bits from 'head'.
#include <optional>
#include <string>

#include "base/utf8.h"
#include "face_location.h"
#include "font/collection.h"

namespace font {

namespace {

constexpr std::uint16_t kPlatformUnicode = 0;
constexpr std::uint16_t kPlatformMac = 1;
constexpr std::uint16_t kPlatformWindows = 3;
constexpr std::uint16_t kUsEnglish = 0x0409;

// UTF-16 big-endian text as UTF-8; none for an odd length or an unpaired
// surrogate.
std::optional<std::string> decode_utf16be(base::ByteView text) {
  // Units are two bytes, so an odd length means a cut string; the check also lets the loop read
  // the unit at `i` without testing it.
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (std::uint64_t i = 0; i < text.size(); i += 2) {
    const char32_t unit = *text.u16be(i);
    // A low surrogate here has no high one before it, since a valid pair is consumed whole below.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // At the end of the text this read yields nothing, so a trailing high surrogate is rejected
      // as unpaired too.
      const auto low = text.u16be(i + 2);
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      base::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (*low - 0xDC00u));
      i += 2;
      continue;
    }
    base::append_utf8(out, unit);
  }
  return out;
}

// Macintosh names are read byte by byte as Latin-1.
std::string decode_latin1(base::ByteView text) {
  std::string out;
  out.reserve(text.size());
  // A Latin-1 byte equals its code point, so this cannot fail: 0xE9 becomes the two bytes C3 A9.
  for (std::uint8_t byte : text.bytes()) base::append_utf8(out, byte);
  return out;
}

// Preference among records of one name id. The language counts for Windows records alone, and 0
// marks a platform that lookup() passes over, because its best rank starts at 0.
int rank(std::uint16_t platform, std::uint16_t language) {
  switch (platform) {
    case kPlatformWindows:
      return language == kUsEnglish ? 4 : 3;
    case kPlatformUnicode:
      return 2;
    case kPlatformMac:
      return 1;
    default:
      return 0;
  }
}

// The 'name' table at offset `table` of the file. Records and strings are
// bounded by the file; a record that cannot be read or decoded is passed
// over.
class NameTable {
 public:
  NameTable(FontFileReader& file, std::uint64_t table) : file_(file), table_(table) {
    // If either field is unreadable, count_ stays 0 and every lookup comes back empty. storage_ is
    // kept as a file offset: a table at 1000 with storage 90 gives 1090.
    const auto count = read16(file, table + 2);
    const auto storage = read16(file, table + 4);
    if (!count || !storage) return;
    count_ = *count;
    storage_ = table + *storage;
  }

  // The best-ranked record of `name_id`; the first of equal rank wins.
  std::optional<std::string> lookup(std::uint16_t name_id) const {
    std::optional<std::string> best;
    int best_rank = 0;
    for (std::uint32_t i = 0; i < count_; ++i) {
      // The record is read whole, so the field reads below cannot fail.
      const auto record = file_.read(table_ + 6 + 12 * std::uint64_t{i}, 12);
      if (!record) continue;
      const std::uint16_t platform = *record->u16be(0);
      const std::uint16_t language = *record->u16be(4);
      const std::uint16_t id = *record->u16be(6);
      const std::uint16_t length = *record->u16be(8);
      const std::uint16_t offset = *record->u16be(10);
      if (id != name_id) continue;
      const int record_rank = rank(platform, language);
      // Tested before the string is read, so a record that cannot win costs no further read.
      if (record_rank <= best_rank) continue;
      const auto text = file_.read(storage_ + offset, length);
      if (!text) continue;
      auto decoded = platform == kPlatformMac ? std::optional<std::string>(decode_latin1(*text)) : decode_utf16be(*text);
      // The best rank is raised only after a successful decode, so a broken Windows record does
      // not shut out a readable Macintosh one.
      if (!decoded) continue;
      best = std::move(decoded);
      best_rank = record_rank;
    }
    return best;
  }

  // The fallback is tried when no record of the preferred id could be decoded; an empty string
  // that was decoded still counts as found.
  std::optional<std::string> lookup_either(std::uint16_t preferred, std::uint16_t fallback) const {
    auto name = lookup(preferred);
    if (!name) name = lookup(fallback);
    return name;
  }

 private:
  FontFileReader& file_;
  std::uint64_t table_;
  std::uint32_t count_ = 0;
  std::uint64_t storage_ = 0;
};

}  // namespace

std::optional<FaceInfo> face_info(base::ByteView bytes, std::uint32_t index) {
  BufferReader file(bytes);
  return face_info(file, index);
}

std::optional<FaceInfo> face_info(FontFileReader& file, std::uint32_t index) {
  const auto start = locate_face(file, index);
  if (!start || !truetype_version_at(file, *start)) return std::nullopt;
  const auto num_tables = read16(file, *start + 4);
  if (!num_tables || *num_tables == 0) return std::nullopt;
  // One read covers the whole directory, which makes the unchecked field reads in the loop valid.
  const auto directory = file.read(*start + 12, 16 * std::uint64_t{*num_tables});
  if (!directory) return std::nullopt;

  bool has_glyf = false;
  std::optional<std::uint32_t> head;
  std::optional<std::uint32_t> name;
  for (std::uint32_t i = 0; i < *num_tables; ++i) {
    const Tag tag = *directory->u32be(16 * std::uint64_t{i});
    const std::uint32_t offset = *directory->u32be(16 * std::uint64_t{i} + 8);
    if (tag == make_tag("glyf")) has_glyf = true;
    if (tag == make_tag("head")) head = offset;  // a repeated tag: the last record counts
    if (tag == make_tag("name")) name = offset;
  }
  if (!has_glyf || !name) return std::nullopt;

  const NameTable names(file, *name);
  FaceInfo info;
  // In OpenType, ids 16 and 17 are the typographic family and subfamily, with 1 and 2 as the older
  // pair. A family is required; the other names fall back to empty strings.
  auto family = names.lookup_either(16, 1);
  if (!family) return std::nullopt;
  if (!head) return std::nullopt;
  info.family = std::move(*family);
  info.subfamily = names.lookup_either(17, 2).value_or(std::string());
  info.full_name = names.lookup(4).value_or(std::string());
  // macStyle is the big-endian 16-bit field at offset 44 of head, so byte 45 holds its low bits: a
  // value of 0x0003 sets both bold and italic. An unreadable byte counts as a regular style.
  const auto style = file.read(std::uint64_t{*head} + 45, 1);
  const std::uint8_t bits = style ? *style->u8(0) : 0;
  info.bold = (bits & 0x01) != 0;
  info.italic = (bits & 0x02) != 0;
  return info;
}

}  // namespace font
