// Signing a UDF file's bytes with a smart card: the guarded session (the
// PIN policy before any login, logout and close whatever happens), the work
// inside it, and the rebuilt archive with the new sign.sgn as its last
// entry. Nothing here touches the file on disk.
//
// The PIN is never logged and never kept: the one copy made for the login
// is wiped as soon as the module has it, also when the login fails.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "udf_pkcs11/cms.h"
#include "udf_pkcs11/der.h"
#include "udf_pkcs11/pkcs11.h"
#include "udf_pkcs11/verify.h"

namespace tavrin_app {

// An open session on a loaded module.
struct SessionContext {
  std::shared_ptr<udf_pkcs11::Pkcs11> module;
  udf_pkcs11::SessionHandle session = 0;
};

// What the signing callback needs: the session and the signing
// certificate's CKA_ID, by which its private key is found.
struct CardSignContext {
  SessionContext session;
  std::optional<udf_pkcs11::der::Buffer> key_id;
};

// The card's PKCS#1 v1.5 signature over `digest_info` with the key that
// belongs to the certificate.
base::Result<udf_pkcs11::der::Buffer> card_sign(const CardSignContext& context, udf_pkcs11::der::Bytes digest_info);

// The UDF bytes with one more signer: every entry but sign.sgn copied in
// stored order (decompressed and deflated again, dated 1980-01-01 00:00:00,
// mode 0100644), then the new sign.sgn. The new signer's signature is
// checked in the finished bytes before they are handed out, so that a card
// that signs with another key than its certificate's (or signs wrongly)
// never gets its result written; the signatures already in the file are
// carried as they are, valid or not.
//
// Failures: "ZIP: {error}", "content.xml yok", the archive's own texts,
// "mevcut sign.sgn okunamadı: {error}" for a sign.sgn that cannot be read
// (others' signatures would be lost), the signature format's texts, and the
// check's text.
base::Result<udf_pkcs11::der::Buffer> build_signed_udf(udf_pkcs11::der::Bytes udf,
                                                        udf_pkcs11::der::Bytes certificate_der,
                                                        const udf_pkcs11::cms::SignCallback& sign);

// The work of a session after the PIN policy: the login (which sets
// `logged_in`), the signing certificate, the refusal of a signer who has
// already signed (same issuer and serial), and build_signed_udf.
base::Result<udf_pkcs11::der::Buffer> sign_in_session(const SessionContext& context, std::string_view pin,
                                                       bool& logged_in,
                                                       const std::vector<udf_pkcs11::verify::ExistingSigner>& existing,
                                                       udf_pkcs11::der::Bytes udf);

// The guarded signing session. Before any login, in this order: an empty
// PIN (the module is not even loaded), the module and its slots, the slot
// index, a locked PIN, the last try, a PIN shorter or longer (in UTF-8
// bytes) than the token allows. These checks keep a wrong-length attempt
// from lowering the retry counter, and keep the login away from a card
// that reports its last try. Then a session, sign_in_session, and in every
// case logout (after a successful login only) and close.
base::Result<udf_pkcs11::der::Buffer> pkcs11_sign(std::string_view module_path, std::string_view pin,
                                                   std::uint64_t slot_index,
                                                   const std::vector<udf_pkcs11::verify::ExistingSigner>& existing,
                                                   udf_pkcs11::der::Bytes udf);

}  // namespace tavrin_app
