/*
 * Loads a PKCS#11 module at run time and uses it to find certificates and keys on a card and to
 * sign. Pkcs11::load checks the path, opens the library, fills EntryPoints and initializes the
 * module; the resulting object owns the library and unloads it at the end. Work on a card then
 * goes from a slot to a session, with login before private keys are used. The free functions at
 * the end build on find_objects and get_attribute. Counts and lengths reported by the module are
 * held against limits before buffers are sized from them.
 */
#include "udf_pkcs11/pkcs11.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "udf_pkcs11/certificate.h"
#include "udf_pkcs11/verify.h"

// The GNU form of p11-kit's header: lower-case structure members without
// the compatibility macros, which would rename words such as `value` and
// `count` in all code after the include.
#define CRYPTOKI_GNU 1
#include <p11-kit/pkcs11.h>

namespace udf_pkcs11 {

// Cryptoki's CK_ULONG is the C unsigned long here, and so are the handle
// types of the public header.
static_assert(std::is_same_v<ck_rv_t, unsigned long> && std::is_same_v<ck_slot_id_t, SlotId> &&
              std::is_same_v<ck_session_handle_t, SessionHandle> && std::is_same_v<ck_object_handle_t, ObjectHandle> &&
              std::is_same_v<ck_attribute_type_t, AttributeType>);
// The public header has its own numbers for these constants; a difference from Cryptoki's stops
// the build here instead of sending wrong types to a module.
static_assert(ck::kClass == CKA_CLASS && ck::kValue == CKA_VALUE && ck::kId == CKA_ID &&
              ck::kCertificate == CKO_CERTIFICATE && ck::kPrivateKey == CKO_PRIVATE_KEY);
// "Unavailable" is all ones of that unsigned long: 64 bits here, not 0xFFFFFFFF.
static_assert(CK_UNAVAILABLE_INFORMATION == ~0UL);

// The pointers lead into the loaded library and are valid only until dlclose. Pkcs11::load sets
// all of them before it creates a Pkcs11, so the methods call them without a null check.
struct Pkcs11::EntryPoints {
  CK_C_Initialize initialize = nullptr;
  CK_C_Finalize finalize = nullptr;
  CK_C_GetSlotList get_slot_list = nullptr;
  CK_C_GetTokenInfo get_token_info = nullptr;
  CK_C_OpenSession open_session = nullptr;
  CK_C_CloseSession close_session = nullptr;
  CK_C_Login login = nullptr;
  CK_C_Logout logout = nullptr;
  CK_C_FindObjectsInit find_objects_init = nullptr;
  CK_C_FindObjects find_objects = nullptr;
  CK_C_FindObjectsFinal find_objects_final = nullptr;
  CK_C_GetAttributeValue get_attribute_value = nullptr;
  CK_C_SignInit sign_init = nullptr;
  CK_C_Sign sign = nullptr;
};

namespace {

std::string pkcs11_error(std::string_view step, ck_rv_t rv) {
  char digits[24];
  // At least eight digits, so 0xA0 shows as 0x000000A0; a full 64-bit value takes sixteen and
  // still fits the buffer.
  std::snprintf(digits, sizeof digits, "%08lX", rv);
  return std::string(step) + " başarısız: PKCS#11 hata 0x" + digits;
}

base::Err<std::string> fail(std::string_view step, ck_rv_t rv) { return base::Err{pkcs11_error(step, rv)}; }

std::string loader_error() {
  // dlerror also clears the message it returns, so a second call in a row would find nothing.
  const char* text = dlerror();
  return text != nullptr ? text : "bilinmeyen yükleyici hatası";
}

std::string system_error(int error) {
  char buf[256];
  // The GNU strerror_r returns the text, in `buf` or a static string.
  return strerror_r(error, buf, sizeof buf);
}

// Why a module path is not loaded, or nothing when it may be.
std::optional<std::string> refuse_path(const std::string& path) {
  // The C calls below stop at the first NUL and would look at a shorter path than the one named in
  // messages.
  if (path.find('\0') != std::string::npos) return "yol NUL karakteri içeriyor";
  // A bare name goes to the system loader's own search.
  if (path.find('/') == std::string::npos) return std::nullopt;
  // What a relative path means depends on the current directory of the process.
  if (path.front() != '/') return "göreli yol kabul edilmiyor (tam yol verin)";
  struct stat st {};
  // stat follows symbolic links: packages often install the module as one.
  if (::stat(path.c_str(), &st) != 0) return system_error(errno);
  if (!S_ISREG(st.st_mode)) return "normal bir dosya değil";
  // The module's code runs inside this process, so a file that any user may rewrite is refused.
  if ((st.st_mode & S_IWOTH) != 0) return "başka kullanıcılarca yazılabilir";
  return std::nullopt;
}

template <class F>
bool resolve(void* library, const char* name, F& out, std::string& error) {
  // Drops an older message, so that the text read after a failure belongs to this lookup.
  dlerror();
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    error = std::string(name) + " bulunamadı: " + loader_error();
    return false;
  }
  out = reinterpret_cast<F>(symbol);
  return true;
}

// A module that something else in the process has already initialized is just as usable.
bool initialized(ck_rv_t rv) { return rv == CKR_OK || rv == CKR_CRYPTOKI_ALREADY_INITIALIZED; }

}  // namespace

