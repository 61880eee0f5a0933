// Small owners and helpers around OpenSSL: handles freed by their holders,
// digest methods, and the text of the last OpenSSL error.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "udf_pkcs11/der.h"
#include "udf_pkcs11/digest.h"

namespace udf_pkcs11::detail {

struct X509NameFree {
  void operator()(X509_NAME* p) const { X509_NAME_free(p); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using X509NamePtr = std::unique_ptr<X509_NAME, X509NameFree>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

const EVP_MD* evp_md(Digest digest);

// The reason of the most recent OpenSSL error, and the queue emptied;
// `fallback` when the queue holds none.
std::string openssl_error(const char* fallback);

}  // namespace udf_pkcs11::detail
