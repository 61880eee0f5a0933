// Building sign.sgn, the signature entry of a UDF file: a DER CMS
// ContentInfo of type SignedData with detached content (the bytes of
// content.xml), one SignerInfo per signer in the CAdES-BES form. Each signer
// signs four attributes (content type, signing time as UTCTime, the SHA-256
// message digest and the signing-certificate attribute naming its
// certificate by SHA-256 hash, issuer and serial) with RSA PKCS#1 v1.5 over
// SHA-256. The signature value comes from a callback (the smart card), which
// is handed the 51-byte DER DigestInfo of the signed attributes.
//
// Every operation that fails gives a Turkish text; the callback's own error
// ends sign_content unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/result.h"
#include "udf_pkcs11/certificate.h"
#include "udf_pkcs11/der.h"

namespace udf_pkcs11::cms {

// Takes the DigestInfo to sign, gives the signature bytes or an error text.
using SignCallback = std::function<base::Result<der::Buffer>(der::Bytes digest_info)>;
// Seconds since 1970-01-01 UTC; the signing time.
using Clock = std::function<std::int64_t()>;

std::int64_t system_clock_seconds();

// Signed attributes kept in DER order (by their encodings).
class AttributeSet {
 public:
  // Fails when an identical attribute is already present.
  base::Status<> insert(der::Buffer attribute);
  const std::vector<der::Buffer>& attributes() const { return attributes_; }
  // The set under `tag`: the universal SET tag for the bytes that are
  // signed, [0] inside the SignerInfo.
  der::Buffer encode(std::uint8_t tag) const;

 private:
  std::vector<der::Buffer> attributes_;
};

// The new sign.sgn bytes: content.xml signed with the certificate's key
// through `sign`, as the only signer, or added to `existing` sign.sgn bytes
// as a further signer.
base::Result<der::Buffer> sign_content(der::Bytes content_xml, der::Bytes certificate_der,
                                       std::optional<der::Bytes> existing, const SignCallback& sign,
                                       const Clock& clock = system_clock_seconds);

// The four signed attributes for a content digest (32 bytes of SHA-256), a
// certificate and a signing time.
base::Result<AttributeSet> signed_attributes(der::Bytes content_digest, const Certificate& certificate,
                                             std::int64_t signing_time);

// The signingCertificateV2 value naming the certificate.
der::Buffer ess_cert_id_v2(const Certificate& certificate);

// The DER DigestInfo {sha256, NULL} of the SHA-256 of `bytes`.
der::Buffer digest_info(der::Bytes bytes);

// The SignerInfo of a signer.
der::Buffer signer_info(const Certificate& certificate, const AttributeSet& attributes, der::Bytes signature);

// sign.sgn with one signer.
der::Buffer new_content_info(const Certificate& certificate, der::Bytes signer_info);

// Whether existing sign.sgn bytes can take a further signer: fails with
// add_signer's texts for bytes it could not decode, so that a caller can
// refuse before a signature is made.
base::Status<> check_existing(der::Bytes existing);

// sign.sgn with one more signer: the SignerInfo and (unless present already)
// the certificate added to their sets, everything else as it was.
base::Result<der::Buffer> add_signer(der::Bytes existing, const Certificate& certificate, der::Bytes signer_info);

}  // namespace udf_pkcs11::cms