Pkcs11::Pkcs11(void* library, std::unique_ptr<EntryPoints> functions)
    : library_(library), fn_(std::move(functions)) {}

Pkcs11::~Pkcs11() {
  // Must come before dlclose, since the code of C_Finalize lives in the library. Sessions and
  // handles obtained through this object are of no use afterwards.
  fn_->finalize(nullptr);
  dlclose(library_);
}

base::Result<std::shared_ptr<Pkcs11>> Pkcs11::load(std::string_view path_view) {
  const std::string path(path_view);
  const auto refused = [&path](const std::string& reason) {
    return base::Err{"Middleware yüklenemedi (" + path + "): " + reason};
  };
  if (path.empty()) return refused("yol boş");
  if (const auto reason = refuse_path(path)) return refused(*reason);

  dlerror();
  // RTLD_NOW makes a missing dependency fail here rather than at some later call; RTLD_LOCAL keeps
  // the module's symbols from being used by libraries loaded after it.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return refused(loader_error());

  auto fn = std::make_unique<EntryPoints>();
  std::string error;
  // Stops at the first missing function, which is the one `error` names.
  const bool found = resolve(library, "C_Initialize", fn->initialize, error) &&
                     resolve(library, "C_Finalize", fn->finalize, error) &&
                     resolve(library, "C_GetSlotList", fn->get_slot_list, error) &&
                     resolve(library, "C_GetTokenInfo", fn->get_token_info, error) &&
                     resolve(library, "C_OpenSession", fn->open_session, error) &&
                     resolve(library, "C_CloseSession", fn->close_session, error) &&
                     resolve(library, "C_Login", fn->login, error) &&
                     resolve(library, "C_Logout", fn->logout, error) &&
                     resolve(library, "C_FindObjectsInit", fn->find_objects_init, error) &&
                     resolve(library, "C_FindObjects", fn->find_objects, error) &&
                     resolve(library, "C_FindObjectsFinal", fn->find_objects_final, error) &&
                     resolve(library, "C_GetAttributeValue", fn->get_attribute_value, error) &&
                     resolve(library, "C_SignInit", fn->sign_init, error) &&
                     resolve(library, "C_Sign", fn->sign, error);
  if (!found) {
    // No Pkcs11 exists yet to own the library, so the failure paths from here on close it
    // themselves.
    dlclose(library);
    return base::Err{std::move(error)};
  }

  ck_c_initialize_args args{};
  // Asks the module to lock with the system's own primitives, so that several threads may call it.
  // If it refuses, the second call passes no arguments, which announces that calls will not
  // overlap; the error reported is that of the second call.
  args.flags = CKF_OS_LOCKING_OK;
  args.reserved = nullptr;
  if (!initialized(fn->initialize(&args))) {
    const ck_rv_t second = fn->initialize(nullptr);
    if (!initialized(second)) {
      dlclose(library);
      return fail("C_Initialize (OS_LOCKING+NULL)", second);
    }
  }
  return std::shared_ptr<Pkcs11>(new Pkcs11(library, std::move(fn)));
}

