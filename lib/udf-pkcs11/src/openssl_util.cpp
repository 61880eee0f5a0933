/*
 * Turns Digest values into OpenSSL methods, hashes whole buffers and reads OpenSSL's error queue;
 * a failed hash ends in a panic, not an error value.
 */
#include "openssl_util.h"

#include <openssl/err.h>

#include "base/panic.h"

namespace udf_pkcs11 {

namespace detail {

const EVP_MD* evp_md(Digest digest) {
  switch (digest) {
    case Digest::sha1:
      return EVP_sha1();
    case Digest::sha256:
      return EVP_sha256();
    case Digest::sha384:
      return EVP_sha384();
    case Digest::sha512:
      return EVP_sha512();
  }
  base::panic("bilinmeyen özet türü");
}

std::string openssl_error(const char* fallback) {
  // Each read removes the oldest entry, so the loop ends with the newest and no old failure can
  // explain a later one.
  unsigned long last = 0;
  while (const unsigned long code = ERR_get_error()) last = code;
  if (last == 0) return fallback;
  const char* reason = ERR_reason_error_string(last);
  return reason != nullptr ? std::string(reason) : std::string(fallback);
}

}  // namespace detail

der::Buffer digest_of(Digest digest, der::Bytes data) {
  der::Buffer out(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  // A one-shot digest fails only when memory runs out.
  if (EVP_Digest(data.data(), data.size(), out.data(), &size, detail::evp_md(digest), nullptr) != 1)
    base::panic("SHA özeti hesaplanamadı");
  // Cut from the largest digest size to the real one, 32 bytes for SHA-256.
  out.resize(size);
  return out;
}

}  // namespace udf_pkcs11
