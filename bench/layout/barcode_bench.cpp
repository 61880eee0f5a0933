// Every layout with the verification footer encodes its QR code, and every
// barcode in a paragraph is encoded when the paragraph is laid out.
#include <benchmark/benchmark.h>

#include <string>

#include "layout/code39.h"
#include "layout/qr.h"

namespace {

// A verification address as long as a version-9 symbol allows, less one.
std::string footer_text(std::size_t bytes) {
  std::string text = "https://evrakdogrula.uyap.gov.tr/";
  for (std::size_t i = 0; text.size() < bytes; ++i) text += "Xk7q9LmW2pRtZ4cB"[i % 16];
  return text;
}

void BM_QrEncode(benchmark::State& state) {
  const std::string text = footer_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto code = layout::qr::encode(text);
    benchmark::DoNotOptimize(code);
  }
}
BENCHMARK(BM_QrEncode)->Arg(48)->Arg(178)->Unit(benchmark::kMicrosecond);

void BM_Code39Encode(benchmark::State& state) {
  const std::string text = "UYAP 2024/17 ESAS";
  for (auto _ : state) {
    auto bars = layout::code39::encode(text);
    benchmark::DoNotOptimize(bars);
  }
}
BENCHMARK(BM_Code39Encode);

}  // namespace

