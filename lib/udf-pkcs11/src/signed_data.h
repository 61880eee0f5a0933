// Decoding of a CMS ContentInfo holding SignedData, shared by co-signing,
// the signer list and verification. Every element keeps its encoding, so that
// co-signing can write the unchanged parts back byte for byte and
// verification can hash the signed attributes as they were signed.
#pragma once

#include <optional>
#include <vector>

#include "base/result.h"
#include "udf_pkcs11/certificate.h"
#include "udf_pkcs11/der.h"

namespace udf_pkcs11::detail {

struct ContentInfo {
  der::Bytes content_type;  // OID content
  der::Tlv content;         // inside the [0] wrapper
};

struct AlgorithmId {
  der::Bytes oid;
};

struct Attribute {
  der::Bytes type;                // OID content
  std::vector<der::Tlv> values;  // in stored order
};

struct SignerId {
  bool by_key_id = false;
  der::Bytes issuer;  // Name encoding (issuer and serial form)
  der::Bytes serial;  // INTEGER content (issuer and serial form)
  der::Bytes key_id;  // subject key identifier form
};

struct SignerInfo {
  der::Bytes encoding;
  SignerId sid;
  AlgorithmId digest;
  // The [0] element of the signed attributes, whole, and its attributes.
  std::optional<der::Tlv> signed_attrs;
  std::vector<Attribute> attributes;
  AlgorithmId signature_algorithm;
  der::Bytes signature;

  // The first attribute of a type, if any.
  const Attribute* attribute(der::Bytes type) const;
};

struct SignedData {
  der::Tlv version, digest_algorithms, encap;
  bool has_content = false;  // eContent present
  // The certificate set's elements in stored order, when the set is present,
  // and the plain certificates among them, parsed.
  std::optional<std::vector<der::Tlv>> certificate_set;
  std::vector<Certificate> certificates;
  std::optional<der::Tlv> crls;
  std::vector<SignerInfo> signers;
};

base::Result<ContentInfo> decode_content_info(der::Bytes bytes);
base::Result<SignedData> decode_signed_data(const der::Tlv& content);

// The embedded certificate a signer ID names: for the issuer and serial form
// the first plain certificate with the same serial octets whose issuer
// matches; for the key identifier form the first one with that subject key
// identifier.
const Certificate* find_certificate(const SignedData& data, const SignerId& sid);

}  // namespace udf_pkcs11::detail
