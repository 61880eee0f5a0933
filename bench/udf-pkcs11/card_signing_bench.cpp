// Signing and unsigning the generated 300-page document: the archive work
// without a card (rebuilding every entry, the signature format, the check
// of the new signer), the token's own calls through SoftHSM2, and the whole
// commands with the file written. The goal is under 200 ms for signing and
// for removal, the token's calls apart.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kit.h"
#include "sign/card_signing.h"
#include "sign/sign_commands.h"
#include "tokens.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "udf_pkcs11/cms.h"
#include "udf_pkcs11/pkcs11.h"
#include "udf_pkcs11/verify.h"
#include "udf_pkcs11_testing/software_key.h"

namespace {

using sig_test::Buffer;
namespace pk = udf_pkcs11;

const std::string kPin = "12345678";

const Buffer& document() {
  static const Buffer bytes = udf_io::write::write_udf(udf_model::testing::generate_pages(300)).value();
  return bytes;
}

const Buffer& certificate() { return sig_test::cert("card_a").der; }

pk::cms::SignCallback software_signer() {
  static const auto key = pk::testing::SoftwareKey::load_pem(sig_test::Pki::get().key("alice").path);
  return key.signer();
}

// One token holding card A, made once for the whole run.
const std::string& token() {
  static sig_test::SoftHsm* hsm = [] {
    auto* made = new sig_test::SoftHsm();
    made->add_card("A", "card_a", kPin);
    return made;
  }();
  (void)hsm;
  static const std::string module = sig_test::SoftHsm::module_path();
  return module;
}

void set_sizes(benchmark::State& state, std::size_t udf_bytes) {
  state.counters["udf_bytes"] = static_cast<double>(udf_bytes);
}

// Everything of signing but the card: the archive rebuilt, the signature
// made with a software key, the new signer checked in the result.
void BM_BuildSignedUdf(benchmark::State& state) {
  const auto sign = software_signer();
  for (auto _ : state) {
    auto signed_udf = tavrin_app::build_signed_udf(document(), certificate(), sign);
    if (!signed_udf.ok()) state.SkipWithError(signed_udf.error().c_str());
    benchmark::DoNotOptimize(signed_udf);
  }
  set_sizes(state, document().size());
}

void BM_RemoveSignEntry(benchmark::State& state) {
  const Buffer signed_udf = tavrin_app::build_signed_udf(document(), certificate(), software_signer()).value();
  for (auto _ : state) {
    auto removed = pk::verify::remove_sign_entry(signed_udf);
    if (!removed.ok()) state.SkipWithError(removed.error().c_str());
    benchmark::DoNotOptimize(removed);
  }
  set_sizes(state, signed_udf.size());
}

// The token's calls alone, as one signing makes them: load and initialise,
// slots, token information, session, login, certificate and key search, one
// signature, logout, close, finalise and unload.
void BM_SoftHsmCalls(benchmark::State& state) {
  const std::string& module_path = token();
  const Buffer digest_info = pk::cms::digest_info(sig_test::bytes_of("imzalanacak"));
  const std::vector<std::uint8_t> pin(kPin.begin(), kPin.end());
  for (auto _ : state) {
    auto module = pk::Pkcs11::load(module_path).value();
    const auto slot = module->slots_with_token().value().front();
    benchmark::DoNotOptimize(module->token_info(slot));
    const auto session = module->open_session(slot).value();
    if (!module->login(session, pin).ok()) state.SkipWithError("login");
    const auto signing = pk::find_signing_certificate(*module, session).value();
    const auto key = pk::find_private_key(*module, session, signing.id).value();
    benchmark::DoNotOptimize(module->sign(session, key, digest_info));
    module->logout(session);
    module->close_session(session);
  }
}

// pkcs11_sign over the document: the token's calls and the archive work.
void BM_Pkcs11Sign(benchmark::State& state) {
  const std::string& module_path = token();
  for (auto _ : state) {
    auto signed_udf = tavrin_app::pkcs11_sign(module_path, kPin, 0, {}, document());
    if (!signed_udf.ok()) state.SkipWithError(signed_udf.error().c_str());
    benchmark::DoNotOptimize(signed_udf);
  }
}

// The commands as the page calls them: read, sign or unsign, the atomic
// write (with its flushes to disk), the verification answered.
void BM_SignUdfFileCommand(benchmark::State& state) {
  const std::string& module_path = token();
  sig_test::Workdir dir;
  const std::string path = dir.file("belge.udf");
  for (auto _ : state) {
    state.PauseTiming();
    sig_test::write_file(path, document());
    state.ResumeTiming();
    auto status = tavrin_app::sign_udf_file(path, module_path, kPin, 0);
    if (!status.ok() || !status->valid) state.SkipWithError("signing failed");
  }
}

void BM_RemoveSignatureCommand(benchmark::State& state) {
  const Buffer signed_udf = tavrin_app::build_signed_udf(document(), certificate(), software_signer()).value();
  sig_test::Workdir dir;
  const std::string path = dir.file("belge.udf");
  for (auto _ : state) {
    state.PauseTiming();
    sig_test::write_file(path, signed_udf);
    state.ResumeTiming();
    auto status = tavrin_app::remove_signature(path);
    if (!status.ok() || status->signed_) state.SkipWithError("removal failed");
  }
}

BENCHMARK(BM_BuildSignedUdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveSignEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftHsmCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pkcs11Sign)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignUdfFileCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveSignatureCommand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
