// Reading and checking the signatures of a UDF file. A signature is valid
// when the signer's key signed exactly this content.xml: the signature over
// the signed attributes and the content digest hold, and the certificate
// used is the one the signer named. No certificate chain, trust anchor,
// revocation or key usage is checked, so a valid signature proves nothing
// about who holds the key; a signing time outside the certificate's validity
// only gives a warning.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "udf_pkcs11/certificate.h"
#include "udf_pkcs11/der.h"

namespace udf_pkcs11::verify {

// Who has signed an existing sign.sgn.
struct ExistingSigner {
  std::string name;    // common name of the matched certificate's subject
  std::string serial;  // serial text of the signer's ID
  der::Buffer issuer;  // the signer ID's issuer Name, its encoding
  bool operator==(const ExistingSigner&) const = default;
};

// Whether `signer` is the holder of `certificate`: the same serial and an
// issuer Name equal under the comparison rules of RFC 5280. The serial
// alone would confuse signers of different authorities.
bool is_signer(const ExistingSigner& signer, const Certificate& certificate);

struct SignerSummary {
  std::string name;    // common name of the certificate's subject ("?" when none)
  std::string issuer;  // common name of its issuer ("?" when none)
  std::string serial;  // serial text of the signer ID; "?" for a key identifier
  std::string signed_at;  // time text of the signing time, or empty
  std::string cert_not_before, cert_not_after;
  std::string cert_time_warning;  // empty, or why the signing time lies outside the validity
  bool operator==(const SignerSummary&) const = default;
};

struct SignatureStatus {
  bool signed_ = false;  // the archive has a sign.sgn entry
  bool valid = false;    // every signer passed; false whenever error is set
  std::string signer;    // distinct common names in signer order, joined by ", "
  std::string serial;    // of the first signer
  std::string signed_at;  // of the first signer
  std::vector<SignerSummary> signers;
  std::string error;  // the first failure, empty on success and for an unsigned file
  bool operator==(const SignatureStatus&) const = default;
};

// The signers of the sign.sgn entry of a UDF file whose certificates are
// embedded, in set order. Any failure gives an empty list.
std::vector<ExistingSigner> read_sign_sgn(der::Bytes udf_file);

// (common name of the subject, serial text); ("?", "") when the bytes are
// not a certificate.
std::pair<std::string, std::string> cert_summary(der::Bytes certificate_der);

// The first common name of a Name (an encoding) held as a PrintableString or
// UTF8String; "?" when there is none. Invalid UTF-8 is shown as U+FFFD.
std::string subject_cn(der::Bytes name);

// Checks every signer of the file's sign.sgn against its content.xml. Never
// fails as an operation: problems are reported in `error`.
SignatureStatus verify_udf(der::Bytes udf_file);

// Checks the signers of the file's sign.sgn whose ID names `certificate`
// (by issuer and serial) as verify_udf checks every signer, and gives the
// first one's summary; the others in the file are not looked at. Fails
// with verify_udf's texts, or "imzacı dosyada bulunamadı" when no signer
// names the certificate.
base::Result<SignerSummary> verify_signer(der::Bytes udf_file, const Certificate& certificate);

// The UDF file without its sign.sgn entries: every other entry, in stored
// order and under its name, decompressed and deflated again, dated
// 1980-01-01 00:00:00 with mode 0100644. A sign.sgn entry is passed over
// unread, so that a damaged one can be removed.
base::Result<der::Buffer> remove_sign_entry(der::Bytes udf_file);

enum class Hash { sha256, sha384, sha512 };

// RSASSA-PKCS1-v1_5 over `data` with `hash` by the certificate's RSA key.
base::Status<> rsa_verify(const Certificate& certificate, der::Bytes signature, der::Bytes data, Hash hash);

}  // namespace udf_pkcs11::verify
