// Who signed: common names, certificate summaries and the signer list of an
// existing sign.sgn.
#include <string_view>

#include "base/utf8.h"
#include "signed_data.h"
#include "udf_pkcs11/oids.h"
#include "udf_pkcs11/verify.h"
#include "zip/archive.h"

namespace udf_pkcs11::verify {

using der::Bytes;
using der::Reader;
using der::Tlv;

namespace {

// Walks the sets of the name in stored order and stops at the first usable common name. An error
// means broken structure up to that point; an empty optional means a well-formed name without one.
base::Result<std::optional<std::string>> first_common_name(Bytes name) {
  const Tlv top = TRY(der::parse_single(name));
  if (top.tag != der::tag::kSequence) return base::Err{std::string("Name SEQUENCE değil")};
  Reader rdns = TRY(Reader(name).enter(top));
  while (!rdns.at_end()) {
    const Tlv rdn = TRY(rdns.expect(der::tag::kSet));
    Reader atvs = TRY(rdns.enter(rdn));
    while (!atvs.at_end()) {
      const Tlv atv = TRY(atvs.expect(der::tag::kSequence));
      Reader r = TRY(atvs.enter(atv));
      const Bytes type = TRY(r.expect(der::tag::kOid)).content;
      const Tlv value = TRY(r.next());
      TRY(r.finish());
      if (!oid::equal(type, oid::kCommonName)) continue;
      // A common name in another string type is passed over, and the search goes on to later ones.
      if (value.tag != der::tag::kPrintableString && value.tag != der::tag::kUtf8String) continue;
      const std::string_view raw(reinterpret_cast<const char*>(value.content.data()), value.content.size());
      if (base::is_valid_utf8(raw)) return std::optional<std::string>(std::string(raw));
      // Octets that are not valid UTF-8 take a decode and encode round trip instead of making the
      // name fail.
      return std::optional<std::string>(base::encode_utf8(base::decode_utf8(raw)));
    }
  }
  return std::optional<std::string>{};
}

}  // namespace

std::string subject_cn(Bytes name) {
  auto cn = first_common_name(name);
  if (!cn.ok() || !*cn) return "?";
  return **cn;
}

std::pair<std::string, std::string> cert_summary(Bytes certificate_der) {
  const auto cert = Certificate::parse(certificate_der);
  if (!cert.ok()) return {"?", ""};
  return {subject_cn(cert->subject()), serial_text(cert->serial())};
}

// Lists signers without checking signatures. An empty list can mean unsigned, unreadable or
// undecodable, as each failure returns the same.
std::vector<ExistingSigner> read_sign_sgn(Bytes udf_file) {
  auto archive = zip::Archive::open(udf_file);
  if (!archive.ok()) return {};
  const auto index = archive->find("sign.sgn");
  if (!index) return {};
  const auto bytes = archive->read(*index);
  if (!bytes.ok()) return {};
  const auto info = detail::decode_content_info(*bytes);
  if (!info.ok() || !oid::equal(info->content_type, oid::kSignedData)) return {};
  const auto data = detail::decode_signed_data(info->content);
  if (!data.ok() || !data->certificate_set) return {};

  std::vector<ExistingSigner> signers;
  for (const detail::SignerInfo& si : data->signers) {
    // This form carries no issuer or serial, which the list entry needs.
    if (si.sid.by_key_id) continue;
    const Certificate* cert = detail::find_certificate(*data, si.sid);
    if (cert == nullptr) continue;
    // The issuer is copied because the decoded views end with the local bytes on return.
    signers.push_back({subject_cn(cert->subject()), serial_text(si.sid.serial),
                       der::Buffer(si.sid.issuer.begin(), si.sid.issuer.end())});
  }
  return signers;
}

}  // namespace udf_pkcs11::verify
