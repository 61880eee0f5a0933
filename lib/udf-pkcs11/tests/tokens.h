// Tokens for the smart-card tests: scripts and call logs of the fake module
// (fake_module.cpp), and SoftHSM2 tokens made per test with softhsm2-util
// and pkcs11-tool.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kit.h"

namespace sig_test {

// The fake module with a script of its own and its call log, both in a
// folder of the test; the environment points the module at them while the
// object lives.
class FakeModule {
 public:
  explicit FakeModule(nlohmann::json script = nlohmann::json::object());
  ~FakeModule();
  FakeModule(const FakeModule&) = delete;
  FakeModule& operator=(const FakeModule&) = delete;

  static std::string path() { return TAVRIN_FAKE_PKCS11; }
  void set_script(const nlohmann::json& script);
  // The log's lines so far, and the log emptied.
  std::vector<std::string> take_calls();
  // Whether any logged call begins with `prefix`.
  bool called(const std::string& prefix);
  Workdir& dir() { return dir_; }

  // A slot with a card: its certificate (kit id) with CKA_ID "01", and the
  // matching private key with the same id.
  static nlohmann::json card(unsigned long slot_id, const std::string& cert_id, const std::string& pin = "1234");
  // The object entries of that card, to build others from.
  static nlohmann::json certificate_object(const std::string& cert_id, const std::string& id = "01");
  static nlohmann::json key_object(const std::string& key_name, const std::string& id = "01");

 private:
  Workdir dir_;
  std::string script_, log_;
};

// SoftHSM2 with a token folder of its own; SOFTHSM2_CONF points at it while
// the object lives.
class SoftHsm {
 public:
  SoftHsm();
  ~SoftHsm();
  SoftHsm(const SoftHsm&) = delete;
  SoftHsm& operator=(const SoftHsm&) = delete;

  static std::string module_path();
  // An initialised token holding the key and the certificate of a kit
  // certificate id, both under CKA_ID "01".
  void add_card(const std::string& label, const std::string& cert_id, const std::string& pin);
  const std::string& conf() const { return conf_; }

 private:
  Workdir dir_;
  std::string conf_;
};

// What `openssl asn1parse` says of DER bytes, or "" when it fails.
std::string asn1parse(const Buffer& der);

}  // namespace sig_test
