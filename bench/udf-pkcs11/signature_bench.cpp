// Signing and verifying a generated 300-page document (content.xml about
// 2.9 MB) with a software RSA-2048 key: what the card does not cost. The
// goal is under 200 ms for each.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "udf_pkcs11/cms.h"
#include "udf_pkcs11/verify.h"
#include "udf_pkcs11_testing/software_key.h"

namespace {

using udf_pkcs11::testing::SoftwareKey;

// Times signing and verifying in memory, with no token involved. The generated XML and the two
// signers are function-local statics, built on first use and then shared by the benchmarks, so RSA
// key generation is not repeated. Signing runs over the XML directly, while the verify benchmarks
// first sign and pack an archive outside the timed loop and then check that same archive on each
// pass.
const std::string& content_xml() {
  static const std::string xml = udf_io::write::write_content_xml(udf_model::testing::generate_pages(300));
  return xml;
}

udf_pkcs11::der::Bytes content_bytes() {
  return {reinterpret_cast<const std::uint8_t*>(content_xml().data()), content_xml().size()};
}

// The key must stay declared before the certificate: members are initialised in declaration order,
// and the certificate is made from the key.
struct Signer {
  Signer(std::string_view name, std::vector<std::uint8_t> serial)
      : key(SoftwareKey::generate_rsa(2048)), certificate(key.certificate(name, serial)) {}
  SoftwareKey key;
  std::vector<std::uint8_t> certificate;
};

const Signer& alice() {
  // In DER, the leading 0x00 keeps an integer positive when its next byte, here 0x8F, has the top
  // bit set.
  static const Signer signer("Ayşe Yılmaz", {0x00, 0x8F, 0x12});
  return signer;
}
const Signer& bob() {
  static const Signer signer("Bülent Öztürk", {0x0A, 0x0B});
  return signer;
}

// Passing an earlier signature as `existing` gives a result that carries both signers. A failed
// signing has no value to return, so this is for setup and not for timed loops.
std::vector<std::uint8_t> sign(const Signer& signer, std::optional<udf_pkcs11::der::Bytes> existing = std::nullopt) {
  return udf_pkcs11::cms::sign_content(content_bytes(), signer.certificate, existing, signer.key.signer()).value();
}

void set_rate(benchmark::State& state) {
  // The rate counts uncompressed XML bytes, also where the input is an archive.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content_xml().size()));
  state.counters["content_xml_bytes"] = static_cast<double>(content_xml().size());
}

void BM_SignContent(benchmark::State& state) {
  const Signer& signer = alice();
  for (auto _ : state) {
    auto sgn = udf_pkcs11::cms::sign_content(content_bytes(), signer.certificate, std::nullopt, signer.key.signer());
    if (!sgn.ok()) state.SkipWithError("signing failed");
    benchmark::DoNotOptimize(sgn);
  }
  set_rate(state);
}

// The whole check of a stored file: inflating content.xml, hashing it and
// every signer's checks.
void BM_VerifyUdf(benchmark::State& state) {
  const auto one = sign(alice());
  // Argument 1 keeps Alice's signature alone; argument 2 has Bob sign on top of it.
  const auto sgn = state.range(0) == 1 ? one : sign(bob(), udf_pkcs11::der::Bytes(one));
  const auto udf = udf_pkcs11::testing::make_udf(content_xml(), sgn);
  for (auto _ : state) {
    auto status = udf_pkcs11::verify::verify_udf(udf);
    // SkipWithError does not leave the loop body by itself, so the rest of this pass still runs.
    if (!status.valid) state.SkipWithError(status.error.c_str());
    benchmark::DoNotOptimize(status);
  }
  set_rate(state);
  state.counters["udf_bytes"] = static_cast<double>(udf.size());
}

// The signature checks alone, over a small content.xml.
void BM_VerifySmallUdf(benchmark::State& state) {
  // Eleven bytes, so hashing and inflating cost next to nothing. The sign() helper is bound to the
  // large document, hence the direct calls below.
  const std::string small = "<template/>";
  const udf_pkcs11::der::Bytes small_bytes(reinterpret_cast<const std::uint8_t*>(small.data()), small.size());
  const auto one = udf_pkcs11::cms::sign_content(small_bytes, alice().certificate, std::nullopt, alice().key.signer()).value();
  const auto two =
      udf_pkcs11::cms::sign_content(small_bytes, bob().certificate, udf_pkcs11::der::Bytes(one), bob().key.signer()).value();
  const auto udf = udf_pkcs11::testing::make_udf(small, two);
  for (auto _ : state) {
    auto status = udf_pkcs11::verify::verify_udf(udf);
    if (!status.valid) state.SkipWithError(status.error.c_str());
    benchmark::DoNotOptimize(status);
  }
}

BENCHMARK(BM_SignContent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyUdf)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifySmallUdf)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
