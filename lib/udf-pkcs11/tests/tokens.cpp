/*
 * Builds token setups out of files and environment variables. Each constructor writes its file
 * into the object's own folder before exporting the path, and each destructor unsets what was
 * exported. The variables belong to the whole process, so two live objects of one class share the
 * newer setting, and destroying either clears it. SoftHSM tokens come from command-line tools,
 * where a non-zero exit becomes an exception carrying the tool's output.
 */
#include "tokens.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace sig_test {

namespace {

void must(const std::string& command) {
  const RunResult r = run(command);
  if (r.status != 0) throw std::runtime_error(command + " başarısız:\n" + r.output);
}

std::string sq(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// The initialisers take paths from dir_, which works because dir_ is declared before script_ and
// log_ and so is constructed first.
FakeModule::FakeModule(nlohmann::json script) : script_(dir_.file("script.json")), log_(dir_.file("calls.log")) {
  set_script(script);
  ::setenv("FAKE_PKCS11_SCRIPT", script_.c_str(), 1);
  ::setenv("FAKE_PKCS11_LOG", log_.c_str(), 1);
}

FakeModule::~FakeModule() {
  ::unsetenv("FAKE_PKCS11_SCRIPT");
  ::unsetenv("FAKE_PKCS11_LOG");
}

void FakeModule::set_script(const nlohmann::json& script) { write_file(script_, script.dump()); }

// A log that does not exist yet gives an empty list, since the stream fails to open and the loop
// never runs.
std::vector<std::string> FakeModule::take_calls() {
  std::vector<std::string> lines;
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(log_.c_str());
  return lines;
}

// Unlike take_calls(), this leaves the log in place, so earlier calls keep counting until the log
// is taken.
bool FakeModule::called(const std::string& prefix) {
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

nlohmann::json FakeModule::certificate_object(const std::string& cert_id, const std::string& id) {
  nlohmann::json object = {{"class", 1}, {"value_file", Pki::get().dir().file(cert_id + ".der")}};
  if (!id.empty()) object["id"] = id;
  (void)cert(cert_id);  // made on first use
  return object;
}

nlohmann::json FakeModule::key_object(const std::string& key_name, const std::string& id) {
  nlohmann::json object = {{"class", 3}, {"key_file", Pki::get().key(key_name).path}};
  if (!id.empty()) object["id"] = id;
  return object;
}

// The key is looked up through the certificate's own record, and both entries use the default id,
// which is what pairs them.
nlohmann::json FakeModule::card(unsigned long slot_id, const std::string& cert_id, const std::string& pin) {
  return {{"id", slot_id},
          {"min_pin", 4},
          {"max_pin", 8},
          {"pin", pin},
          {"objects", {certificate_object(cert_id), key_object(cert(cert_id).key)}}};
}

SoftHsm::SoftHsm() : conf_(dir_.file("softhsm2.conf")) {
  const std::string tokens = dir_.file("tokens");
  must("mkdir " + tokens);
  write_file(conf_, "directories.tokendir = " + tokens + "\nobjectstore.backend = file\nlog.level = ERROR\n");
  ::setenv("SOFTHSM2_CONF", conf_.c_str(), 1);
}

SoftHsm::~SoftHsm() { ::unsetenv("SOFTHSM2_CONF"); }

std::string SoftHsm::module_path() { return "/usr/lib/softhsm/libsofthsm2.so"; }

// The token has to be initialised first, because the two later commands find it by its label.
void SoftHsm::add_card(const std::string& label, const std::string& cert_id, const std::string& pin) {
  const Cert& c = cert(cert_id);
  const std::string env = "SOFTHSM2_CONF=" + sq(conf_) + " ";
  must(env + "softhsm2-util --init-token --free --label " + sq(label) + " --pin " + sq(pin) +
       " --so-pin 87654321");
  must(env + "softhsm2-util --import " + Pki::get().key(c.key).path + " --token " + sq(label) +
       " --label anahtar --id 01 --pin " + sq(pin));
  const std::string der = dir_.fresh("cert");
  write_file(der, c.der);
  must(env + "pkcs11-tool --module " + module_path() + " --token-label " + sq(label) + " --login --pin " +
       sq(pin) + " --write-object " + der + " --type cert --id 01 --label sertifika");
}

std::string asn1parse(const Buffer& der) {
  Workdir dir;
  const std::string in = dir.file("in.der");
  write_file(in, der);
  const RunResult r = run("openssl asn1parse -inform DER -in " + in);
  return r.status == 0 ? r.output : "";
}

}  // namespace sig_test
