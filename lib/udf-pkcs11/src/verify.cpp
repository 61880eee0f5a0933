/*
 * Checks the signatures in sign.sgn against content.xml and reports who signed and when.
 * read_parts takes both entries from the archive, decode_signature turns the second into
 * SignedData, and check_signer tests one signer: content digest, certificate lookup, signature
 * over the signed attributes, then the certificate hash among those attributes. verify_udf runs
 * this for every signer and stops at the first failure; verify_signer runs it for the signers that
 * match one certificate. Both share one ContentDigests per call, so co-signers with the same hash
 * cost one digest. The decoded data points into Parts, which has to stay alive throughout.
 */
#include "udf_pkcs11/verify.h"

#include <algorithm>
#include <array>
#include <optional>

#include "keys.h"
#include "signed_data.h"
#include "udf_pkcs11/digest.h"
#include "udf_pkcs11/oids.h"
#include "zip/archive.h"

namespace udf_pkcs11::verify {

using der::Buffer;
using der::Bytes;
using der::Tlv;

namespace {

// The hashes accepted for a signer's digest and for a named certificate hash. SHA-1 gives nullopt
// here; it occurs only as the implied hash of the older signing-certificate attribute.
std::optional<Hash> content_hash(Bytes oid) {
  if (oid::equal(oid, oid::kSha256)) return Hash::sha256;
  if (oid::equal(oid, oid::kSha384)) return Hash::sha384;
  if (oid::equal(oid, oid::kSha512)) return Hash::sha512;
  return std::nullopt;
}

// Digest also has SHA-1, which Hash is not mapped to here. The last return is reached only by a
// value outside the three cases.
Digest digest_kind(Hash hash) {
  switch (hash) {
    case Hash::sha256:
      return Digest::sha256;
    case Hash::sha384:
      return Digest::sha384;
    case Hash::sha512:
      return Digest::sha512;
  }
  return Digest::sha256;
}

// The digests of content.xml, each computed once and only when a signer
// names it.
class ContentDigests {
 public:
  // Keeps a view, not a copy, so the content must outlive this object.
  explicit ContentDigests(Bytes content) : content_(content) {}
  const Buffer& of(Hash hash) {
    // The enum value is the array index, so the Hash values used must lie in 0 to 2; another hash
    // needs a larger array.
    auto& slot = digests_[static_cast<std::size_t>(hash)];
    if (!slot) slot = digest_of(digest_kind(hash), content_);
    return *slot;
  }

