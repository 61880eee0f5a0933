// Signing without a card, for tests, benchmarks and fuzzers: an RSA key held
// in memory that signs what the card would (PKCS#1 v1.5 padding over the
// bytes handed in, no hashing), certificates made in process, and UDF
// archives around a content.xml and a sign.sgn.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "udf_pkcs11/cms.h"
#include "udf_pkcs11/der.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace udf_pkcs11::testing {

class SoftwareKey {
 public:
  // A new RSA key.
  static SoftwareKey generate_rsa(int bits = 2048);
  // A private key from a PEM file; fails the process when it does not load.
  static SoftwareKey load_pem(const std::string& path);

  EVP_PKEY* get() const { return key_.get(); }
  // The signing callback of this key.
  cms::SignCallback signer() const;

  // A certificate for this key with the given subject common name and serial
  // octets, issued (and signed) by `issuer`, or by itself when none; valid
  // from 2024-01-01 to 2049-12-31.
  der::Buffer certificate(std::string_view common_name, der::Bytes serial, const SoftwareKey* issuer = nullptr,
                          std::string_view issuer_name = "Tavrin Deneme Kök") const;

 private:
  explicit SoftwareKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
  std::shared_ptr<EVP_PKEY> key_;
};

// A UDF archive: content.xml, then any `extra` entries, then sign.sgn when
// given. Level 0 stores the entries.
der::Buffer make_udf(std::string_view content_xml, std::optional<der::Bytes> sign_sgn, int level = 6,
                     std::string_view extra_name = {}, std::string_view extra_data = {});

}  // namespace udf_pkcs11::testing
