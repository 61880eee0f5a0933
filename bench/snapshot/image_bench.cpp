// Decoding the built-in backgrounds and preparing backgrounds and pictures at
// page size: the work a first paint of a page does before any cache helps.
#include <benchmark/benchmark.h>

#include <random>

#include "snapshot/background.h"
#include "snapshot/image_decode.h"
#include "snapshot/image_scale.h"

namespace {

void decode_module(benchmark::State& state, const char* id) {
  const auto bytes = snapshot::bg_module_bytes(id);
  for (auto _ : state) {
    auto image = snapshot::decode_image_bytes(*bytes);
    benchmark::DoNotOptimize(image);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK_CAPTURE(decode_module, png_800x1131, "yargitay")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_module, jpeg_baseline_2480x3508, "adlitip")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_module, jpeg_progressive_2480x3508, "adalet/yuzuncuyil2")->Unit(benchmark::kMillisecond);

// A4 at 96 dpi from a 2480 × 3508 module: decode, halve, resample.
void prepare_module_background(benchmark::State& state) {
  for (auto _ : state) {
    snapshot::clear_bg_caches();
    auto image = snapshot::scaled_bg_cached({snapshot::BgKind::module, "resources/modules/adlitip/1.png"}, 794, 1123);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(prepare_module_background)->Unit(benchmark::kMillisecond);

snapshot::RgbaImage photo(std::uint32_t w, std::uint32_t h) {
  std::mt19937 rng(1);
  snapshot::RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (auto& b : image.pixels) b = static_cast<std::uint8_t>(rng());
  return image;
}

void resample_background(benchmark::State& state) {
  const snapshot::RgbaImage source = photo(1240, 1754);
  for (auto _ : state) {
    auto out = snapshot::lanczos_resample_rgba(source, 794, 1123);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(resample_background)->Unit(benchmark::kMillisecond);

// A 1000 × 800 picture shown 400 × 320 (no pre-shrink below 1001 pixels).
void scale_picture(benchmark::State& state) {
  const snapshot::RgbaImage source = photo(1000, 800);
  for (auto _ : state) {
    auto out = snapshot::lanczos_scale(source, 400, 320);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(scale_picture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
