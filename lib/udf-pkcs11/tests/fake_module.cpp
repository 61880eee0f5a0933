// A PKCS#11 module for the tests: the fourteen functions the signing code
// calls, driven by a JSON script and writing a call log, to show what a
// software token cannot: locked PINs, failing or over-long answers, odd slot
// layouts. Keys sign with OpenSSL (PKCS#1 v1.5 over the bytes handed in).
//
// FAKE_PKCS11_SCRIPT names the script, read at every C_Initialize:
//   {
//     "initialize": [rv, ...],       results of the successive C_Initialize calls (then 0)
//     "fail": {"C_Login": rv, ...},  a function that always answers rv
//     "fail_second": {"C_GetSlotList": rv},  its second call answers rv
//     "slot_count": n,               count answered by the length query of C_GetSlotList
//     "find_count": n,               count answered by every C_FindObjects (writing at most max)
//     "sign_length": n,              length answered by the length query of C_Sign
//     "slots": [{
//       "id": n, "flags": n, "min_pin": n, "max_pin": n,
//       "pin": "…",                  else any PIN logs in
//       "objects": [{"class": 1|3, "count": n, "id": "hex",
//                    "value_file": path, "key_file": path,
//                    "value_length": n, "value_length_rv": rv, "id_unavailable": true}]
//     }]
//   }
// FAKE_PKCS11_LOG names the log: one line per call, appended.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Must stand before the include: it makes p11-kit's header declare the lower-case names used
// below, such as ck_rv_t and the value_len member.
#define CRYPTOKI_GNU 1
#include <p11-kit/pkcs11.h>

