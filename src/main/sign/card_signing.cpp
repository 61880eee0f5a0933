/*
 * Adds one signature to a UDF archive with a key that stays behind a PKCS#11 module. pkcs11_sign
 * first runs the checks that need no login, then opens a session and hands it to sign_in_session,
 * which logs in, picks the certificate and gives build_signed_udf a callback into card_sign. The
 * archive is rebuilt in memory and comes back only after its new signer verifies. Most failures
 * return early through TRY, so the cleanup sits in pkcs11_sign alone, and the logged_in flag tells
 * it whether a logout is due.
 */
#include "sign/card_signing.h"

#include <string.h>

#include <algorithm>
#include <span>

#include "zip/archive.h"

namespace tavrin_app {

namespace pk = udf_pkcs11;
using pk::der::Buffer;
using pk::der::Bytes;

namespace {

// The PIN as the module gets it, in a buffer of our own that is wiped on
// every way out.
class PinCopy {
 public:
  // Built from the whole range at once, so the vector never grows and leaves no shorter buffer
  // with PIN bytes behind.
  explicit PinCopy(std::string_view pin) : bytes_(pin.begin(), pin.end()) {}
  ~PinCopy() {
    // explicit_bzero, because a plain memset on memory about to be freed may be optimized away.
    if (!bytes_.empty()) explicit_bzero(bytes_.data(), bytes_.size());
  }
  PinCopy(const PinCopy&) = delete;
  PinCopy& operator=(const PinCopy&) = delete;

  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// An entry that cannot be opened at all (as against one whose data turns
// out broken when read).
bool openable(const zip::Entry& entry) {
  return !entry.encrypted() && (entry.method == zip::kMethodStored || entry.method == zip::kMethodDeflated);
}

}  // namespace

base::Result<Buffer> card_sign(const CardSignContext& context, Bytes digest_info) {
  const pk::Pkcs11& module = *context.session.module;
  std::optional<Bytes> id;
  if (context.key_id) id = Bytes(*context.key_id);
  const pk::ObjectHandle key = TRY(pk::find_private_key(module, context.session.session, id));
  return module.sign(context.session.session, key, digest_info);
}

base::Result<Buffer> build_signed_udf(Bytes udf, Bytes certificate_der, const pk::cms::SignCallback& sign) {
  auto archive = zip::Archive::open(udf);
  if (!archive.ok()) return base::Err{"ZIP: " + archive.error()};
  const auto content_index = archive->find("content.xml");
  // An encrypted content.xml, or one packed by a method other than stored or deflate, gets the
  // same answer as an absent one.
  if (!content_index || !openable(archive->entry(*content_index))) return base::Err{std::string("content.xml yok")};
  const Buffer content = TRY(archive->read(*content_index));

  std::optional<Buffer> existing;
  if (const auto sign_index = archive->find("sign.sgn")) {
    auto bytes = archive->read(*sign_index);
    if (!bytes.ok()) return base::Err{"mevcut sign.sgn okunamadı: " + bytes.error()};
    existing = std::move(bytes).value();
  }
  // The view points into `existing`, which therefore has to stay alive and unchanged until
  // sign_content returns.
  std::optional<Bytes> existing_view;
  if (existing) existing_view = Bytes(*existing);
  // The signature covers the decompressed bytes of content.xml, so deflating them again below does
  // not affect it.
  const Buffer sign_sgn = TRY(pk::cms::sign_content(content, certificate_der, existing_view, sign));

  // Every entry with the default options: deflate, 1980-01-01 00:00:00, a
  // regular rw-r--r-- file.
  const zip::EntryOptions options;
  zip::ArchiveWriter writer;
  for (std::size_t i = 0; i < archive->size(); ++i) {
    const zip::Entry& entry = archive->entry(i);
    // The old signers are not lost here: they went into sign_content and are part of the new
    // sign.sgn.
    if (entry.name == "sign.sgn") continue;
    // content.xml was read once already: its bytes are the ones signed.
    if (i == *content_index) {
      TRY(writer.add(entry.name, content, options));
      continue;
    }
    const Buffer bytes = TRY(archive->read(i));
    TRY(writer.add(entry.name, bytes, options));
  }
  // Added after the loop, so it ends up last wherever it stood: content.xml, sign.sgn, a.png
  // becomes content.xml, a.png, sign.sgn.
  TRY(writer.add("sign.sgn", sign_sgn, options));
  Buffer signed_udf = TRY(writer.finish());

  const pk::Certificate certificate = TRY(pk::Certificate::parse(certificate_der));
  TRY(pk::verify::verify_signer(signed_udf, certificate));
  return signed_udf;
}

base::Result<Buffer> sign_in_session(const SessionContext& context, std::string_view pin, bool& logged_in,
                                     const std::vector<pk::verify::ExistingSigner>& existing, Bytes udf) {
  {
    // Wiped when the block ends, whatever the login answered.
    const PinCopy copy(pin);
    auto login = context.module->login(context.session, copy.bytes());
    if (!login.ok()) return base::Err{std::move(login).error()};
  }
  // Set before the next step that can fail; otherwise an error below would make the caller skip
  // the logout.
  logged_in = true;

  auto found = pk::find_signing_certificate(*context.module, context.session);
  if (!found.ok()) return base::Err{std::move(found).error()};
  pk::SigningCertificate& signing = *found;
  const auto [name, serial] = pk::verify::cert_summary(signing.der);
  const pk::Certificate certificate = TRY(pk::Certificate::parse(signing.der));
  if (std::ranges::any_of(existing, [&](const auto& signer) { return pk::verify::is_signer(signer, certificate); }))
    return base::Err{name + " belgeyi ZATEN imzalamış — aynı imzacı ikinci kez imzalayamaz."};

  // Only the id is moved out of `signing`; its der is still needed in the call below.
  const CardSignContext sign_context{context, std::move(signing.id)};
  // The lambda refers to sign_context on this stack frame, so the callback must not be kept beyond
  // this call.
  return build_signed_udf(udf, signing.der,
                          [&sign_context](Bytes digest_info) { return card_sign(sign_context, digest_info); });
}

base::Result<Buffer> pkcs11_sign(std::string_view module_path, std::string_view pin, std::uint64_t slot_index,
                                 const std::vector<pk::verify::ExistingSigner>& existing, Bytes udf) {
  if (pin.empty()) return base::Err{std::string("PIN boş — kart riske atılmaması için login yapılmadı.")};
  const std::shared_ptr<pk::Pkcs11> module = TRY(pk::Pkcs11::load(module_path));
  // slot_index is a position in this list, not a PKCS#11 slot id: with tokens in slots 0 and 7,
  // index 1 means slot 7 and index 2 is refused.
  const std::vector<pk::SlotId> slots = TRY(module->slots_with_token());
  if (slot_index >= slots.size()) return base::Err{std::string("Seçilen kart slotu yok (kart çıkarıldı mı?)")};
  const pk::SlotId slot = slots[slot_index];

  const pk::TokenPinInfo info = TRY(module->token_info(slot));
  if (info.locked) return base::Err{std::string("PIN KİLİTLİ — login yapılmadı.")};
  if (info.final_try)
    return base::Err{std::string(
        "SON DENEME HAKKI: yanlış PIN kartı KALICI kilitler — login yapılmadı. Önce kart aracıyla doğru PIN girip "
        "sayacı sıfırlayın.")};
  // The PIN is UTF-8 text: its length is counted in bytes, as the card does.
  if (pin.size() < info.min_pin_len)
    return base::Err{std::string("PIN çok kısa — yanlış-uzunluk denemesi sayacı düşürmesin diye login yapılmadı.")};
  // A maximum of 0 sets no upper limit. With limits 4 and 8, three bytes are refused above and
  // nine here.
  if (info.max_pin_len != 0 && pin.size() > info.max_pin_len)
    return base::Err{std::string("PIN çok uzun — login yapılmadı.")};

  const pk::SessionHandle session = TRY(module->open_session(slot));
  bool logged_in = false;
  // Kept in a variable instead of going through TRY, since a failure must still reach the logout
  // and the close below.
  auto result = sign_in_session({module, session}, pin, logged_in, existing, udf);
  if (logged_in) module->logout(session);
  module->close_session(session);
  return result;
}

}  // namespace tavrin_app
