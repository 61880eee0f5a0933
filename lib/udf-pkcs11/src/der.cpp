/*
 * Reads and writes DER, the strict tag-length-value encoding of ASN.1. On the way in, a Reader
 * advances a position over bytes it does not own, and enter opens an element's content as a new
 * Reader one level deeper; the value parsers then turn content into integers, OID text or times.
 * On the way out, a header is written from a content length already known, so nested structures
 * are built from the inside out. Malformed input comes back as an error or an empty optional. A
 * Tlv holds views into the input, which must outlive it.
 */
#include "udf_pkcs11/der.h"

#include <algorithm>

#include "base/number_text.h"

namespace udf_pkcs11::der {

namespace {

std::string hex_byte(std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {'0', 'x', kDigits[b >> 4], kDigits[b & 15]};
}

struct Header {
  std::uint8_t tag;
  std::size_t header_size;
  std::size_t length;
};

// The header at the start of `bytes`; its content must lie inside `bytes`.
base::Result<Header> read_header(Bytes bytes) {
  if (bytes.size() < 2) return base::Err{std::string("veri erken bitti")};
  const std::uint8_t tag = bytes[0];
  // Five low bits all set mean that the tag number continues in further octets, which the single
  // tag octet of Header cannot hold.
  if ((tag & 0x1F) == 0x1F) return base::Err{std::string("çok baytlı etiket desteklenmiyor")};
  const std::uint8_t first = bytes[1];
  std::size_t length = 0;
  std::size_t header = 2;
  if (first < 0x80) {
    length = first;
  } else if (first == 0x80) {
    return base::Err{std::string("belirsiz uzunluk kabul edilmiyor")};
  } else {
    const std::size_t count = first & 0x7F;
    // Four length octets reach 4 GiB, far beyond any signature file.
    if (count > 4) return base::Err{std::string("uzunluk çok büyük")};
    if (bytes.size() < 2 + count) return base::Err{std::string("veri erken bitti")};
    // DER allows one spelling per length, so a leading zero octet is refused here, and below the
    // long form of a length that fits the short one.
    if (bytes[2] == 0) return base::Err{std::string("uzunluk en kısa biçimde yazılmamış")};
    // For 82 01 00 the count is 2 and the length becomes 0x01 << 8 | 0x00 = 256, behind a header
    // of 4 octets.
    for (std::size_t i = 0; i < count; ++i) length = length << 8 | bytes[2 + i];
    if (length < 0x80) return base::Err{std::string("uzunluk en kısa biçimde yazılmamış")};
    header += count;
  }
  // Subtracting cannot wrap, as the checks above prove that the header lies inside the bytes;
  // adding header and length could overflow where size_t has 32 bits.
  if (length > bytes.size() - header) return base::Err{std::string("uzunluk verinin dışına taşıyor")};
  return Header{tag, header, length};
}

}  // namespace

std::optional<std::uint8_t> Reader::peek_tag() const {
  if (at_end()) return std::nullopt;
  return bytes_[pos_];
}

// The position moves only after the header has been accepted, so a failed call leaves the reader
// where it was.
base::Result<Tlv> Reader::next() {
  if (at_end()) return base::Err{std::string("beklenen alan eksik")};
  const Bytes rest = bytes_.subspan(pos_);
  const Header h = TRY(read_header(rest));
  Tlv element{h.tag, rest.subspan(h.header_size, h.length), rest.first(h.header_size + h.length)};
  pos_ += element.encoding.size();
  return element;
}

// Peeks before it consumes: on a missing or different tag the reader still stands at the same
// element.
base::Result<Tlv> Reader::expect(std::uint8_t tag) {
  const auto found = peek_tag();
  if (!found) return base::Err{"beklenen alan eksik (" + hex_byte(tag) + ")"};
  if (*found != tag) return base::Err{hex_byte(tag) + " etiketi beklenirken " + hex_byte(*found) + " bulundu"};
  return next();
}

base::Result<std::optional<Tlv>> Reader::optional(std::uint8_t tag) {
  // At the end peek_tag is empty and equals no tag, so a missing last field counts as absent. Once
  // the tag matches, a malformed element is an error and not an absence.
  if (peek_tag() != tag) return std::optional<Tlv>{};
  return std::optional<Tlv>{TRY(next())};
}

// The depth travels with each child reader, which bounds the recursion of callers that descend
// into nested input.
base::Result<Reader> Reader::enter(const Tlv& element) const {
  if (depth_ + 1 > kMaxDepth) return base::Err{std::string("iç içe yapı çok derin")};
  return Reader(element.content, depth_ + 1);
}

// To be called after the last field is read; otherwise extra bytes at the end of a structure would
// go unnoticed.
base::Status<> Reader::finish() const {
  if (!at_end()) return base::Err{std::string("yapının sonunda fazladan veri var")};
  return base::ok_status;
}

base::Result<Tlv> parse_single(Bytes bytes) {
  Reader reader(bytes);
  const Tlv element = TRY(reader.next());
  TRY(reader.finish());
  return element;
}

base::Status<> check_integer(Bytes content) {
  if (content.empty()) return base::Err{std::string("boş INTEGER")};
  // The first octet is redundant when it only repeats the sign bit of the second. 00 7F must be
  // written 7F, but 00 80 (128) needs its zero, since 80 alone means -128; likewise FF 80 is
  // refused and FF 7F (-129) is kept.
  if (content.size() > 1 && ((content[0] == 0x00 && content[1] < 0x80) || (content[0] == 0xFF && content[1] >= 0x80)))
    return base::Err{std::string("INTEGER en kısa biçimde yazılmamış")};
  return base::ok_status;
}

base::Result<std::uint64_t> small_integer(const Tlv& element) {
  if (element.tag != tag::kInteger) return base::Err{std::string("INTEGER beklenirken başka etiket bulundu")};
  TRY(check_integer(element.content));
  Bytes c = element.content;
  if (c[0] >= 0x80) return base::Err{std::string("negatif INTEGER")};
  // The sign octet goes before the size check, so that nine octets, 00 and eight times FF, still
  // yield the largest 64-bit value.
  if (c[0] == 0 && c.size() > 1) c = c.subspan(1);
  if (c.size() > 8) return base::Err{std::string("INTEGER çok büyük")};
  std::uint64_t value = 0;
  for (std::uint8_t b : c) value = value << 8 | b;
  return value;
}

// Each arc is a base-128 number whose octets carry seven bits, the high bit saying that more
// follow. 2A 86 48 reads as 42, giving "1.2", then 6 * 128 + 72 = 840, giving "1.2.840".
base::Result<std::string> oid_text(Bytes content) {
  const auto invalid = [] { return base::Err{std::string("geçersiz OID")}; };
  // A set high bit in the last octet would leave an arc unfinished, and the loop would drop it
  // silently.
  if (content.empty() || content.back() >= 0x80) return invalid();
  std::string text;
  std::uint64_t arc = 0;
  bool first = true;
  bool arc_start = true;
  for (std::uint8_t b : content) {
    if (arc_start && b == 0x80) return invalid();  // a leading zero septet
    // Tested before the shift, which would otherwise push the top bits out and yield a wrong arc.
    if (arc > (UINT64_MAX >> 7)) return invalid();
    arc = arc << 7 | (b & 0x7F);
    arc_start = (b & 0x80) == 0;
    if (!arc_start) continue;
    if (first) {
      // The first number packs two arcs as 40 * top + second. Under 0 and 1 the second stays below
      // 40, so everything from 80 up belongs to 2: 1079 becomes "2.999".
      const std::uint64_t top = arc < 40 ? 0 : arc < 80 ? 1 : 2;
      base::append_decimal(text, top);
      text += '.';
      base::append_decimal(text, arc - top * 40);
      first = false;
    } else {
      text += '.';
      base::append_decimal(text, arc);
    }
    arc = 0;
  }
  return text;
}

namespace {

// The caller must have checked that pos + count lies inside the content. `out` is written only
// when all characters are digits.
bool digits(Bytes content, std::size_t pos, std::size_t count, int& out) {
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t c = content[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// MMDDHHMMSSZ after the year, which the caller has read.
std::optional<Time> rest_of_time(Bytes content, std::size_t pos, int year) {
  Time t;
  t.year = year;
  // Reads eleven octets from `pos`. Both callers fix the total size first (2 + 11 = 13, 4 + 11 =
  // 15), which also rules out fractions of a second and zone offsets.
  if (!digits(content, pos, 2, t.month) || !digits(content, pos + 2, 2, t.day) ||
      !digits(content, pos + 4, 2, t.hour) || !digits(content, pos + 6, 2, t.minute) ||
      !digits(content, pos + 8, 2, t.second) || content[pos + 10] != 'Z')
    return std::nullopt;
  // The month is checked before days_in_month uses it as a table index. A leap second, written as
  // 60, is refused.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(year, t.month) || t.hour > 23 ||
      t.minute > 59 || t.second > 59)
    return std::nullopt;
  return t;
}

void append_two(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::optional<Time> parse_utc_time(Bytes content) {
  int yy = 0;
  if (content.size() != 13 || !digits(content, 0, 2, yy)) return std::nullopt;
  // The two-digit year turns at 50: 49 is 2049 and 50 is 1950, the same window that
  // utc_time_content accepts.
  return rest_of_time(content, 2, yy >= 50 ? 1900 + yy : 2000 + yy);
}

std::optional<Time> parse_generalized_time(Bytes content) {
  int year = 0;
  if (content.size() != 15 || !digits(content, 0, 4, year)) return std::nullopt;
  return rest_of_time(content, 4, year);
}

std::optional<Time> parse_time(const Tlv& element) {
  if (element.tag == tag::kUtcTime) return parse_utc_time(element.content);
  if (element.tag == tag::kGeneralizedTime) return parse_generalized_time(element.content);
  return std::nullopt;
}

std::string time_text(const Time& t) {
  std::string out;
  out.reserve(20);
  // The year is written as two pairs, 2024 as 20 and 24, so the text is right for years 0 to 9999
  // only.
  append_two(out, t.year / 100 % 100);
  append_two(out, t.year % 100);
  out += '-';
  append_two(out, t.month);
  out += '-';
  append_two(out, t.day);
  out += 'T';
  append_two(out, t.hour);
  out += ':';
  append_two(out, t.minute);
  out += ':';
  append_two(out, t.second);
  out += 'Z';
  return out;
}

Time time_from_unix(std::int64_t seconds) {
  // Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar),
  // counted in 400-year eras of 146097 days that start on 0000-03-01.
  std::int64_t days = seconds / 86400;
  std::int64_t secs = seconds % 86400;
  // Division truncates toward zero: -1 gives day 0 and second -1, corrected here to day -1 and
  // second 86399, which is 1969-12-31T23:59:59Z.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  // Rounds down for negative days too, which keeps `doe` within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. For 1970-01-01, z = 719468 gives era 4, doe
  // 135080, yoe 369 and doy 306.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March, so the leap day falls at the end of the year and each five months
  // take 153 days. doy 306 gives mp 10 and day 1, the first of January.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, hence the one added: 369
  // + 1600 + 1 = 1970.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  Time t;
  t.year = static_cast<int>(std::clamp<std::int64_t>(year, INT32_MIN, INT32_MAX));
  t.month = static_cast<int>(month);
  t.day = static_cast<int>(day);
  t.hour = static_cast<int>(secs / 3600);
  t.minute = static_cast<int>(secs / 60 % 60);
  t.second = static_cast<int>(secs % 60);
  return t;
}

base::Result<Buffer> utc_time_content(const Time& t) {
  if (t.year < 1950 || t.year > 2049)
    return base::Err{"yıl " + base::decimal(t.year) + " UTCTime ile yazılamaz (1950-2049)"};
  std::string text;
  append_two(text, t.year % 100);
  append_two(text, t.month);
  append_two(text, t.day);
  append_two(text, t.hour);
  append_two(text, t.minute);
  append_two(text, t.second);
  text += 'Z';
  return Buffer(text.begin(), text.end());
}

// Writes the shortest form, the only one read_header accepts: 300 becomes 82 01 2C after the tag.
void append_header(Buffer& out, std::uint8_t tag, std::size_t length) {
  out.push_back(tag);
  if (length < 0x80) {
    out.push_back(static_cast<std::uint8_t>(length));
    return;
  }
  int count = 0;
  for (std::size_t v = length; v != 0; v >>= 8) ++count;
  out.push_back(static_cast<std::uint8_t>(0x80 | count));
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
}

void append_tlv(Buffer& out, std::uint8_t tag, Bytes content) {
  append_header(out, tag, content.size());
  out.insert(out.end(), content.begin(), content.end());
}

Buffer tlv(std::uint8_t tag, Bytes content) {
  Buffer out;
  // Six octets cover the tag, the count octet and four length octets, so the usual element needs a
  // single allocation.
  out.reserve(content.size() + 6);
  append_tlv(out, tag, content);
  return out;
}

// The parts must be complete encodings already; they are joined in the order given, unlike in
// set_of.
Buffer constructed(std::uint8_t tag, std::initializer_list<Bytes> parts) {
  std::size_t length = 0;
  for (Bytes part : parts) length += part.size();
  Buffer out;
  out.reserve(length + 6);
  append_header(out, tag, length);
  for (Bytes part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// DER orders the elements of a SET OF by their encodings, the shorter one compared as if padded
// with zero octets.
bool set_order_less(Bytes a, Bytes b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t x = i < a.size() ? a[i] : 0;
    const std::uint8_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y;
  }
  // Equal once padded: the shorter first, so that the order is total.
  return a.size() < b.size();
}

void sort_set(std::vector<Buffer>& elements) {
  std::sort(elements.begin(), elements.end(),
            [](const Buffer& a, const Buffer& b) { return set_order_less(a, b); });
}

// Sorts its own copy, so the caller may pass elements in any order and still get the one valid
// encoding. Duplicates are kept.
Buffer set_of(std::uint8_t tag, std::vector<Buffer> elements) {
  sort_set(elements);
  std::size_t length = 0;
  for (const Buffer& e : elements) length += e.size();
  Buffer out;
  out.reserve(length + 6);
  append_header(out, tag, length);
  for (const Buffer& e : elements) out.insert(out.end(), e.begin(), e.end());
  return out;
}

}  // namespace udf_pkcs11::der
