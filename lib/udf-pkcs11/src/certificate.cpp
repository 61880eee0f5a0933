/*
 * Decodes a DER X.509 certificate once and answers later questions from the result. Parsing copies
 * the input into a shared Parsed, walks that copy from the outer SEQUENCE down to the extensions,
 * and records views into it. The accessors hand out these views without decoding again, so a view
 * must not outlive the Parsed it points into. Errors in the structure end the parse, while an
 * unusable key usage only withdraws the permission to sign documents. Issuer names are compared
 * through OpenSSL when their bytes differ.
 */
#include "udf_pkcs11/certificate.h"

#include <algorithm>

#include "openssl_util.h"
#include "udf_pkcs11/oids.h"

namespace udf_pkcs11 {

using der::Bytes;
using der::Reader;
using der::Tlv;

// The Bytes members point into `der`, so that buffer must not change once the fields are read, and
// a copied Parsed would still point into the original. `serial` holds content octets only, while
// `issuer` and `subject` hold whole encodings with their headers.
struct Certificate::Parsed {
  der::Buffer der;
  Bytes serial, issuer, subject, key_algorithm, key_bits;
  std::uint8_t key_unused_bits = 0;
  der::Time not_before, not_after;
  std::optional<Bytes> subject_key_id;
  bool document_signing = false;
};

namespace {

// Gives back the OID's content octets; oid_text is called only to refuse a malformed OID. One
// parameter element may follow, and a second one makes finish fail.
base::Status<> read_algorithm(Reader& parent, Bytes& oid) {
  const Tlv alg = TRY(parent.expect(der::tag::kSequence));
  Reader r = TRY(parent.enter(alg));
  oid = TRY(r.expect(der::tag::kOid)).content;
  TRY(der::oid_text(oid));
  if (!r.at_end()) (void)TRY(r.next());  // parameters, any type
  return r.finish();
}

base::Result<der::Time> read_time(Reader& r) {
  const Tlv t = TRY(r.next());
  auto time = der::parse_time(t);
  if (!time) return base::Err{std::string("geçersiz geçerlilik zamanı")};
  return *time;
}

// Whether a key usage value (the extension's octets) is a BIT STRING with
// digitalSignature (bit 0) and nonRepudiation (bit 1) set.
bool grants_signing(Bytes value) {
  const auto bits = der::parse_single(value);
  if (!bits.ok() || bits->tag != der::tag::kBitString) return false;
  const Bytes content = bits->content;
  // The first octet counts the unused bits, and at least one data octet must follow. Bit 0 is the
  // top bit, so the two usages are 0x80 and 0x40: content 06 C0 passes, while 07 80 has
  // digitalSignature alone and fails.
  if (content.size() < 2 || content[0] > 7) return false;
  return (content[1] & 0xC0) == 0xC0;
}

// The extensions this code reads: the keyIdentifier of a subject key
// identifier, and the key usage.
base::Status<> read_extensions(Certificate::Parsed& p, Reader& parent, const Tlv& wrapper) {
  Reader outer = TRY(parent.enter(wrapper));
  const Tlv list = TRY(outer.expect(der::tag::kSequence));
  TRY(outer.finish());
  Reader extensions = TRY(outer.enter(list));
  int key_usages = 0;
  bool signing = false;
  while (!extensions.at_end()) {
    const Tlv ext = TRY(extensions.expect(der::tag::kSequence));
    Reader e = TRY(extensions.enter(ext));
    const Bytes id = TRY(e.expect(der::tag::kOid)).content;
    (void)TRY(e.optional(der::tag::kBoolean));
    const Tlv value = TRY(e.expect(der::tag::kOctetString));
    TRY(e.finish());
    // The first subject key identifier counts; later ones are passed over without decoding their
    // value.
    if (!p.subject_key_id && oid::equal(id, oid::kSubjectKeyIdentifier)) {
      const Tlv inner = TRY(der::parse_single(value.content));
      if (inner.tag != der::tag::kOctetString) return base::Err{std::string("geçersiz özne anahtar kimliği")};
      p.subject_key_id = inner.content;
    } else if (oid::equal(id, oid::kKeyUsage)) {
      ++key_usages;
      // A value that does not decode gives false here and lets the parse go on, unlike a malformed
      // subject key identifier, which fails the whole certificate.
      signing = grants_signing(value.content);
    }
  }
  // Twice is as good as not decodable: which one would count?
  p.document_signing = key_usages == 1 && signing;
  return base::ok_status;
}

base::Status<> read_fields(Certificate::Parsed& p) {
  const Tlv cert = TRY(der::parse_single(p.der));
  if (cert.tag != der::tag::kSequence) return base::Err{std::string("sertifika SEQUENCE değil")};
  Reader top = TRY(Reader(p.der).enter(cert));
  const Tlv tbs = TRY(top.expect(der::tag::kSequence));
  Bytes signature_alg;
  TRY(read_algorithm(top, signature_alg));
  (void)TRY(top.expect(der::tag::kBitString));
  TRY(top.finish());

  // The reader only moves forward, so these reads must stay in the order of the TBSCertificate
  // fields.
  Reader r = TRY(top.enter(tbs));
  (void)TRY(r.optional(der::tag::context(0)));
  const Tlv serial = TRY(r.expect(der::tag::kInteger));
  if (serial.content.empty()) return base::Err{std::string("boş seri numarası")};
  p.serial = serial.content;
  Bytes tbs_alg;
  TRY(read_algorithm(r, tbs_alg));
  // The encoding is kept, not the content, because the Name is later placed whole into CMS
  // structures and given to d2i_X509_NAME.
  p.issuer = TRY(r.expect(der::tag::kSequence)).encoding;
  const Tlv validity = TRY(r.expect(der::tag::kSequence));
  {
    Reader v = TRY(r.enter(validity));
    p.not_before = TRY(read_time(v));
    p.not_after = TRY(read_time(v));
    TRY(v.finish());
  }
  p.subject = TRY(r.expect(der::tag::kSequence)).encoding;
  const Tlv spki = TRY(r.expect(der::tag::kSequence));
  {
    Reader k = TRY(r.enter(spki));
    TRY(read_algorithm(k, p.key_algorithm));
    const Tlv bits = TRY(k.expect(der::tag::kBitString));
    TRY(k.finish());
    // The leading octet is the number of unused bits, 0 to 7. With no data octets it must be 0:
    // content 00 gives an empty key, 03 alone is refused.
    if (bits.content.empty() || bits.content[0] > 7 || (bits.content.size() == 1 && bits.content[0] != 0))
      return base::Err{std::string("geçersiz açık anahtar BIT STRING")};
    p.key_unused_bits = bits.content[0];
    p.key_bits = bits.content.subspan(1);
  }
  (void)TRY(r.optional(der::tag::context_primitive(1)));
  (void)TRY(r.optional(der::tag::context_primitive(2)));
  if (const auto extensions = TRY(r.optional(der::tag::context(3)))) TRY(read_extensions(p, r, *extensions));
  return r.finish();
}

}  // namespace

// The bytes are copied before reading, so the caller's buffer may go away afterwards. Moving the
// shared pointer leaves the Parsed in place, which keeps its views good.
base::Result<Certificate> Certificate::parse(Bytes der) {
  auto parsed = std::make_shared<Parsed>();
  parsed->der.assign(der.begin(), der.end());
  TRY(read_fields(*parsed));
  return Certificate(std::move(parsed));
}

Bytes Certificate::der() const { return parsed_->der; }
Bytes Certificate::serial() const { return parsed_->serial; }
Bytes Certificate::issuer() const { return parsed_->issuer; }
Bytes Certificate::subject() const { return parsed_->subject; }
const der::Time& Certificate::not_before() const { return parsed_->not_before; }
const der::Time& Certificate::not_after() const { return parsed_->not_after; }
Bytes Certificate::key_algorithm() const { return parsed_->key_algorithm; }
std::uint8_t Certificate::key_unused_bits() const { return parsed_->key_unused_bits; }
Bytes Certificate::key_bits() const { return parsed_->key_bits; }
std::optional<Bytes> Certificate::subject_key_id() const { return parsed_->subject_key_id; }
bool Certificate::allows_document_signing() const { return parsed_->document_signing; }

namespace {

detail::X509NamePtr openssl_name(Bytes name) {
  const unsigned char* p = name.data();
  detail::X509NamePtr parsed(d2i_X509_NAME(nullptr, &p, static_cast<long>(name.size())));
  // d2i moves `p` past what it read, so stopping short of the end means trailing bytes, and the
  // name is refused.
  if (!parsed || p != name.data() + name.size()) {
    detail::openssl_error("");
    return nullptr;
  }
  return parsed;
}

}  // namespace

// Equal bytes settle it without OpenSSL. Otherwise X509_NAME_cmp compares canonical forms, in
// which letter case and repeated spaces do not matter; a name that does not decode then matches
// nothing.
bool Certificate::issued_by(Bytes name) const {
  if (std::ranges::equal(name, parsed_->issuer)) return true;
  const detail::X509NamePtr ours = openssl_name(parsed_->issuer);
  const detail::X509NamePtr other = openssl_name(name);
  return ours && other && X509_NAME_cmp(ours.get(), other.get()) == 0;
}

// Prints the octets as stored, including a leading zero: 00 9F 1A becomes "00:9F:1A". No octets
// give an empty text.
std::string serial_text(Bytes serial) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(serial.size() * 3);
  for (std::uint8_t b : serial) {
    if (!out.empty()) out += ':';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace udf_pkcs11
