// The body of the `verify_signature` command and the reply record it
// answers.
#pragma once

#include <string>

#include "base/result.h"
#include "udf_pkcs11/verify.h"

namespace tavrin_app {

// The SignatureStatus record as compact JSON, keys in their fixed order:
// signed, valid, signer, serial, signed_at, signers (each with name, issuer,
// serial, signed_at, cert_not_before, cert_not_after, cert_time_warning),
// error.
std::string signature_status_json(const udf_pkcs11::verify::SignatureStatus& status);

// Reads the whole file at `path` and answers the record of its signatures.
// Fails only when the file cannot be read, with the system's text for the
// failure ("No such file or directory (os error 2)").
base::Result<std::string> verify_signature_json(const std::string& path);

}  // namespace tavrin_app
