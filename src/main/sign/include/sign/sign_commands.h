// The signature commands of the page: listing the cards, signing the saved
// document, verifying and removing its signatures. A file is only ever
// replaced whole, through the atomic writer, and only by bytes that were
// checked first; on any failure it keeps its old content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/dispatcher.h"
#include "bridge/records.h"
#include "udf_pkcs11/verify.h"

namespace tavrin_app {

// The reply record of a verification.
SignatureStatus signature_status_record(const udf_pkcs11::verify::SignatureStatus& status);

// The cards of the module that can sign, each marked when its certificate
// (issuer and serial) has already signed the file at `path`. A file that is
// absent or cannot be read counts as unsigned; only the listing fails.
base::Result<std::vector<CardInfo>> sign_list_cards(std::string_view dll, std::optional<std::string_view> path);

// Signs the file at `path` as a further signer and answers the
// verification of the bytes written. A sign.sgn that cannot be read or
// decoded is refused before the card is touched ("mevcut sign.sgn
// okunamadı: {error}", "mevcut sign.sgn parse: {error}"), since
// co-signing would drop the others' signatures. See pkcs11_sign for the
// card's refusals.
base::Result<udf_pkcs11::verify::SignatureStatus> sign_udf_file(const std::string& path, std::string_view dll,
                                                                std::string_view pin, std::uint64_t slot);

// Rewrites the file at `path` without its sign.sgn and answers the
// verification of the bytes written.
base::Result<udf_pkcs11::verify::SignatureStatus> remove_signature(const std::string& path);

// The verification of the file at `path`; fails only when it cannot be
// read, with the system's text ("No such file or directory (os error 2)").
base::Result<udf_pkcs11::verify::SignatureStatus> verify_signature(const std::string& path);
// The same as its JSON record.
base::Result<std::string> verify_signature_json(const std::string& path);

// The command bodies as the dispatcher runs them. Each logs its failure
// (never an argument); sign_udf_file wipes its PIN argument, and the body
// text it came in, before it returns.
Reply sign_list_cards_command(const Call& call);
Reply sign_udf_file_command(const Call& call);
Reply remove_signature_command(const Call& call);
Reply verify_signature_command(const Call& call);

// Registers the four bodies; done once while the program starts.
base::Status<> register_sign_commands(Dispatcher& dispatcher);

}  // namespace tavrin_app
