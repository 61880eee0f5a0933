// Smart-card access through a PKCS#11 (Cryptoki) module that the user names
// by its path: the module wrapper, the choice of the signing certificate and
// of its private key, and the listing of the cards that can sign.
//
// The module is called with the Linux ABI of Cryptoki as p11-kit's
// pkcs11.h declares it: CK_ULONG and every type built on it (return values,
// flags, slot, session and object handles, attribute and mechanism types)
// are the C `unsigned long` (64 bits here) and structures keep the natural
// alignment. The Windows layout (32-bit CK_ULONG, structures packed to one
// byte) would make every structure handed to a Linux module wrong, and the
// module would read and write past the fields it was given.
//
// No module state survives a command: each one loads the module, initialises
// it, and finalises and unloads it when the last holder lets go. A module
// runs its code inside this process, so `load` refuses paths whose file
// could be swapped under the user (see there).
//
// Every failure is a Turkish text that goes to the page unchanged; a
// function of the module that fails reads
// "{step} başarısız: PKCS#11 hata 0x{value}" (the value in at least eight
// upper-case hexadecimal digits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "udf_pkcs11/der.h"

namespace udf_pkcs11 {

// Cryptoki's CK_ULONG-based handles and types (see the ABI note above).
using SlotId = unsigned long;
using SessionHandle = unsigned long;
using ObjectHandle = unsigned long;
using AttributeType = unsigned long;

// The standard values this code uses.
namespace ck {
inline constexpr unsigned long kClass = 0x0;        // CKA_CLASS
inline constexpr unsigned long kValue = 0x11;       // CKA_VALUE
inline constexpr unsigned long kId = 0x102;         // CKA_ID
inline constexpr unsigned long kCertificate = 1;    // CKO_CERTIFICATE
inline constexpr unsigned long kPrivateKey = 3;     // CKO_PRIVATE_KEY
}  // namespace ck

// What the token says about its user PIN.
struct TokenPinInfo {
  std::uint32_t min_pin_len = 0;  // 0 when the token does not say
  bool locked = false;            // CKF_USER_PIN_LOCKED
  bool final_try = false;         // CKF_USER_PIN_FINAL_TRY
  std::uint32_t max_pin_len = 0;  // 0: no upper bound
  bool operator==(const TokenPinInfo&) const = default;
};

// One search criterion: an attribute with an integer (CK_ULONG) or byte
// string value.
struct TemplateAttribute {
  AttributeType type = 0;
  std::variant<unsigned long, der::Buffer> value;
};
using Template = std::vector<TemplateAttribute>;

// Caps on what a module may make this code allocate or loop over.
inline constexpr unsigned long kFindBatch = 32;            // handles asked per C_FindObjects
inline constexpr std::size_t kMaxObjects = 4096;           // handles of one search
inline constexpr unsigned long kMaxSlots = 1024;           // slots with a token
inline constexpr unsigned long kMaxAttributeLength = 1 << 20;
inline constexpr unsigned long kMaxSignatureLength = 1 << 16;

class Pkcs11 {
 public:
  // Loads the module at `path` and initialises it.
  //
  // A bare file name ("opensc-pkcs11.so") is looked up along the system's
  // library search path. A path with "/" must be absolute (a relative one
  // would depend on the starting folder) and name, after symbolic links, a
  // regular file (a FIFO would block the loader) that other users cannot
  // write. Any refusal or loader failure reads
  // "Middleware yüklenemedi ({path}): {reason}"; a missing function
  // "{name} bulunamadı: {loader text}". Initialisation is tried with OS
  // locking and then with no arguments; when both fail the module is
  // unloaded without C_Finalize.
  static base::Result<std::shared_ptr<Pkcs11>> load(std::string_view path);

  // Calls C_Finalize and unloads the module.
  ~Pkcs11();
  Pkcs11(const Pkcs11&) = delete;
  Pkcs11& operator=(const Pkcs11&) = delete;

  // The slots that hold a token, in the module's order; never empty
  // ("Token bulunan slot yok. Kart takılı mı?").
  base::Result<std::vector<SlotId>> slots_with_token() const;
  base::Result<TokenPinInfo> token_info(SlotId slot) const;
  // A read-only serial session.
  base::Result<SessionHandle> open_session(SlotId slot) const;
  // Results ignored: used on the way out, whatever happened before.
  void close_session(SessionHandle session) const;
  void logout(SessionHandle session) const;
  // C_Login as the user with the PIN bytes as they are.
  base::Status<> login(SessionHandle session, std::span<const std::uint8_t> pin) const;
  // Every object matching the template; C_FindObjectsFinal always follows
  // a successful C_FindObjectsInit. A module that reports more handles
  // than asked for in one call, or more than kMaxObjects in all, fails.
  base::Result<std::vector<ObjectHandle>> find_objects(SessionHandle session, const Template& criteria) const;
  // None when the module does not give the attribute (the length query
  // fails, or answers 0 or CK_UNAVAILABLE_INFORMATION); an attribute
  // longer than kMaxAttributeLength fails.
  base::Result<std::optional<der::Buffer>> get_attribute(SessionHandle session, ObjectHandle object,
                                                         AttributeType type) const;
  // CKM_RSA_PKCS with the key over `data` (the caller's DigestInfo).
  base::Result<der::Buffer> sign(SessionHandle session, ObjectHandle key, der::Bytes data) const;

  struct EntryPoints;

 private:
  Pkcs11(void* library, std::unique_ptr<EntryPoints> functions);

  void* library_;
  std::unique_ptr<EntryPoints> fn_;
};

// The certificate a card signs with: the DER of its CKA_VALUE and its CKA_ID
// when the object has one.
struct SigningCertificate {
  der::Buffer der;
  std::optional<der::Buffer> id;
};

// The first certificate object whose key usage allows both digitalSignature
// and nonRepudiation, else the first certificate that parses at all.
// Objects whose value cannot be read or parsed are passed over.
base::Result<SigningCertificate> find_signing_certificate(const Pkcs11& module, SessionHandle session);

// The private key with the certificate's CKA_ID, or without one the first
// private key of the token.
base::Result<ObjectHandle> find_private_key(const Pkcs11& module, SessionHandle session,
                                            std::optional<der::Bytes> id);

// A card that can sign, as the listing shows it.
struct SigningCard {
  der::Buffer certificate;
  std::string subject;  // common name of the certificate's subject ("?" when none)
  std::string serial;   // serial text
  // Position of the card's slot among all slots with a token, counted over
  // the slots skipped too: the index to sign with.
  std::size_t slot_index = 0;
};

// Every slot whose token holds a signing certificate, without logging in.
// Slots whose session does not open or whose certificate is not found are
// passed over; no card at all is "İmza sertifikalı kart bulunamadı.".
base::Result<std::vector<SigningCard>> list_signing_cards(std::string_view module_path);

}  // namespace udf_pkcs11
