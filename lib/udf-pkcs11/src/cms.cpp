/*
 * Builds the CMS signature from the inside out, each helper returning a finished DER element for
 * the next to wrap. sign_content hashes the content, puts the hash into the signed attributes, has
 * the callback sign the DigestInfo of their SET encoding, and packs the result into a SignerInfo.
 * That SignerInfo then goes into a fresh ContentInfo or is merged into an existing one. In a merge
 * the earlier signers' bytes are copied as they are, because re-encoding them could break their
 * signatures.
 */
#include "udf_pkcs11/cms.h"

#include <algorithm>
#include <chrono>

#include "signed_data.h"
#include "udf_pkcs11/digest.h"
#include "udf_pkcs11/oids.h"

namespace udf_pkcs11::cms {

using der::Buffer;
using der::Bytes;
namespace tag = der::tag;

namespace {

// A complete element, tag and length, so it can be used directly as a part of a constructed
// element.
const Buffer kNull{tag::kNull, 0x00};

Buffer oid_element(Bytes content) { return der::tlv(tag::kOid, content); }

// Has no parameters, whereas digest_info writes an explicit NULL after the same OID. The two forms
// are not interchangeable: the DigestInfo bytes are what the RSA signature covers.
Buffer sha256_algorithm() { return der::constructed(tag::kSequence, {oid_element(oid::kSha256)}); }

Buffer attribute(Bytes type, Bytes value) {
  return der::constructed(tag::kSequence, {oid_element(type), der::tlv(tag::kSet, value)});
}

// The issuer is already a whole encoding and goes in unchanged; the serial is bare content and
// needs its INTEGER header again.
Buffer issuer_and_serial(const Certificate& cert) {
  return der::constructed(tag::kSequence, {cert.issuer(), der::tlv(tag::kInteger, cert.serial())});
}

const std::string kDuplicate = "kümede aynı öğe zaten var";

}  // namespace

std::int64_t system_clock_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

base::Status<> AttributeSet::insert(Buffer attribute) {
  // An identical encoding can only stand at the first place not ordered before the new one, so one
  // comparison there finds a duplicate, and inserting there keeps the order.
  const auto at = std::ranges::lower_bound(attributes_, attribute, [](const Buffer& a, const Buffer& b) {
    return der::set_order_less(a, b);
  });
  if (at != attributes_.end() && *at == attribute) return base::Err{kDuplicate};
  attributes_.insert(at, std::move(attribute));
  return base::ok_status;
}

Buffer AttributeSet::encode(std::uint8_t set_tag) const {
  // Kept in order on insertion; set_of sorts again, which costs nothing here.
  return der::set_of(set_tag, attributes_);
}

Buffer ess_cert_id_v2(const Certificate& cert) {
  const Buffer hash = digest_of(Digest::sha256, cert.der());
  // hashAlgorithm is left out: its default is SHA-256.
  const Buffer general_names = der::constructed(tag::kSequence, {der::tlv(tag::context(4), cert.issuer())});
  // Here the issuer sits inside a GeneralNames list under [4], unlike the plain Name in
  // issuer_and_serial.
  const Buffer issuer_serial =
      der::constructed(tag::kSequence, {general_names, der::tlv(tag::kInteger, cert.serial())});
  const Buffer cert_id = der::constructed(tag::kSequence, {der::tlv(tag::kOctetString, hash), issuer_serial});
  // The inner SEQUENCE is the list of certificate IDs, holding just this one; the outer is the
  // attribute value itself.
  return der::constructed(tag::kSequence, {der::tlv(tag::kSequence, cert_id)});
}

// The order of the inserts does not matter, since the set sorts them. A signing time that UTCTime
// cannot hold fails here, before sign_content calls the callback.
base::Result<AttributeSet> signed_attributes(Bytes content_digest, const Certificate& cert, std::int64_t signing_time) {
  AttributeSet set;
  TRY(set.insert(attribute(oid::kContentType, oid_element(oid::kData))));
  TRY(set.insert(attribute(oid::kMessageDigest, der::tlv(tag::kOctetString, content_digest))));
  TRY(set.insert(attribute(oid::kSigningCertificateV2, ess_cert_id_v2(cert))));
  auto time = der::utc_time_content(der::time_from_unix(signing_time));
  if (!time.ok()) return base::Err{"UTCTime: " + time.error()};
  TRY(set.insert(attribute(oid::kSigningTime, der::tlv(tag::kUtcTime, *time))));
  return set;
}

// Hashes `bytes` itself, so callers pass the data and not its digest. The algorithm takes 15 bytes
// and the OCTET STRING 2 + 32 = 34; with the 2-byte outer header that makes 51.
Buffer digest_info(Bytes bytes) {
  const Buffer algorithm = der::constructed(tag::kSequence, {oid_element(oid::kSha256), kNull});
  return der::constructed(tag::kSequence, {algorithm, der::tlv(tag::kOctetString, digest_of(Digest::sha256, bytes))});
}

Buffer signer_info(const Certificate& cert, const AttributeSet& attributes, Bytes signature) {
  static const Buffer kVersion1{tag::kInteger, 0x01, 0x01};
  const Buffer signature_algorithm = der::constructed(tag::kSequence, {oid_element(oid::kSha256WithRsa), kNull});
  // The attributes are stored under [0] (0xA0) but were signed under the SET tag (0x31). Only that
  // first byte differs, and a verifier has to put 0x31 back before hashing.
  return der::constructed(tag::kSequence,
                          {kVersion1, issuer_and_serial(cert), sha256_algorithm(), attributes.encode(tag::context(0)),
                           signature_algorithm, der::tlv(tag::kOctetString, signature)});
}

namespace {

Buffer content_info(Bytes signed_data) {
  return der::constructed(tag::kSequence, {oid_element(oid::kSignedData), der::tlv(tag::context(0), signed_data)});
}

}  // namespace

Buffer new_content_info(const Certificate& cert, Bytes signer_info) {
  static const Buffer kVersion1{tag::kInteger, 0x01, 0x01};
  // The encapsulated content info holds the data OID and no content, which makes the signature
  // detached.
  const Buffer signed_data = der::constructed(
      tag::kSequence,
      {kVersion1, der::set_of(tag::kSet, {sha256_algorithm()}),
       der::constructed(tag::kSequence, {oid_element(oid::kData)}),
       der::set_of(tag::context(0), {Buffer(cert.der().begin(), cert.der().end())}),
       der::set_of(tag::kSet, {Buffer(signer_info.begin(), signer_info.end())})});
  return content_info(signed_data);
}

namespace {

base::Result<detail::SignedData> decode_existing(Bytes existing) {
  auto info = detail::decode_content_info(existing);
  if (!info.ok()) return base::Err{"mevcut sign.sgn parse: " + info.error()};
  if (!oid::equal(info->content_type, oid::kSignedData)) return base::Err{std::string("mevcut sign.sgn SignedData değil")};
  auto decoded = detail::decode_signed_data(info->content);
  if (!decoded.ok()) return base::Err{"mevcut SignedData decode: " + decoded.error()};
  return decoded;
}

}  // namespace

// Runs the same decoding as add_signer. The duplicate check is not covered, since it needs the
// finished SignerInfo.
base::Status<> check_existing(Bytes existing) {
  TRY(decode_existing(existing));
  return base::ok_status;
}

base::Result<Buffer> add_signer(Bytes existing, const Certificate& cert, Bytes signer_info) {
  const detail::SignedData sd = TRY(decode_existing(existing));

  std::vector<Buffer> signers;
  for (const detail::SignerInfo& si : sd.signers) {
    // Compares whole encodings, so the same certificate may sign again: another signing time gives
    // other bytes and a further signer.
    if (std::ranges::equal(si.encoding, signer_info)) return base::Err{kDuplicate};
    signers.emplace_back(si.encoding.begin(), si.encoding.end());
  }
  signers.emplace_back(signer_info.begin(), signer_info.end());

  std::vector<Buffer> certificates;
  bool present = false;
  if (sd.certificate_set) {
    for (const der::Tlv& element : *sd.certificate_set) {
      // Every element is carried over; the comparison only decides whether the new certificate has
      // to be appended below.
      present = present || std::ranges::equal(element.encoding, cert.der());
      certificates.emplace_back(element.encoding.begin(), element.encoding.end());
    }
  }
  if (!present) certificates.emplace_back(cert.der().begin(), cert.der().end());

  // Both sets are sorted again, so the new signer may land before older ones, and set order says
  // nothing about who signed first.
  const Buffer certificate_set = der::set_of(tag::context(0), std::move(certificates));
  const Buffer signer_set = der::set_of(tag::kSet, std::move(signers));
  // An empty span adds no bytes to the SEQUENCE, so an absent CRL field stays absent.
  const Bytes crls = sd.crls ? sd.crls->encoding : Bytes{};
  const Buffer signed_data = der::constructed(tag::kSequence, {sd.version.encoding, sd.digest_algorithms.encoding,
                                                               sd.encap.encoding, certificate_set, crls, signer_set});
  return content_info(signed_data);
}

base::Result<Buffer> sign_content(Bytes content_xml, Bytes certificate_der, std::optional<Bytes> existing,
                                  const SignCallback& sign, const Clock& clock) {
  // The certificate is parsed first, so a bad one fails before the callback is asked for a
  // signature.
  auto cert = Certificate::parse(certificate_der);
  if (!cert.ok()) return base::Err{"sertifika parse: " + cert.error()};
  const Buffer digest = digest_of(Digest::sha256, content_xml);
  const AttributeSet attributes = TRY(signed_attributes(digest, *cert, clock()));
  const Buffer to_sign = digest_info(attributes.encode(tag::kSet));
  const Buffer signature = TRY(sign(to_sign));
  const Buffer si = signer_info(*cert, attributes, signature);
  // `existing` is first decoded here, after the signature was made; callers that want to refuse
  // earlier use check_existing.
  if (existing) return add_signer(*existing, *cert, si);
  return new_content_info(*cert, si);
}

}  // namespace udf_pkcs11::cms
