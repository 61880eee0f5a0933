/*
 * Decodes a DER-encoded CMS message in one forward pass and stops with an error at the first
 * element that doesn't fit. decode_content_info takes off the outer type and its [0] wrapper; the
 * caller checks that type and passes the inner element to decode_signed_data, which fills the
 * signers and certificates. A Reader walks the children of one element, and finish() ends each
 * level of fixed layout. The results are views into the input bytes, so that buffer must outlive
 * them.
 */
#include "signed_data.h"

#include <algorithm>

#include "udf_pkcs11/oids.h"

namespace udf_pkcs11::detail {

using der::Bytes;
using der::Reader;
using der::Tlv;

namespace {

// Moves the parent reader past the whole algorithm, so calls in a row read neighbouring ones.
// Parameters are dropped: SHA-256 with a NULL and SHA-256 without one give the same result.
base::Result<AlgorithmId> read_algorithm(Reader& parent) {
  const Tlv alg = TRY(parent.expect(der::tag::kSequence));
  Reader r = TRY(parent.enter(alg));
  AlgorithmId id{TRY(r.expect(der::tag::kOid)).content};
  // Called for its error alone, so that a malformed OID is refused here and not when it is later
  // compared or printed.
  TRY(der::oid_text(id.oid));
  if (!r.at_end()) (void)TRY(r.next());  // parameters, any type
  TRY(r.finish());
  return id;
}

// The [0] tag decides the form and is tried first. Just the fields of the form found are filled,
// so check by_key_id before using the others.
base::Result<SignerId> read_signer_id(Reader& parent) {
  SignerId sid;
  if (const auto key_id = TRY(parent.optional(der::tag::context_primitive(0)))) {
    sid.by_key_id = true;
    sid.key_id = key_id->content;
    return sid;
  }
  const Tlv issuer_serial = TRY(parent.expect(der::tag::kSequence));
  Reader r = TRY(parent.enter(issuer_serial));
  // The issuer keeps its tag and length, the serial just its content octets; find_certificate
  // passes them on in these shapes.
  sid.issuer = TRY(r.expect(der::tag::kSequence)).encoding;
  const Tlv serial = TRY(r.expect(der::tag::kInteger));
  if (serial.content.empty()) return base::Err{std::string("boş seri numarası")};
  sid.serial = serial.content;
  TRY(r.finish());
  return sid;
}

// The set has already been read from the parent, which only opens it here. Its tag is not looked
// at, so the same code serves the signed [0] and the unsigned [1] attributes.
base::Result<std::vector<Attribute>> read_attributes(const Reader& parent, const Tlv& set) {
  std::vector<Attribute> attributes;
  Reader r = TRY(parent.enter(set));
  while (!r.at_end()) {
    const Tlv element = TRY(r.expect(der::tag::kSequence));
    Reader a = TRY(r.enter(element));
    Attribute attribute;
    attribute.type = TRY(a.expect(der::tag::kOid)).content;
    TRY(der::oid_text(attribute.type));
    const Tlv values = TRY(a.expect(der::tag::kSet));
    TRY(a.finish());
    // An empty value set is accepted and leaves an attribute without values, so users must test
    // for that before calling front().
    Reader v = TRY(a.enter(values));
    while (!v.at_end()) attribute.values.push_back(TRY(v.next()));
    attributes.push_back(std::move(attribute));
  }
  return attributes;
}

base::Result<SignerInfo> read_signer_info(const Reader& parent, const Tlv& element) {
  SignerInfo si;
  si.encoding = element.encoding;
  Reader r = TRY(parent.enter(element));
  (void)TRY(der::small_integer(TRY(r.expect(der::tag::kInteger))));
  si.sid = TRY(read_signer_id(r));
  si.digest = TRY(read_algorithm(r));
  si.signed_attrs = TRY(r.optional(der::tag::context(0)));
  if (si.signed_attrs) si.attributes = TRY(read_attributes(r, *si.signed_attrs));
  si.signature_algorithm = TRY(read_algorithm(r));
  si.signature = TRY(r.expect(der::tag::kOctetString)).content;
  // Unsigned attributes are decoded for their form and then dropped; malformed ones still fail the
  // signer.
  if (const auto unsigned_attrs = TRY(r.optional(der::tag::context(1)))) (void)TRY(read_attributes(r, *unsigned_attrs));
  TRY(r.finish());
  return si;
}

}  // namespace

// The pointer leads into this object's vector and is null when the type is absent.
const Attribute* SignerInfo::attribute(Bytes type) const {
  for (const Attribute& a : attributes)
    if (std::ranges::equal(a.type, type)) return &a;
  return nullptr;
}

base::Result<ContentInfo> decode_content_info(Bytes bytes) {
  const Tlv top = TRY(der::parse_single(bytes));
  if (top.tag != der::tag::kSequence) return base::Err{std::string("ContentInfo SEQUENCE değil")};
  Reader r = TRY(Reader(bytes).enter(top));
  ContentInfo info;
  info.content_type = TRY(r.expect(der::tag::kOid)).content;
  TRY(der::oid_text(info.content_type));
  const Tlv wrapper = TRY(r.expect(der::tag::context(0)));
  TRY(r.finish());
  Reader w = TRY(r.enter(wrapper));
  info.content = TRY(w.next());
  TRY(w.finish());
  return info;
}

base::Result<SignedData> decode_signed_data(const Tlv& content) {
  if (content.tag != der::tag::kSequence) return base::Err{std::string("SignedData SEQUENCE değil")};
  // The content sits two levels down in its ContentInfo.
  Reader r = TRY(Reader(content.encoding, 2).enter(content));
  SignedData sd;
  sd.version = TRY(r.expect(der::tag::kInteger));
  (void)TRY(der::small_integer(sd.version));

  sd.digest_algorithms = TRY(r.expect(der::tag::kSet));
  {
    Reader algs = TRY(r.enter(sd.digest_algorithms));
    while (!algs.at_end()) (void)TRY(read_algorithm(algs));
  }

  sd.encap = TRY(r.expect(der::tag::kSequence));
  {
    Reader e = TRY(r.enter(sd.encap));
    TRY(der::oid_text(TRY(e.expect(der::tag::kOid)).content));
    // Set by the presence of the wrapper, so even an empty OCTET STRING counts as content.
    if (const auto wrapped = TRY(e.optional(der::tag::context(0)))) {
      Reader w = TRY(e.enter(*wrapped));
      (void)TRY(w.expect(der::tag::kOctetString));
      TRY(w.finish());
      sd.has_content = true;
    }
    TRY(e.finish());
  }

  // An empty set still gives an engaged optional, which callers tell apart from an absent one.
  // Elements with another tag are kept but not parsed, while one unreadable plain certificate
  // fails the whole decoding.
  if (const auto set = TRY(r.optional(der::tag::context(0)))) {
    std::vector<Tlv> elements;
    Reader c = TRY(r.enter(*set));
    while (!c.at_end()) {
      const Tlv element = TRY(c.next());
      if (element.tag == der::tag::kSequence) {
        auto cert = Certificate::parse(element.encoding);
        if (!cert.ok()) return base::Err{"sertifika çözülemedi: " + cert.error()};
        sd.certificates.push_back(std::move(cert).value());
      }
      elements.push_back(element);
    }
    sd.certificate_set = std::move(elements);
  }
  sd.crls = TRY(r.optional(der::tag::context(1)));

  const Tlv signers = TRY(r.expect(der::tag::kSet));
  TRY(r.finish());
  Reader s = TRY(r.enter(signers));
  while (!s.at_end()) sd.signers.push_back(TRY(read_signer_info(s, TRY(s.expect(der::tag::kSequence)))));
  return sd;
}

// The result points into data.certificates and is valid only while data is. Serials are compared
// octet by octet, so 01 and 00 01 differ.
const Certificate* find_certificate(const SignedData& data, const SignerId& sid) {
  for (const Certificate& cert : data.certificates) {
    if (sid.by_key_id) {
      const auto key_id = cert.subject_key_id();
      if (key_id && std::ranges::equal(*key_id, sid.key_id)) return &cert;
    } else if (std::ranges::equal(cert.serial(), sid.serial) && cert.issued_by(sid.issuer)) {
      return &cert;
    }
  }
  return nullptr;
}

}  // namespace udf_pkcs11::detail
