/*
 * Wraps OpenSSL and the ZIP writer into helpers that return finished DER and archive bytes.
 * Failures while making keys, certificates or archives end the process through die(), so callers
 * have no error to handle; the signing callback alone reports failure as a Result.
 */
#include "udf_pkcs11_testing/software_key.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>

#include "zip/archive.h"

namespace udf_pkcs11::testing {

namespace {

// Being noreturn, it lets callers use a pointer straight after the null test that leads here.
[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "udf_pkcs11_testing: %s\n", what);
  std::abort();
}

// Gives a view without copying, so the text must outlive it.
der::Bytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The length is passed because a string_view need not end in a null. The -1 appends the entry and
// the 0 puts it in a set of its own.
void add_common_name(X509_NAME* name, std::string_view cn) {
  if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.data()),
                                 static_cast<int>(cn.size()), -1, 0) != 1)
    die("ad yazılamadı");
}

}  // namespace

SoftwareKey SoftwareKey::generate_rsa(int bits) {
  EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned int>(bits));
  if (key == nullptr) die("RSA anahtarı üretilemedi");
  return SoftwareKey(std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free));
}

SoftwareKey SoftwareKey::load_pem(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) die("anahtar dosyası açılamadı");
  EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  // Closed before the key is tested, so both outcomes release the file.
  std::fclose(f);
  if (key == nullptr) die("anahtar okunamadı");
  return SoftwareKey(std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free));
}

cms::SignCallback SoftwareKey::signer() const {
  // The callback holds its own share of the key and may outlive the SoftwareKey.
  std::shared_ptr<EVP_PKEY> key = key_;
  return [key](der::Bytes digest_info) -> base::Result<der::Buffer> {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    std::size_t size = 0;
    // No digest is set on the context, so the input is padded as it comes and must already be a
    // full DigestInfo. Padding takes at least 11 octets: a 2048-bit key accepts at most 256 - 11 =
    // 245. The null output only asks for the size.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_sign(ctx.get(), nullptr, &size, digest_info.data(), digest_info.size()) != 1)
      return base::Err{std::string("yazılım anahtarı imzalayamadı")};
    der::Buffer signature(size);
    if (EVP_PKEY_sign(ctx.get(), signature.data(), &size, digest_info.data(), digest_info.size()) != 1)
      return base::Err{std::string("yazılım anahtarı imzalayamadı")};
    // The first size is an upper bound; the second call sets the real one.
    signature.resize(size);
    return signature;
  };
}

der::Buffer SoftwareKey::certificate(std::string_view common_name, der::Bytes serial, const SoftwareKey* issuer,
                                     std::string_view issuer_name) const {
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  // Read as an unsigned number: octets 00 01 are encoded as 01, and 80 as 00 80.
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_bin2bn(serial.data(), static_cast<int>(serial.size()), nullptr),
                                                 BN_free);
  if (!cert || !bn || X509_set_version(cert.get(), 2) != 1 ||
      BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get())) == nullptr)
    die("sertifika kurulamadı");
  add_common_name(X509_get_subject_name(cert.get()), common_name);
  // A self-signed certificate repeats its subject as issuer and ignores issuer_name.
  add_common_name(X509_get_issuer_name(cert.get()), issuer == nullptr ? common_name : issuer_name);
  // Two-digit years from 50 mean 19xx, so 49 is the last this form can hold. Signing comes last
  // because it covers all fields set before.
  if (ASN1_TIME_set_string(X509_getm_notBefore(cert.get()), "240101000000Z") != 1 ||
      ASN1_TIME_set_string(X509_getm_notAfter(cert.get()), "491231235959Z") != 1 ||
      X509_set_pubkey(cert.get(), key_.get()) != 1 ||
      X509_sign(cert.get(), (issuer == nullptr ? this : issuer)->get(), EVP_sha256()) == 0)
    die("sertifika imzalanamadı");
  unsigned char* out = nullptr;
  // With a null pointer OpenSSL allocates the output, which is copied and then freed here.
  const int size = i2d_X509(cert.get(), &out);
  if (size <= 0) die("sertifika yazılamadı");
  der::Buffer der(out, out + size);
  OPENSSL_free(out);
  return der;
}

der::Buffer make_udf(std::string_view content_xml, std::optional<der::Bytes> sign_sgn, int level,
                     std::string_view extra_name, std::string_view extra_data) {
  zip::ArchiveWriter writer;
  zip::EntryOptions options;
  options.level = level;
  // After a failed add the later ones are skipped, and the failure is reported once, after
  // finish().
  bool ok = writer.add("content.xml", bytes_of(content_xml), options).ok();
  if (!extra_name.empty()) ok = ok && writer.add(extra_name, bytes_of(extra_data), options).ok();
  if (sign_sgn) ok = ok && writer.add("sign.sgn", *sign_sgn, options).ok();
  auto bytes = writer.finish();
  if (!ok || !bytes.ok()) die("arşiv yazılamadı");
  return std::move(bytes).value();
}

}  // namespace udf_pkcs11::testing
