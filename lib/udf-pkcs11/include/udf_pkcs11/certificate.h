// An X.509 certificate as the signature code needs it: the exact DER bytes
// and the fields read from them (serial, issuer and subject names, validity,
// public key, subject key identifier, key usage), read as strict DER.
// Nothing else of the certificate is checked: no chain, no signature, no
// other extension. Copies share one parsed certificate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "udf_pkcs11/der.h"

namespace udf_pkcs11 {

class Certificate {
 public:
  // Fails with a Turkish text (no prefix) when `der` is not exactly one
  // certificate.
  static base::Result<Certificate> parse(der::Bytes der);

  der::Bytes der() const;
  // The content octets of the serial-number INTEGER, as encoded.
  der::Bytes serial() const;
  // The issuer and subject Names, whole encodings.
  der::Bytes issuer() const;
  der::Bytes subject() const;
  const der::Time& not_before() const;
  const der::Time& not_after() const;
  // The OID content of the public key's algorithm.
  der::Bytes key_algorithm() const;
  // The subjectPublicKey BIT STRING: the count of unused bits and the bits.
  std::uint8_t key_unused_bits() const;
  der::Bytes key_bits() const;
  // The keyIdentifier of the subject key identifier extension.
  std::optional<der::Bytes> subject_key_id() const;
  // Whether the key usage extension, present once and well formed, grants
  // both digitalSignature and nonRepudiation: a certificate meant for
  // signing documents. A certificate without it still parses.
  bool allows_document_signing() const;

  // Whether `name` (a Name encoding) names this certificate's issuer under
  // the comparison rules of RFC 5280 (case and white space of directory
  // strings folded), as OpenSSL applies them.
  bool issued_by(der::Bytes name) const;

  // The parsed fields behind every copy (an implementation detail).
  struct Parsed;

 private:
  explicit Certificate(std::shared_ptr<const Parsed> parsed) : parsed_(std::move(parsed)) {}
  std::shared_ptr<const Parsed> parsed_;
};

// The serial text shown to users: the serial's content octets as encoded
// (a leading zero octet included), two upper-case hexadecimal digits each,
// joined by colons ("01:A2:FF"); an empty serial gives "".
std::string serial_text(der::Bytes serial);

}  // namespace udf_pkcs11