namespace {

using json = nlohmann::json;
using Bytes = std::vector<unsigned char>;

// One scripted token object. Its handle is not stored: it follows from the position in
// Slot::objects.
struct Object {
  unsigned long klass = 0;
  // Unset differs from empty: without an id, CKA_ID is answered as an invalid attribute type and
  // no search by id can match the object.
  std::optional<Bytes> id;
  Bytes value;
  std::string key_file;
  // Replaces only the answer to the length query of CKA_VALUE. The read still delivers the bytes
  // of value, so the two answers can be made to disagree.
  std::optional<unsigned long> value_length;
  unsigned long value_length_rv = CKR_OK;
  // Takes precedence over id when the attribute is read, while a search still compares the real
  // id. An object can thus be found by an id that it then will not show.
  bool id_unavailable = false;
};

struct Slot {
  unsigned long id = 0;
  unsigned long flags = 0;
  unsigned long min_pin = 0, max_pin = 0;
  // Unset means that C_Login accepts whatever PIN it is given.
  std::optional<std::string> pin;
  std::vector<Object> objects;
};

// One state for the whole process, without a lock. There is a single search and a single signing
// key, shared by all sessions, so interleaved operations overwrite each other.
struct State {
  json script;
  std::vector<Slot> slots;
  // Index into the script's "initialize" array. C_Finalize sets it back to 0, and the script is
  // loaded when it is 0.
  int initialize_calls = 0;
  // Calls per name as counted by scripted_failure, cleared when the script is loaded.
  std::map<std::string, int> calls;
  // The running search: session, class and id wanted, next object.
  std::optional<unsigned long> search_class;
  std::optional<Bytes> search_id;
  std::size_t search_next = 0;
  bool searching = false;
  // Handle left by C_SignInit. It survives the length query and failed attempts and is dropped
  // after a successful C_Sign.
  std::optional<unsigned long> sign_key;
};

State& state() {
  static State s;
  return s;
}

void log(const std::string& line) {
  const char* path = std::getenv("FAKE_PKCS11_LOG");
  if (path == nullptr) return;
  // The file is opened for each line with O_APPEND, so lines add up over several loads of the
  // module. If it cannot be opened the line is dropped and the PKCS#11 call goes on.
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

Bytes unhex(const std::string& text) {
  Bytes out;
  // Takes pairs of digits: "0aff" gives 0A FF, and an odd last digit is ignored. Writing i + 1 <
  // size() avoids the unsigned wrap that size() - 1 would cause on empty text. A pair that does
  // not start with a hex digit makes stoi throw.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

std::string hex(const unsigned char* data, std::size_t size) {
  std::string out;
  char buf[3];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", data[i]);
    out += buf;
  }
  return out;
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields empty bytes, not an error.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The scripted failure of a function, counting its calls.
std::optional<unsigned long> scripted_failure(const std::string& name) {
  State& s = state();
  // The call is counted before the script is consulted. "fail" wins over "fail_second", which hits
  // call 2 alone. For C_GetSlotList, asked for the count and then for the list, call 1 is the
  // query and call 2 the fill.
  const int call = ++s.calls[name];
  if (s.script.contains("fail") && s.script["fail"].contains(name)) return s.script["fail"][name].get<unsigned long>();
  if (call == 2 && s.script.contains("fail_second") && s.script["fail_second"].contains(name))
    return s.script["fail_second"][name].get<unsigned long>();
  return std::nullopt;
}

void load_script() {
  State& s = state();
  s.slots.clear();
  s.calls.clear();
  const char* path = std::getenv("FAKE_PKCS11_SCRIPT");
  // The last argument turns parse exceptions off. A missing or malformed script comes back as a
  // discarded value and is replaced by an empty object, since the value() lookups that follow need
  // an object. The module then has no slots.
  s.script = path != nullptr ? json::parse(std::ifstream(path), nullptr, false) : json::object();
  if (s.script.is_discarded()) s.script = json::object();
  for (const json& js : s.script.value("slots", json::array())) {
    Slot slot;
    slot.id = js.value("id", 0UL);
    slot.flags = js.value("flags", 0UL);
    slot.min_pin = js.value("min_pin", 0UL);
    slot.max_pin = js.value("max_pin", 0UL);
    if (js.contains("pin")) slot.pin = js["pin"].get<std::string>();
    for (const json& jo : js.value("objects", json::array())) {
      Object object;
      object.klass = jo.value("class", 0UL);
      // contains() keeps an absent id apart from an empty one, which value() with a default would
      // merge.
      if (jo.contains("id")) object.id = unhex(jo["id"].get<std::string>());
      // The value is read while loading; key_file is only remembered here and opened on each
      // C_Sign.
      if (jo.contains("value_file")) object.value = read_file(jo["value_file"].get<std::string>());
      object.key_file = jo.value("key_file", std::string());
      if (jo.contains("value_length")) object.value_length = jo["value_length"].get<unsigned long>();
      object.value_length_rv = jo.value("value_length_rv", static_cast<unsigned long>(CKR_OK));
      object.id_unavailable = jo.value("id_unavailable", false);
      const int count = jo.value("count", 1);
      // Copies differ only in their handle: "count": 12 as the first entry gives handles 1 to 12,
      // and 0 leaves the object out.
      for (int i = 0; i < count; ++i) slot.objects.push_back(object);
    }
    s.slots.push_back(std::move(slot));
  }
}

// Sessions are 100 + the slot's position; objects 1 + their position.
Slot* slot_of_session(ck_session_handle_t session) {
  State& s = state();
  // The lower bound is tested first because session - 100 is unsigned and would wrap. Session 102
  // is slots[2]. Handles are computed and not tracked, so one stays valid after C_CloseSession.
  if (session < 100 || session - 100 >= s.slots.size()) return nullptr;
  return &s.slots[session - 100];
}

Object* object_of(ck_session_handle_t session, ck_object_handle_t handle) {
  Slot* slot = slot_of_session(session);
  // Handle 0 is PKCS#11's invalid handle. As handles start at 1, one equal to size() still names
  // the last object.
  if (slot == nullptr || handle == 0 || handle > slot->objects.size()) return nullptr;
  return &slot->objects[handle - 1];
}

bool matches(const Object& object) {
  const State& s = state();
  // An unset criterion filters nothing, so a search with an empty template returns all objects of
  // the slot.
  if (s.search_class && object.klass != *s.search_class) return false;
  if (s.search_id && object.id != s.search_id) return false;
  return true;
}

}  // namespace

extern "C" {

ck_rv_t C_Initialize(void* init_args) {
  State& s = state();
  const int call = s.initialize_calls++;
  // Later calls without a C_Finalize in between keep the slots and call counts already loaded.
  if (call == 0) load_script();
  std::string line = "C_Initialize ";
  if (init_args == nullptr) {
    line += "null";
  } else {
    const auto* args = static_cast<const ck_c_initialize_args*>(init_args);
    // "os_locking" needs the flags to be exactly CKF_OS_LOCKING_OK; an additional flag is logged
    // as odd.
    line += args->flags == CKF_OS_LOCKING_OK && args->create_mutex == nullptr && args->reserved == nullptr
                ? "os_locking"
                : "odd_arguments";
  }
  log(line);
  const json results = s.script.value("initialize", json::array());
  // With two scripted results, calls 1 and 2 return them and call 3 returns CKR_OK.
  if (static_cast<std::size_t>(call) < results.size()) return results[call].get<unsigned long>();
  return CKR_OK;
}

ck_rv_t C_Finalize(void* reserved) {
  log(reserved == nullptr ? "C_Finalize" : "C_Finalize odd_argument");
  // The next C_Initialize counts as the first again: it reloads the script and takes the first
  // scripted result. Slots and call counts stay as they are until then.
  state().initialize_calls = 0;
  return CKR_OK;
}

ck_rv_t C_GetSlotList(unsigned char token_present, ck_slot_id_t* list, unsigned long* count) {
  const State& s = state();
  log("C_GetSlotList present=" + std::to_string(token_present) + (list == nullptr ? " query" : " fill"));
  if (const auto rv = scripted_failure("C_GetSlotList")) return *rv;
  // slot_count changes this answer only. With two slots and slot_count 1, a caller that allocates
  // one entry gets CKR_BUFFER_TOO_SMALL from the fill; with slot_count 5 the fill corrects the
  // count to 2.
  if (list == nullptr) {
    *count = s.script.value("slot_count", static_cast<unsigned long>(s.slots.size()));
    return CKR_OK;
  }
  if (*count < s.slots.size()) return CKR_BUFFER_TOO_SMALL;
  for (std::size_t i = 0; i < s.slots.size(); ++i) list[i] = s.slots[i].id;
  *count = s.slots.size();
  return CKR_OK;
}

ck_rv_t C_GetTokenInfo(ck_slot_id_t slot_id, struct ck_token_info* info) {
  log("C_GetTokenInfo slot=" + std::to_string(slot_id));
  if (const auto rv = scripted_failure("C_GetTokenInfo")) return *rv;
  for (const Slot& slot : state().slots) {
    if (slot.id != slot_id) continue;
    // PKCS#11 text fields are padded with blanks and not terminated by a NUL. Numeric fields that
    // are not set below hold blank bytes as well.
    std::memset(info, ' ', sizeof *info);
    info->flags = slot.flags;
    info->min_pin_len = slot.min_pin;
    info->max_pin_len = slot.max_pin;
    return CKR_OK;
  }
  return CKR_SLOT_ID_INVALID;
}

ck_rv_t C_OpenSession(ck_slot_id_t slot_id, ck_flags_t flags, void* application, ck_notify_t notify,
                      ck_session_handle_t* session) {
  log("C_OpenSession slot=" + std::to_string(slot_id) + " flags=" + std::to_string(flags) +
      (application != nullptr || notify != nullptr ? " callbacks" : ""));
  if (const auto rv = scripted_failure("C_OpenSession")) return *rv;
  const State& s = state();
  // The handle comes from the position, not the id: slot id 7 in second place gives session 101.
  // If ids repeat, the first slot wins.
  for (std::size_t i = 0; i < s.slots.size(); ++i) {
    if (s.slots[i].id != slot_id) continue;
    *session = 100 + i;
    return CKR_OK;
  }
  return CKR_SLOT_ID_INVALID;
}

ck_rv_t C_CloseSession(ck_session_handle_t session) {
  log("C_CloseSession session=" + std::to_string(session));
  return CKR_OK;
}

ck_rv_t C_Login(ck_session_handle_t session, ck_user_type_t user, unsigned char* pin, unsigned long pin_len) {
  // The log gets the PIN's length, never the PIN.
  log("C_Login session=" + std::to_string(session) + " user=" + std::to_string(user) +
      " length=" + std::to_string(pin_len));
  if (const auto rv = scripted_failure("C_Login")) return *rv;
  const Slot* slot = slot_of_session(session);
  if (slot == nullptr) return CKR_SESSION_HANDLE_INVALID;
  // The length is passed explicitly because PKCS#11 PINs carry no terminating NUL.
  if (slot->pin && std::string(reinterpret_cast<const char*>(pin), pin_len) != *slot->pin) return CKR_PIN_INCORRECT;
  return CKR_OK;
}

ck_rv_t C_Logout(ck_session_handle_t session) {
  // No login state exists, so objects can still be searched and keys used afterwards.
  log("C_Logout session=" + std::to_string(session));
  return CKR_OK;
}

ck_rv_t C_FindObjectsInit(ck_session_handle_t session, struct ck_attribute* templ, unsigned long count) {
  State& s = state();
  std::string line = "C_FindObjectsInit session=" + std::to_string(session);
  // Criteria of the previous search must go, or a template without a class or id would inherit
  // them.
  s.search_class.reset();
  s.search_id.reset();
  for (unsigned long i = 0; i < count; ++i) {
    const ck_attribute& a = templ[i];
    if (a.type == CKA_CLASS) {
      // An integer attribute is one CK_ULONG: any other length is the
      // caller's ABI fault.
      if (a.value_len != sizeof(unsigned long)) {
        line += " class_length=" + std::to_string(a.value_len);
        // The search then runs without a class filter, and the log line shows the odd length for
        // the test to catch.
        continue;
      }
      unsigned long klass = 0;
      std::memcpy(&klass, a.value, sizeof klass);
      s.search_class = klass;
      line += " class=" + std::to_string(klass);
    } else if (a.type == CKA_ID) {
      // Copied, since the template belongs to the caller and is used again by later C_FindObjects
      // calls. Attribute types other than class and id are passed over without a trace in the log.
      s.search_id = Bytes(static_cast<const unsigned char*>(a.value), static_cast<const unsigned char*>(a.value) + a.value_len);
      line += " id=" + hex(s.search_id->data(), s.search_id->size());
    }
  }
  log(line);
  if (const auto rv = scripted_failure("C_FindObjectsInit")) return *rv;
  if (slot_of_session(session) == nullptr) return CKR_SESSION_HANDLE_INVALID;
  s.searching = true;
  s.search_next = 0;
  return CKR_OK;
}

ck_rv_t C_FindObjects(ck_session_handle_t session, ck_object_handle_t* objects, unsigned long max, unsigned long* count) {
  State& s = state();
  if (const auto rv = scripted_failure("C_FindObjects")) {
    log("C_FindObjects max=" + std::to_string(max) + " failed");
    return *rv;
  }
  Slot* slot = slot_of_session(session);
  if (slot == nullptr || !s.searching) return CKR_OPERATION_NOT_INITIALIZED;
  unsigned long written = 0;
  // search_next outlives the call, so a search can be drained in portions: with three matches and
  // max 2, the calls give 2, 1 and then 0 handles.
  while (written < max && s.search_next < slot->objects.size()) {
    const std::size_t index = s.search_next++;
    if (matches(slot->objects[index])) objects[written++] = index + 1;
  }
  *count = s.script.value("find_count", written);
  // The logged count is the answered one. With find_count in the script it may exceed max and the
  // number of handles really written.
  log("C_FindObjects max=" + std::to_string(max) + " count=" + std::to_string(*count));
  return CKR_OK;
}

ck_rv_t C_FindObjectsFinal(ck_session_handle_t session) {
  log("C_FindObjectsFinal session=" + std::to_string(session));
  state().searching = false;
  return CKR_OK;
}

ck_rv_t C_GetAttributeValue(ck_session_handle_t session, ck_object_handle_t handle, struct ck_attribute* templ,
                            unsigned long count) {
  Object* object = object_of(session, handle);
  // One attribute per call is supported; another count gets the same answer as an unknown handle,
  // and neither is logged.
  if (object == nullptr || count != 1) return CKR_OBJECT_HANDLE_INVALID;
  ck_attribute& a = templ[0];
  char type[16];
  std::snprintf(type, sizeof type, "0x%lx", a.type);
  log("C_GetAttributeValue object=" + std::to_string(handle) + " type=" + type + (a.value == nullptr ? " query" : " read"));
  // Query and read share one counter, so "fail_second" lets the first length query through and
  // fails the read after it.
  if (const auto rv = scripted_failure("C_GetAttributeValue")) return *rv;

  const Bytes* value = nullptr;
  if (a.type == CKA_VALUE && object->klass == CKO_CERTIFICATE) {
    // Both overrides look at a.value, so they touch the length query and leave the read alone.
    if (a.value == nullptr && object->value_length_rv != CKR_OK) return object->value_length_rv;
    if (a.value == nullptr && object->value_length) {
      a.value_len = *object->value_length;
      return CKR_OK;
    }
    value = &object->value;
  } else if (a.type == CKA_ID && object->id_unavailable) {
    // Success is returned together with the "unavailable" length: a caller that looks only at the
    // return value would take it for a size.
    a.value_len = CK_UNAVAILABLE_INFORMATION;
    return CKR_OK;
  } else if (a.type == CKA_ID && object->id) {
    value = &*object->id;
  }
  // Reached for a certificate-only CKA_VALUE asked of a key, an absent id and all other attribute
  // types.
  if (value == nullptr) {
    a.value_len = CK_UNAVAILABLE_INFORMATION;
    return CKR_ATTRIBUTE_TYPE_INVALID;
  }
  if (a.value != nullptr) {
    // value_len keeps the caller's figure here; it is set to the real size on success.
    if (a.value_len < value->size()) return CKR_BUFFER_TOO_SMALL;
    std::memcpy(a.value, value->data(), value->size());
  }
  a.value_len = value->size();
  return CKR_OK;
}

ck_rv_t C_SignInit(ck_session_handle_t session, struct ck_mechanism* mechanism, ck_object_handle_t key) {
  log("C_SignInit session=" + std::to_string(session) + " mechanism=" + std::to_string(mechanism->mechanism) +
      " parameter_length=" + std::to_string(mechanism->parameter_len) + " key=" + std::to_string(key));
  if (const auto rv = scripted_failure("C_SignInit")) return *rv;
  const Object* object = object_of(session, key);
  // The key is checked before the mechanism, so a wrong handle wins if both are wrong.
  if (object == nullptr || object->klass != CKO_PRIVATE_KEY) return CKR_KEY_HANDLE_INVALID;
  if (mechanism->mechanism != CKM_RSA_PKCS) return CKR_MECHANISM_INVALID;
  state().sign_key = key;
  return CKR_OK;
}

#ifndef FAKE_PKCS11_WITHOUT_SIGN
// Called twice per signature: a null buffer asks for the length, the second call signs. Built with
// FAKE_PKCS11_WITHOUT_SIGN, the module lacks this symbol.
ck_rv_t C_Sign(ck_session_handle_t session, unsigned char* data, unsigned long data_len, unsigned char* signature,
               unsigned long* signature_len) {
  State& s = state();
  log(std::string("C_Sign ") + (signature == nullptr ? "query" : "sign") + " data_length=" + std::to_string(data_len));
  // The length query has a script name of its own, so either step can be made to fail alone, with
  // separate call counts.
  if (const auto rv = scripted_failure(signature == nullptr ? "C_Sign (uzunluk)" : "C_Sign")) return *rv;
  const Object* object = s.sign_key ? object_of(session, *s.sign_key) : nullptr;
  if (object == nullptr) return CKR_OPERATION_NOT_INITIALIZED;
  FILE* file = std::fopen(object->key_file.c_str(), "r");
  if (file == nullptr) return CKR_DEVICE_ERROR;
  EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (key == nullptr) return CKR_DEVICE_ERROR;
  ck_rv_t rv = CKR_OK;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  std::size_t length = 0;
  // No digest is set on the context, so OpenSSL pads the bytes as they come: the caller has to
  // supply the complete DigestInfo. The call with a null buffer only yields the length.
  if (ctx == nullptr || EVP_PKEY_sign_init(ctx) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_sign(ctx, nullptr, &length, data, data_len) != 1) {
    rv = CKR_DEVICE_ERROR;
  } else if (signature == nullptr) {
    *signature_len = s.script.value("sign_length", static_cast<unsigned long>(length));
  } else if (*signature_len < length) {
    // The key stays selected, so the caller may retry with a larger buffer.
    rv = CKR_BUFFER_TOO_SMALL;
  } else if (EVP_PKEY_sign(ctx, signature, &length, data, data_len) != 1) {
    rv = CKR_DEVICE_ERROR;
  } else {
    *signature_len = length;
    // A signature ends the operation: another C_Sign needs a new C_SignInit.
    s.sign_key.reset();
  }
  // All paths after the key was loaded meet here; EVP_PKEY_CTX_free accepts null, which covers a
  // failed context.
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  return rv;
}
#endif

}  // extern "C"