base::Result<std::vector<SlotId>> Pkcs11::slots_with_token() const {
  const base::Err<std::string> none{"Token bulunan slot yok. Kart takılı mı?"};
  unsigned long count = 0;
  // With no list the module only reports the count; the 1 restricts both calls to slots with a
  // token in them.
  if (const ck_rv_t rv = fn_->get_slot_list(1, nullptr, &count); rv != CKR_OK) return fail("C_GetSlotList", rv);
  if (count == 0) return none;
  if (count > kMaxSlots) return base::Err{"C_GetSlotList: modül çok fazla slot bildirdi (" + std::to_string(count) + ")"};
  std::vector<SlotId> slots(count, 0);
  // Carries the capacity in and the number written out.
  unsigned long filled = count;
  if (const ck_rv_t rv = fn_->get_slot_list(1, slots.data(), &filled); rv != CKR_OK)
    return fail("C_GetSlotList", rv);
  // A card pulled between the two calls makes `filled` smaller; without the cut, the zeros left
  // over would pass for slot IDs. If more slots appear instead, the second call fails and its
  // error is returned.
  slots.resize(std::min(count, filled));
  if (slots.empty()) return none;
  return slots;
}

// Needs a slot but no session, so the PIN limits and the locked and last-try flags can be read
// before a login uses up an attempt. A length of 0 in the result means no known bound.
base::Result<TokenPinInfo> Pkcs11::token_info(SlotId slot) const {
  ck_token_info info{};
  if (const ck_rv_t rv = fn_->get_token_info(slot, &info); rv != CKR_OK) return fail("C_GetTokenInfo", rv);
  // CK_UNAVAILABLE_INFORMATION (or anything beyond 32 bits) says nothing
  // about the length: no bound then.
  const auto length = [](unsigned long value) -> std::uint32_t {
    return value > UINT32_MAX ? 0 : static_cast<std::uint32_t>(value);
  };
  TokenPinInfo pin;
  pin.min_pin_len = length(info.min_pin_len);
  pin.max_pin_len = length(info.max_pin_len);
  pin.locked = (info.flags & CKF_USER_PIN_LOCKED) != 0;
  pin.final_try = (info.flags & CKF_USER_PIN_FINAL_TRY) != 0;
  return pin;
}

base::Result<SessionHandle> Pkcs11::open_session(SlotId slot) const {
  ck_session_handle_t session = 0;
  // Cryptoki demands CKF_SERIAL_SESSION. Without the read-write flag the session is read-only,
  // which is enough to search and to sign.
  if (const ck_rv_t rv = fn_->open_session(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session); rv != CKR_OK)
    return fail("C_OpenSession", rv);
  return session;
}

void Pkcs11::close_session(SessionHandle session) const { fn_->close_session(session); }

void Pkcs11::logout(SessionHandle session) const { fn_->logout(session); }

// Cryptoki shares the login state among all sessions this process has with the token, so one
// login, and likewise one logout, affects them all.
base::Status<> Pkcs11::login(SessionHandle session, std::span<const std::uint8_t> pin) const {
  // The module only reads the PIN; Cryptoki's prototype is not const.
  auto* bytes = const_cast<unsigned char*>(pin.data());
  if (const ck_rv_t rv = fn_->login(session, CKU_USER, bytes, pin.size()); rv != CKR_OK) return fail("C_Login", rv);
  return base::ok_status;
}

