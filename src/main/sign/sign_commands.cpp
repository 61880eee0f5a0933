/*
 * Runs the signature commands on files and turns their results into replies. The inner functions
 * take a path, read the whole file and work on the bytes in memory; signing and removal then
 * replace the file through write_atomic and answer with the verification of the same bytes they
 * wrote. The `_command` functions take the arguments from a Call and wrap the outcome as a Reply,
 * for three of them through answer(). Before a card is used, sign_udf_file has to check the
 * existing sign.sgn. register_sign_commands binds the bodies to the command names.
 */
#include "sign/sign_commands.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "agent_core/os_error.h"
#include "platform/atomic_write.h"
#include "platform/log.h"
#include "sign/card_signing.h"
#include "udf_pkcs11/cms.h"
#include "udf_pkcs11/pkcs11.h"
#include "zip/archive.h"

namespace tavrin_app {

namespace pk = udf_pkcs11;
using agent_core::os_error_text;

namespace {

base::Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
  // A path with a NUL byte would name another file once cut short.
  if (path.find('\0') != std::string::npos) return base::Err{os_error_text(EINVAL)};
  // O_CLOEXEC keeps the descriptor from passing to a program started meanwhile by another thread.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Err{os_error_text(errno)};
  struct stat st {};
  std::vector<std::uint8_t> bytes;
  // The size is only a hint for the allocation. The loop reads until end of file, so a file that
  // reports size 0 or grows meanwhile is still read to its end.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the call before any data came; reading again loses nothing.
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return base::Err{os_error_text(error)};
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

// The file's sign.sgn must be readable and decodable before a card is
// asked to co-sign: the new file carries the existing signers as they are.
// A file that is no archive is left to the signing step to report.
base::Status<> check_existing_signature(pk::der::Bytes udf) {
  auto archive = zip::Archive::open(udf);
  if (!archive.ok()) return base::ok_status;
  const auto index = archive->find("sign.sgn");
  if (!index) return base::ok_status;
  const auto bytes = archive->read(*index);
  if (!bytes.ok()) return base::Err{"mevcut sign.sgn okunamadı: " + bytes.error()};
  return pk::cms::check_existing(*bytes);
}

// Overwrites a secret that the call still holds (the decoded argument and
// the body it came in), so that it does not linger in freed memory. The
// strings belong to the dispatcher's call, which does not use them again.
void wipe(std::string_view secret) {
  // The const_cast needs memory that is really writable, so a view of a string literal must not be
  // passed. The length stays the same and the bytes become NUL, after which a wiped body no longer
  // parses as JSON.
  if (!secret.empty()) explicit_bzero(const_cast<char*>(secret.data()), secret.size());
}

// `done` is logged when the command changed the file.
Reply answer(std::string_view command, base::Result<pk::verify::SignatureStatus> status,
             std::string_view done = {}) {
  // The same error text goes to the log and to the page.
  if (!status.ok()) {
    log_line(std::string(command) + " başarısız: " + status.error());
    return Reply::error(status.error());
  }
  // A command that passes no `done` text, such as verify_signature, logs nothing on success.
  if (!done.empty()) log_line(std::string(command) + ": " + std::string(done));
  return Reply::of_record(signature_status_record(*status));
}

}  // namespace

SignatureStatus signature_status_record(const pk::verify::SignatureStatus& status) {
  SignatureStatus record;
  record.signed_ = status.signed_;
  record.valid = status.valid;
  record.signer = status.signer;
  record.serial = status.serial;
  record.signed_at = status.signed_at;
  record.signers.reserve(status.signers.size());
  // The braces fill the signer record by position, so their order has to follow the record's
  // fields; several are texts, and a swap could compile unnoticed.
  for (const auto& s : status.signers)
    record.signers.push_back(
        {s.name, s.issuer, s.serial, s.signed_at, s.cert_not_before, s.cert_not_after, s.cert_time_warning});
  record.error = status.error;
  return record;
}

base::Result<std::vector<CardInfo>> sign_list_cards(std::string_view dll, std::optional<std::string_view> path) {
  std::vector<pk::verify::ExistingSigner> existing;
  if (path) {
    // On a read error `existing` stays empty, and every card is then listed as not having signed.
    if (const auto bytes = read_whole_file(std::string(*path)); bytes.ok()) existing = pk::verify::read_sign_sgn(*bytes);
  }
  const std::vector<pk::SigningCard> cards = TRY(pk::list_signing_cards(dll));
  std::vector<CardInfo> infos;
  infos.reserve(cards.size());
  for (const pk::SigningCard& card : cards) {
    // A card whose certificate does not parse is still listed, but cannot be matched and so is
    // unmarked.
    const auto certificate = pk::Certificate::parse(card.certificate);
    const bool already = certificate.ok() && std::ranges::any_of(existing, [&](const auto& signer) {
                           return pk::verify::is_signer(signer, *certificate);
                         });
    // The slot index is what the page sends back as `slot` when it asks for a signature.
    infos.push_back({card.subject, card.serial, card.slot_index, already});
  }
  return infos;
}

base::Result<pk::verify::SignatureStatus> sign_udf_file(const std::string& path, std::string_view dll,
                                                        std::string_view pin, std::uint64_t slot) {
  const std::vector<std::uint8_t> bytes = TRY(read_whole_file(path));
  TRY(check_existing_signature(bytes));
  // read_sign_sgn gives a plain list and no error, so the check above must come first to report a
  // sign.sgn that cannot be used.
  const std::vector<pk::verify::ExistingSigner> existing = pk::verify::read_sign_sgn(bytes);
  const std::vector<std::uint8_t> signed_udf = TRY(pkcs11_sign(dll, pin, slot, existing, bytes));
  // Up to here the file has only been read; each earlier failure returns before this write.
  TRY(write_atomic(path, signed_udf));
  return pk::verify::verify_udf(signed_udf);
}

base::Result<pk::verify::SignatureStatus> remove_signature(const std::string& path) {
  const std::vector<std::uint8_t> bytes = TRY(read_whole_file(path));
  // Bytes that are no ZIP archive fail here, before the write. An archive without content.xml
  // passes, is rewritten, and has that reported in the status instead.
  const std::vector<std::uint8_t> unsigned_udf = TRY(pk::verify::remove_sign_entry(bytes));
  TRY(write_atomic(path, unsigned_udf));
  return pk::verify::verify_udf(unsigned_udf);
}

base::Result<pk::verify::SignatureStatus> verify_signature(const std::string& path) {
  const std::vector<std::uint8_t> bytes = TRY(read_whole_file(path));
  // Missing or invalid signatures are no failure: they come back inside the status.
  return pk::verify::verify_udf(bytes);
}

base::Result<std::string> verify_signature_json(const std::string& path) {
  const pk::verify::SignatureStatus status = TRY(verify_signature(path));
  return to_json(signature_status_record(status));
}

Reply sign_list_cards_command(const Call& call) {
  // Without a path there is no file to compare with, and no card is marked.
  auto cards = sign_list_cards(call.args().string("dll"), call.args().optional_string("path"));
  if (!cards.ok()) {
    log_line("sign_list_cards başarısız: " + cards.error());
    return Reply::error(cards.error());
  }
  return Reply::json(to_json(*cards));
}

Reply sign_udf_file_command(const Call& call) {
  // A reference, not a copy: the wipe below has to reach the argument's own memory.
  const std::string& pin = call.args().string("pin");
  // The destructor runs on every way out, but only after the return expression is evaluated, so
  // the PIN stays readable while signing runs and is gone once the reply is ready.
  struct Wipe {
    const Call& call;
    const std::string& pin;
    ~Wipe() {
      wipe(pin);
      wipe(call.body().json_text());
    }
  } wipe_on_return{call, pin};
  return answer("sign_udf_file", sign_udf_file(call.args().string("path"), call.args().string("dll"), pin,
                                               call.args().u64("slot")),
                "dosya imzalandı");
}

Reply remove_signature_command(const Call& call) {
  return answer("remove_signature", remove_signature(call.args().string("path")), "imzalar kaldırıldı");
}

Reply verify_signature_command(const Call& call) {
  return answer("verify_signature", verify_signature(call.args().string("path")));
}

base::Status<> register_sign_commands(Dispatcher& dispatcher) {
  // TRY stops at the first name that cannot be set; the bodies set before it are not taken back.
  TRY(dispatcher.set_body("sign_list_cards", sign_list_cards_command));
  TRY(dispatcher.set_body("sign_udf_file", sign_udf_file_command));
  TRY(dispatcher.set_body("remove_signature", remove_signature_command));
  TRY(dispatcher.set_body("verify_signature", verify_signature_command));
  return base::ok_status;
}

}  // namespace tavrin_app
