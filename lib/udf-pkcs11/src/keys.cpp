// The signature checks: RSA PKCS#1 v1.5 and ECDSA on P-256 and P-384, with
// OpenSSL's primitives.
#include "keys.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/param_build.h>

#include "base/number_text.h"
#include "openssl_util.h"
#include "udf_pkcs11/oids.h"

namespace udf_pkcs11 {

namespace {

using detail::PkeyPtr;

const EVP_MD* md_of(verify::Hash hash) {
  switch (hash) {
    case verify::Hash::sha256:
      return EVP_sha256();
    case verify::Hash::sha384:
      return EVP_sha384();
    case verify::Hash::sha512:
      return EVP_sha512();
  }
  // A value not listed above is treated as SHA-256.
  return EVP_sha256();
}

// Takes the data itself, not its digest, and hashes it with `md`. Only a result of 1 counts: 0
// means a mismatch and a negative value an error, and both end as false here.
bool digest_verify(EVP_PKEY* key, const EVP_MD* md, der::Bytes signature, der::Bytes data) {
  detail::MdCtxPtr ctx(EVP_MD_CTX_new());
  const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) == 1 &&
                  EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
  detail::openssl_error("");  // leave no error behind for the next check
  return ok;
}

// These deleters let the early returns below release their OpenSSL objects without cleanup code of
// their own.
struct OsslParamBldFree {
  void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct OsslParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct EcdsaSigFree {
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};

// An EC public key from an uncompressed point on a named curve.
base::Result<PkeyPtr> ec_key(const char* group, der::Bytes point) {
  // The builder keeps pointers to the pushed values and copies them only in
  // OSSL_PARAM_BLD_to_param, so `group` and `point` must stay alive until then.
  std::unique_ptr<OSSL_PARAM_BLD, OsslParamBldFree> build(OSSL_PARAM_BLD_new());
  if (!build || OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) != 1)
    return base::Err{detail::openssl_error("bellek yetmedi")};
  std::unique_ptr<OSSL_PARAM, OsslParamFree> params(OSSL_PARAM_BLD_to_param(build.get()));
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  // A successful EVP_PKEY_fromdata leaves a new key here that nobody owns until the PkeyPtr at the
  // end takes it.
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1 || key == nullptr)
    return base::Err{detail::openssl_error("nokta eğri üzerinde değil")};
  return PkeyPtr(key);
}

}  // namespace

namespace verify {

// The key type is settled by the certificate's algorithm OID first, because the key bits hold a
// bare RSA public key that does not name its algorithm. Each failing step has its own message, so
// a broken key or an empty signature is not reported as a mismatch.
base::Status<> rsa_verify(const Certificate& cert, der::Bytes signature, der::Bytes data, Hash hash) {
  if (!oid::equal(cert.key_algorithm(), oid::kRsaEncryption))
    return base::Err{"imza RSA diyor ama sertifika anahtarı farklı: " + der::oid_text(cert.key_algorithm()).value_or("?")};
  const der::Bytes bits = cert.key_bits();
  // d2i_PublicKey moves `p` past what it has read; if it stops short of the end, extra bytes
  // follow the key.
  const unsigned char* p = bits.data();
  PkeyPtr key(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(bits.size())));
  if (!key) return base::Err{"RSA açık anahtar ayrıştırılamadı: " + detail::openssl_error("geçersiz anahtar")};
  if (p != bits.data() + bits.size()) return base::Err{std::string("RSA açık anahtar ayrıştırılamadı: fazladan veri var")};
  if (signature.empty()) return base::Err{std::string("imza ayrıştırılamadı: imza boş")};
  if (!digest_verify(key.get(), md_of(hash), signature, data))
    return base::Err{std::string("imza GEÇERSİZ (sertifikayla doğrulanamadı)")};
  return base::ok_status;
}

}  // namespace verify

base::Status<> ecdsa_verify(const Certificate& cert, der::Bytes signature, der::Bytes data,
                            std::span<const verify::Hash> hashes) {
  const der::Bytes point = cert.key_bits();
  // An uncompressed point is one format octet and two coordinates: 1 + 2 * 32 = 65 for P-256, 1 +
  // 2 * 48 = 97 for P-384. A compressed point has another length and is refused.
  const char* curve = point.size() == 65 ? "P-256" : point.size() == 97 ? "P-384" : nullptr;
  if (curve == nullptr)
    return base::Err{"desteklenmeyen EC nokta uzunluğu " + base::decimal(point.size()) +
                     " (yalnız P-256/P-384 sıkıştırılmamış)"};
  auto key = ec_key(curve, point);
  if (!key.ok()) return base::Err{std::string(curve) + " açık anahtar ayrıştırılamadı: " + key.error()};
  const unsigned char* p = signature.data();
  // Decoded only to tell a malformed signature, or one with extra bytes, from a wrong one;
  // digest_verify gets the original bytes and decodes them again.
  std::unique_ptr<ECDSA_SIG, EcdsaSigFree> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(signature.size())));
  if (!sig) return base::Err{"ECDSA imza (DER) ayrıştırılamadı: " + detail::openssl_error("geçersiz imza")};
  if (p != signature.data() + signature.size())
    return base::Err{std::string("ECDSA imza (DER) ayrıştırılamadı: fazladan veri var")};
  // With no hashes the loop does nothing and the signature is refused. A failed attempt clears the
  // error queue, so it cannot disturb the next.
  for (verify::Hash hash : hashes)
    if (digest_verify(key->get(), md_of(hash), signature, data)) return base::ok_status;
  return base::Err{"imza GEÇERSİZ (" + std::string(curve) + " sertifikayla doğrulanamadı)"};
}

verify::Hash ecdsa_curve_hash(const Certificate& cert) {
  // Does not check the length: any size other than 97 yields SHA-256, and ecdsa_verify is what
  // refuses unsupported points.
  return cert.key_bits().size() == 97 ? verify::Hash::sha384 : verify::Hash::sha256;
}

}  // namespace udf_pkcs11