base::Result<std::vector<ObjectHandle>> Pkcs11::find_objects(SessionHandle session, const Template& criteria) const {
  // Integer values live in CK_ULONGs of their own, byte strings in the
  // template's buffers; both outlive the search.
  std::vector<unsigned long> integers(criteria.size(), 0);
  // Both vectors get their full size before any address is taken; growing them in the loop would
  // move the integers and leave earlier attributes pointing at freed memory.
  std::vector<ck_attribute> attributes(criteria.size());
  for (std::size_t i = 0; i < criteria.size(); ++i) {
    attributes[i].type = criteria[i].type;
    if (const auto* integer = std::get_if<unsigned long>(&criteria[i].value)) {
      integers[i] = *integer;
      attributes[i].value = &integers[i];
      attributes[i].value_len = sizeof(unsigned long);
    } else {
      const auto& bytes = std::get<der::Buffer>(criteria[i].value);
      attributes[i].value = const_cast<std::uint8_t*>(bytes.data());
      attributes[i].value_len = bytes.size();
    }
  }
  if (const ck_rv_t rv = fn_->find_objects_init(session, attributes.data(), attributes.size()); rv != CKR_OK)
    return fail("C_FindObjectsInit", rv);

  std::vector<ObjectHandle> found;
  std::optional<std::string> error;
  // A full batch may have more behind it, so the module is asked again; a short one ends the
  // search. When the matches fill the last batch exactly, one more call returns zero.
  for (;;) {
    ck_object_handle_t batch[kFindBatch] = {};
    unsigned long count = 0;
    if (const ck_rv_t rv = fn_->find_objects(session, batch, kFindBatch, &count); rv != CKR_OK) {
      error = pkcs11_error("C_FindObjects", rv);
      break;
    }
    // More than asked for would mean the module wrote past the batch.
    if (count > kFindBatch) {
      error = "C_FindObjects: modül istenenden fazla nesne bildirdi (" + std::to_string(count) + " > " +
              std::to_string(kFindBatch) + ")";
      break;
    }
    found.insert(found.end(), batch, batch + count);
    // Stops a module that never runs out of objects; exactly kMaxObjects are still accepted.
    if (found.size() > kMaxObjects) {
      error = "C_FindObjects: çok fazla nesne (" + std::to_string(kMaxObjects) + " üstü)";
      break;
    }
    if (count < kFindBatch) break;
  }
  // Every way out of the loop leads here, which is why errors are kept in `error` and not returned
  // at once. The search stays active on the session until this call, and a new C_FindObjectsInit
  // would be refused.
  fn_->find_objects_final(session);
  if (error) return base::Err{std::move(*error)};
  return found;
}

base::Result<std::optional<der::Buffer>> Pkcs11::get_attribute(SessionHandle session, ObjectHandle object,
                                                               AttributeType type) const {
  // The first call has no buffer and only learns the length. A refusal, an empty value or an
  // unavailable one all count as an absent attribute; only a failure of the second call, after a
  // length was given, is an error.
  ck_attribute attribute{type, nullptr, 0};
  const ck_rv_t asked = fn_->get_attribute_value(session, object, &attribute, 1);
  if (asked != CKR_OK || attribute.value_len == 0 || attribute.value_len == CK_UNAVAILABLE_INFORMATION)
    return std::optional<der::Buffer>{};
  if (attribute.value_len > kMaxAttributeLength)
    return base::Err{"C_GetAttributeValue: öznitelik çok uzun (" + std::to_string(attribute.value_len) + " bayt)"};
  der::Buffer value(attribute.value_len, 0);
  attribute.value = value.data();
  if (const ck_rv_t rv = fn_->get_attribute_value(session, object, &attribute, 1); rv != CKR_OK)
    return fail("C_GetAttributeValue", rv);
  // The second call may report fewer bytes than the first; the minimum drops the unused end and
  // never grows the buffer.
  value.resize(std::min<unsigned long>(value.size(), attribute.value_len));
  return std::optional<der::Buffer>(std::move(value));
}

