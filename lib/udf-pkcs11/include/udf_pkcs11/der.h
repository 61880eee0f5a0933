// A small DER codec for the signature structures: a reader that walks
// tag-length-value elements over a byte buffer, and writer helpers that build
// them. The reader takes definite lengths in their shortest form only, refuses
// indefinite lengths and multi-byte tags, checks every length against its
// enclosing element and bounds the nesting depth, so that hostile input costs
// work in proportion to its size. Errors are Turkish texts without prefix; the
// callers put the failing step in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace udf_pkcs11::der {

using Bytes = std::span<const std::uint8_t>;
using Buffer = std::vector<std::uint8_t>;

namespace tag {
inline constexpr std::uint8_t kBoolean = 0x01;
inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kNull = 0x05;
inline constexpr std::uint8_t kOid = 0x06;
inline constexpr std::uint8_t kUtf8String = 0x0C;
inline constexpr std::uint8_t kPrintableString = 0x13;
inline constexpr std::uint8_t kUtcTime = 0x17;
inline constexpr std::uint8_t kGeneralizedTime = 0x18;
inline constexpr std::uint8_t kBmpString = 0x1E;
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;
// Context-specific tags [n], constructed or primitive.
constexpr std::uint8_t context(int n) { return static_cast<std::uint8_t>(0xA0 | n); }
constexpr std::uint8_t context_primitive(int n) { return static_cast<std::uint8_t>(0x80 | n); }
}  // namespace tag

// Deeper nesting than any structure read here needs.
inline constexpr int kMaxDepth = 32;

// One element: its tag byte, its content octets and its whole encoding
// (header and content), both views into the buffer read.
struct Tlv {
  std::uint8_t tag = 0;
  Bytes content;
  Bytes encoding;
};

// Reads the elements of one level in order.
class Reader {
 public:
  explicit Reader(Bytes bytes, int depth = 0) : bytes_(bytes), depth_(depth) {}

  bool at_end() const { return pos_ == bytes_.size(); }
  // The tag of the next element, or none at the end.
  std::optional<std::uint8_t> peek_tag() const;

  base::Result<Tlv> next();
  // The next element, which must carry `tag`.
  base::Result<Tlv> expect(std::uint8_t tag);
  // The next element when it carries `tag`; none (and nothing read) otherwise.
  base::Result<std::optional<Tlv>> optional(std::uint8_t tag);
  // A reader over the content of an element read from this one.
  base::Result<Reader> enter(const Tlv& element) const;
  // Fails when elements are left over.
  base::Status<> finish() const;

 private:
  Bytes bytes_;
  std::size_t pos_ = 0;
  int depth_;
};

// Exactly one element spanning all of `bytes`.
base::Result<Tlv> parse_single(Bytes bytes);

// Checks the content of an INTEGER: not empty, no superfluous leading octet.
base::Status<> check_integer(Bytes content);
// A small non-negative INTEGER.
base::Result<std::uint64_t> small_integer(const Tlv& element);

// The dotted text of an OID's content ("1.2.840.113549.1.7.2"), or an error
// when the content is not a valid OID.
base::Result<std::string> oid_text(Bytes content);

// A moment in UTC, whole seconds.
struct Time {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool operator==(const Time&) const = default;
};

// DER forms only: UTCTime "YYMMDDHHMMSSZ" (years 50-99 are 19xx) and
// GeneralizedTime "YYYYMMDDHHMMSSZ", with a real calendar date.
std::optional<Time> parse_utc_time(Bytes content);
std::optional<Time> parse_generalized_time(Bytes content);
// A UTCTime or GeneralizedTime element.
std::optional<Time> parse_time(const Tlv& element);

// "YYYY-MM-DDTHH:MM:SSZ".
std::string time_text(const Time& time);

// The UTC calendar moment of a count of seconds since 1970-01-01.
Time time_from_unix(std::int64_t seconds);
// The UTCTime content of a moment; fails outside 1950-2049.
base::Result<Buffer> utc_time_content(const Time& time);

// Writing. Lengths are written in their shortest form.
void append_header(Buffer& out, std::uint8_t tag, std::size_t length);
void append_tlv(Buffer& out, std::uint8_t tag, Bytes content);
Buffer tlv(std::uint8_t tag, Bytes content);
// An element whose content is the concatenation of `parts`.
Buffer constructed(std::uint8_t tag, std::initializer_list<Bytes> parts);
// SET OF: the elements sorted by their encodings (X.690, 11.6).
Buffer set_of(std::uint8_t tag, std::vector<Buffer> elements);
// The DER order of SET OF elements: their encodings compared as octet
// strings, the shorter padded with zero octets at its end.
bool set_order_less(Bytes a, Bytes b);
void sort_set(std::vector<Buffer>& elements);

}  // namespace udf_pkcs11::der
