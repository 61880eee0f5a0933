// The SHA digests the signatures use (OpenSSL's).
#pragma once

#include "udf_pkcs11/der.h"

namespace udf_pkcs11 {

enum class Digest { sha1, sha256, sha384, sha512 };

der::Buffer digest_of(Digest digest, der::Bytes data);

}  // namespace udf_pkcs11