base::Result<der::Buffer> Pkcs11::sign(SessionHandle session, ObjectHandle key, der::Bytes data) const {
  // This mechanism pads and signs but does not hash, so `data` must already be the encoded
  // DigestInfo and not the document.
  ck_mechanism mechanism{CKM_RSA_PKCS, nullptr, 0};
  if (const ck_rv_t rv = fn_->sign_init(session, &mechanism, key); rv != CKR_OK) return fail("C_SignInit", rv);
  auto* input = const_cast<unsigned char*>(data.data());
  unsigned long length = 0;
  // Asking for the length leaves the signing operation active, so the second C_Sign needs no new
  // C_SignInit.
  if (const ck_rv_t rv = fn_->sign(session, input, data.size(), nullptr, &length); rv != CKR_OK)
    return fail("C_Sign (uzunluk)", rv);
  if (length > kMaxSignatureLength)
    return base::Err{"C_Sign (uzunluk): imza çok uzun (" + std::to_string(length) + " bayt)"};
  der::Buffer signature(length, 0);
  unsigned long written = length;
  if (const ck_rv_t rv = fn_->sign(session, input, data.size(), signature.data(), &written); rv != CKR_OK)
    return fail("C_Sign", rv);
  // The length asked for first may be an upper bound, so the signature is cut to what was written.
  signature.resize(std::min(length, written));
  return signature;
}

// Returns the first certificate that allows document signing, or else the first that can be parsed
// at all. An object without a value or with an unreadable one is skipped, but an error from
// get_attribute ends the whole search.
base::Result<SigningCertificate> find_signing_certificate(const Pkcs11& module, SessionHandle session) {
  const std::vector<ObjectHandle> objects =
      TRY(module.find_objects(session, {{ck::kClass, ck::kCertificate}}));
  if (objects.empty()) return base::Err{std::string("Kartta sertifika (CKO_CERTIFICATE) bulunamadı.")};
  std::optional<SigningCertificate> fallback;
  for (const ObjectHandle object : objects) {
    std::optional<der::Buffer> value = TRY(module.get_attribute(session, object, ck::kValue));
    if (!value) continue;
    const auto certificate = Certificate::parse(*value);
    if (!certificate.ok()) continue;
    // The ID may be absent; it is what find_private_key uses to match the key to this certificate.
    std::optional<der::Buffer> id = TRY(module.get_attribute(session, object, ck::kId));
    SigningCertificate found{std::move(*value), std::move(id)};
    if (certificate->allows_document_signing()) return found;
    if (!fallback) fallback = std::move(found);
  }
  if (fallback) return std::move(*fallback);
  return base::Err{std::string("İmza sertifikası bulunamadı.")};
}

// A certificate and its key share the same CKA_ID. Without an ID the first private key found is
// taken. Tokens show private objects only after login, so a search before it may find nothing.
base::Result<ObjectHandle> find_private_key(const Pkcs11& module, SessionHandle session,
                                            std::optional<der::Bytes> id) {
  Template criteria{{ck::kClass, ck::kPrivateKey}};
  if (id) criteria.push_back({ck::kId, der::Buffer(id->begin(), id->end())});
  const std::vector<ObjectHandle> keys = TRY(module.find_objects(session, criteria));
  if (keys.empty()) return base::Err{std::string("İmza sertifikasıyla eşleşen özel anahtar bulunamadı.")};
  return keys.front();
}

base::Result<std::vector<SigningCard>> list_signing_cards(std::string_view module_path) {
  // The module is released on return, so a SigningCard carries copies and an index but no session
  // or object handle.
  const std::shared_ptr<Pkcs11> module = TRY(Pkcs11::load(module_path));
  const std::vector<SlotId> slots = TRY(module->slots_with_token());
  std::vector<SigningCard> cards;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const auto session = module->open_session(slots[i]);
    // A card that cannot be opened or has no usable certificate is passed over, so that it does
    // not hide the others; the call fails only if none is left.
    if (!session.ok()) continue;
    auto certificate = find_signing_certificate(*module, *session);
    // Closed before the result is looked at, so that a failed search does not leave the session
    // open.
    module->close_session(*session);
    if (!certificate.ok()) continue;
    auto [subject, serial] = verify::cert_summary(certificate->der);
    // The summary has to be taken before the certificate bytes are moved away. `i` is the position
    // in the list from slots_with_token, not a slot ID, and may point elsewhere once cards are
    // added or removed.
    cards.push_back({std::move(certificate->der), std::move(subject), std::move(serial), i});
  }
  if (cards.empty()) return base::Err{std::string("İmza sertifikalı kart bulunamadı.")};
  return cards;
}

}  // namespace udf_pkcs11