 private:
  Bytes content_;
  std::array<std::optional<Buffer>, 3> digests_;
};

enum class KeyKind { rsa, ecdsa };

struct SignatureAlgorithm {
  KeyKind kind;
  Hash hash;  // RSA: the hash the algorithm names (SHA-256 for bare rsaEncryption)
};

std::optional<SignatureAlgorithm> signature_algorithm(Bytes oid) {
  if (oid::equal(oid, oid::kRsaEncryption) || oid::equal(oid, oid::kSha256WithRsa))
    return SignatureAlgorithm{KeyKind::rsa, Hash::sha256};
  if (oid::equal(oid, oid::kSha384WithRsa)) return SignatureAlgorithm{KeyKind::rsa, Hash::sha384};
  if (oid::equal(oid, oid::kSha512WithRsa)) return SignatureAlgorithm{KeyKind::rsa, Hash::sha512};
  // The hash is SHA-256 for all three OIDs because check_signature does not read it for ECDSA and
  // asks for the hash of the curve instead.
  if (oid::equal(oid, oid::kEcdsaWithSha256) || oid::equal(oid, oid::kEcdsaWithSha384) ||
      oid::equal(oid, oid::kEcdsaWithSha512))
    return SignatureAlgorithm{KeyKind::ecdsa, Hash::sha256};
  return std::nullopt;
}

// The certificate hash of the first ESSCertID(v2) in a signing-certificate
// attribute value, with the hash it was made with: SHA-1 in the first form,
// SHA-256 in the second unless it names another.
base::Result<std::pair<Digest, Bytes>> ess_cert_hash(const Tlv& value, bool v2) {
  if (value.tag != der::tag::kSequence) return base::Err{std::string("SigningCertificate SEQUENCE değil")};
  der::Reader outer = TRY(der::Reader(value.encoding).enter(value));
  const Tlv certs = TRY(outer.expect(der::tag::kSequence));
  der::Reader list = TRY(outer.enter(certs));
  const Tlv first = TRY(list.expect(der::tag::kSequence));
  der::Reader id = TRY(list.enter(first));
  Digest digest = v2 ? Digest::sha256 : Digest::sha1;
  // The algorithm may be left out, and the next tag tells: a SEQUENCE names a hash, anything else
  // leaves SHA-256 in place and must be the hash itself. The older form has no such field, hence
  // the test of v2.
  if (v2 && id.peek_tag() == der::tag::kSequence) {
    const Tlv algorithm = TRY(id.next());
    der::Reader a = TRY(id.enter(algorithm));
    const auto hash = content_hash(TRY(a.expect(der::tag::kOid)).content);
    if (!hash) return base::Err{std::string("desteklenmeyen sertifika özeti")};
    digest = digest_kind(*hash);
  }
  const Tlv cert_hash = TRY(id.expect(der::tag::kOctetString));
  return std::pair{digest, cert_hash.content};
}

// A signer that names its certificate by hash in a signed attribute must
// have been checked with that very certificate: another one with the same
// key (and any name) would otherwise pass.
base::Status<> check_signing_certificate(const detail::SignerInfo& si, const Certificate& cert) {
  const base::Err<std::string> mismatch{"imzacı sertifikası imzalı öznitelikle uyuşmuyor"};
  // Each form is checked if present, so a signer with both must match in both, and one with
  // neither passes. A value that can't be decoded counts as a mismatch.
  for (const bool v2 : {true, false}) {
    const detail::Attribute* attribute = si.attribute(v2 ? Bytes(oid::kSigningCertificateV2) : Bytes(oid::kSigningCertificate));
    if (attribute == nullptr) continue;
    if (attribute->values.empty()) return mismatch;
    const auto expected = ess_cert_hash(attribute->values.front(), v2);
    if (!expected.ok() || !std::ranges::equal(digest_of(expected->first, cert.der()), expected->second))
      return mismatch;
  }
  return base::ok_status;
}

// Goes through the attributes itself instead of using attribute(), so that a time that can't be
// parsed gives way to a later one. Without a usable time the text is empty, and check_signer then
// skips the validity comparison.
std::string signing_time(const detail::SignerInfo& si) {
  for (const detail::Attribute& attribute : si.attributes) {
    if (!oid::equal(attribute.type, oid::kSigningTime) || attribute.values.empty()) continue;
    const Tlv& value = attribute.values.front();
    if (const auto time = der::parse_time(value)) return der::time_text(*time);
  }
  return {};
}

base::Status<> check_signature(const detail::SignerInfo& si, const Certificate& cert, Hash digest_hash, Bytes signed_data) {
  const auto algorithm = signature_algorithm(si.signature_algorithm.oid);
  if (!algorithm)
    return base::Err{"desteklenmeyen imza algoritması: " + der::oid_text(si.signature_algorithm.oid).value_or("?")};
  // The hash of the signer's digest algorithm is the standard one; the hash
  // the algorithm (or, for ECDSA, the curve) implies is tried after it, so
  // that signatures made either way verify.
  if (algorithm->kind == KeyKind::rsa) {
    auto first = rsa_verify(cert, si.signature, signed_data, digest_hash);
    // With equal hashes a second try would repeat the first. Otherwise a SHA-256 digest under
    // sha512WithRSA is tried with SHA-256, then SHA-512, and bare rsaEncryption with a SHA-384
    // digest is tried with SHA-384, then SHA-256. If both fail, the error of the first try is
    // returned.
    if (first.ok() || algorithm->hash == digest_hash) return first;
    if (rsa_verify(cert, si.signature, signed_data, algorithm->hash).ok()) return base::ok_status;
    return first;
  }
  const std::array<Hash, 2> hashes{digest_hash, ecdsa_curve_hash(cert)};
  return ecdsa_verify(cert, si.signature, signed_data, hashes);
}

// The order of the checks decides which error is reported: the content digest comes before the
// certificate and the signature, so changed content is named as such even when the signature
// itself is intact.
base::Result<SignerSummary> check_signer(const detail::SignedData& sd, const detail::SignerInfo& si,
                                          ContentDigests& digests) {
  // The link to the content is the messageDigest attribute, so a signature made directly over the
  // content is refused.
  if (!si.signed_attrs) return base::Err{std::string("signedAttrs yok")};
  const auto hash = content_hash(si.digest.oid);
  if (!hash) return base::Err{"desteklenmeyen özet algoritması: " + der::oid_text(si.digest.oid).value_or("?")};

  const detail::Attribute* message_digest = si.attribute(oid::kMessageDigest);
  if (message_digest == nullptr || message_digest->values.empty() ||
      message_digest->values.front().tag != der::tag::kOctetString)
    return base::Err{std::string("messageDigest yok")};
  if (!std::ranges::equal(message_digest->values.front().content, digests.of(*hash)))
    return base::Err{std::string("içerik imzalandığından beri DEĞİŞMİŞ (digest uyuşmuyor)")};

  const Certificate* cert = detail::find_certificate(sd, si.sid);
  if (cert == nullptr) return base::Err{std::string("imzacı sertifikası bulunamadı")};

  // What was signed: the attributes under the universal SET tag in place of
  // their [0] tag, the rest of the encoding unchanged.
  Buffer signed_data(si.signed_attrs->encoding.begin(), si.signed_attrs->encoding.end());
  // Only the first octet of the copy changes, 0xA0 to 0x31. The length octets stay right because
  // both tags take one octet.
  signed_data[0] = der::tag::kSet;

  // RSA and EC keys are whole octets, so the BIT STRING may leave no bits over.
  if (cert->key_unused_bits() != 0) return base::Err{std::string("açık anahtar BIT STRING hizalı değil")};
  TRY(check_signature(si, *cert, *hash, signed_data));
  TRY(check_signing_certificate(si, *cert));

  SignerSummary summary;
  summary.name = subject_cn(cert->subject());
  summary.issuer = subject_cn(cert->issuer());
  // A key identifier carries no serial, so "?" is shown even though the certificate found has one.
  summary.serial = si.sid.by_key_id ? "?" : serial_text(si.sid.serial);
  summary.signed_at = signing_time(si);
  summary.cert_not_before = der::time_text(cert->not_before());
  summary.cert_not_after = der::time_text(cert->not_after());
  if (!summary.signed_at.empty()) {
    // These are text comparisons, so they rely on time_text giving fixed-width fields with the
    // year first. A time equal to either limit gives no warning, and a warning does not fail the
    // signer.
    if (summary.signed_at < summary.cert_not_before)
      summary.cert_time_warning =
          "imza tarihi (" + summary.signed_at + ") sertifika başlangıcından (" + summary.cert_not_before + ") önce";
    else if (summary.signed_at > summary.cert_not_after)
      summary.cert_time_warning =
          "imza tarihi (" + summary.signed_at + ") sertifika bitişinden (" + summary.cert_not_after + ") sonra";
  }
  return summary;
}

}  // namespace

namespace {

// content.xml and sign.sgn of a file, read whole. `signed_` is set when the
// archive has a sign.sgn entry, also when it cannot be read.
struct Parts {
  Buffer content;
  std::optional<Buffer> sign_sgn;
};

// signed_ is an out parameter because it must reach the caller even when an error is returned. It
// is set only after content.xml has been read, so an archive without content.xml leaves it
// unchanged.
base::Result<Parts> read_parts(Bytes udf_file, bool& signed_) {
  auto archive = zip::Archive::open(udf_file);
  if (!archive.ok()) return base::Err{std::string("UDF ZIP açılamadı")};
  const auto content_index = archive->find("content.xml");
  if (!content_index) return base::Err{std::string("content.xml bulunamadı")};
  auto content = archive->read(*content_index);
  if (!content.ok()) return base::Err{std::string("content.xml bulunamadı")};
  Parts parts{std::move(content).value(), std::nullopt};

  const auto sign_index = archive->find("sign.sgn");
  // An unsigned file is a success with an empty sign_sgn, not an error.
  if (!sign_index) return parts;
  signed_ = true;
  // A damaged entry still marks the file as signed: reading it as unsigned
  // would hide that a signature was there.
  auto sgn = archive->read(*sign_index);
  if (!sgn.ok()) return base::Err{"sign.sgn okunamadı: " + sgn.error()};
  parts.sign_sgn = std::move(sgn).value();
  return parts;
}

base::Result<detail::SignedData> decode_signature(Bytes sign_sgn) {
  const auto info = detail::decode_content_info(sign_sgn);
  if (!info.ok()) return base::Err{"CMS parse hatası: " + info.error()};
  if (!oid::equal(info->content_type, oid::kSignedData)) return base::Err{std::string("CMS SignedData değil")};
  auto data = detail::decode_signed_data(info->content);
  if (!data.ok()) return base::Err{"SignedData decode: " + data.error()};
  // The digest is taken from content.xml, so the signature must not bring content of its own.
  if (data->has_content) return base::Err{std::string("detached bekleniyordu (eContent gömülü)")};
  if (!data->certificate_set) return base::Err{std::string("gömülü sertifika yok")};
  return data;
}

}  // namespace

// Three outcomes: an unsigned file has signed_ false and no error, a failure has an error, and
// valid is set only after every signer has passed.
SignatureStatus verify_udf(Bytes udf_file) {
  SignatureStatus status;
  // Works on status by reference, so a signed_ already set by read_parts stays in the failed
  // result.
  const auto fail = [&status](std::string error) {
    status.error = std::move(error);
    return status;
  };

  auto parts = read_parts(udf_file, status.signed_);
  if (!parts.ok()) return fail(std::move(parts).error());
  if (!parts->sign_sgn) return status;
  auto data = decode_signature(*parts->sign_sgn);
  if (!data.ok()) return fail(std::move(data).error());

  ContentDigests digests(parts->content);
  std::vector<SignerSummary> summaries;
  for (const detail::SignerInfo& si : data->signers) {
    auto summary = check_signer(*data, si, digests);
    // One failing signer fails the whole file, and the summaries gathered so far are not returned.
    if (!summary.ok()) return fail(std::move(summary).error());
    summaries.push_back(std::move(summary).value());
  }
  // Without this test a signer set with no elements would run through the loop and count as valid.
  if (summaries.empty()) return fail("SignerInfo yok");

  status.valid = true;
  std::vector<std::string_view> names;
  for (const SignerSummary& s : summaries) {
    // Repeated names are joined once: signers A, B, A give "A, B", while the signers list keeps
    // all three.
    if (std::ranges::find(names, s.name) != names.end()) continue;
    if (!names.empty()) status.signer += ", ";
    status.signer += s.name;
    names.push_back(s.name);
  }
  // Serial and time are those of the first stored signer. They are read before the summaries are
  // moved out below.
  status.serial = summaries.front().serial;
  status.signed_at = summaries.front().signed_at;
  status.signers = std::move(summaries);
  return status;
}

// The certificate only selects signers by issuer and serial; check_signer looks up the embedded
// one itself. Other signers are not checked, so success says nothing about them.
base::Result<SignerSummary> verify_signer(Bytes udf_file, const Certificate& certificate) {
  bool signed_ = false;
  const Parts parts = TRY(read_parts(udf_file, signed_));
  if (!parts.sign_sgn) return base::Err{std::string("sign.sgn yok")};
  const detail::SignedData data = TRY(decode_signature(*parts.sign_sgn));
  ContentDigests digests(parts.content);
  std::optional<SignerSummary> first;
  for (const detail::SignerInfo& si : data.signers) {
    if (si.sid.by_key_id || !std::ranges::equal(si.sid.serial, certificate.serial()) ||
        !certificate.issued_by(si.sid.issuer))
      continue;
    // The loop goes on after a match, so every matching signer must pass; the summary returned is
    // that of the first.
    SignerSummary summary = TRY(check_signer(data, si, digests));
    if (!first) first = std::move(summary);
  }
  if (!first) return base::Err{std::string("imzacı dosyada bulunamadı")};
  return std::move(*first);
}

// Compares serials as text because ExistingSigner holds that form, so both sides must come from
// serial_text.
bool is_signer(const ExistingSigner& signer, const Certificate& certificate) {
  return signer.serial == serial_text(certificate.serial()) && certificate.issued_by(signer.issuer);
}

}  // namespace udf_pkcs11::verify
