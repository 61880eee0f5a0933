// ECDSA checks beside the public rsa_verify.
#pragma once

#include <span>

#include "udf_pkcs11/certificate.h"
#include "udf_pkcs11/verify.h"

namespace udf_pkcs11 {

// ECDSA over `data`: the curve follows the length of the public key's bytes
// (65: an uncompressed P-256 point, 97: P-384); valid when the signature
// holds with any of `hashes`, tried in order.
base::Status<> ecdsa_verify(const Certificate& certificate, der::Bytes signature, der::Bytes data,
                            std::span<const verify::Hash> hashes);

// The hash that belongs to the key's curve: SHA-256 for P-256, SHA-384 for
// P-384.
verify::Hash ecdsa_curve_hash(const Certificate& certificate);

}  // namespace udf_pkcs11
