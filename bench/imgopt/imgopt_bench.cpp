// The image pass on save over a UDF file of twelve 4000 × 3000 photographs
// shown 453 pt wide (1 888 pixels at 300 dpi): six noisy ones of about
// 6.5 MB and six smooth ones of about 1.6 MB, 64 MB of base64 in all. Then
// each step of one photograph alone.
//
//   build/bench/imgopt/bench_imgopt --benchmark_filter=pass
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "imgopt/imgopt.h"
#include "imgopt/picture.h"
#include "snapshot/base64.h"
#include "udf_io/read.h"
#include "udf_io/write.h"

namespace {

using namespace tavrin_app::imgopt;

constexpr std::uint32_t kWidth = 4000, kHeight = 3000;

// Smooth colour fields, plus noise of ±`noise` on every sample.
Picture photograph(int noise, std::uint32_t seed) {
  Picture p;
  p.width = kWidth;
  p.height = kHeight;
  p.channels = 3;
  // Three interleaved samples per pixel, row after row: 4000 × 3000 × 3 = 36 000 000 bytes, which
  // the loop below fills in that order.
  p.pixels.resize(std::size_t{kWidth} * kHeight * 3);
  // Each sample is a part that depends on its column plus one that depends on its row. Tabulating
  // them takes 12 000 sines and 9 000 cosines instead of two calls for each of 36 million samples.
  // Period and phase differ by channel, and the seed shifts the phase.
  std::vector<float> across(kWidth * 3), down(kHeight * 3);
  for (std::uint32_t x = 0; x < kWidth; ++x)
    for (int c = 0; c < 3; ++c) across[x * 3 + c] = 60.0f * std::sin(x / (170.0f + 40.0f * c) + c + seed);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (int c = 0; c < 3; ++c) down[y * 3 + c] = 50.0f * std::cos(y / (190.0f + 25.0f * c) + 2 * c + seed);
  // The xorshift state must not be zero, or it would stay zero and the noise would be constant.
  // The seeds used here, 1 and 2, keep it nonzero, and being fixed they give the same picture on
  // every run.
  std::uint32_t state = 2463534242u + seed;
  std::uint8_t* out = p.pixels.data();
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        // The remainder is made signed before the subtraction, so it can go below zero: a noise of
        // 21 takes state % 43, 0 to 42, to −21 to 21.
        const int n = noise > 0 ? static_cast<int>(state % (2 * noise + 1)) - noise : 0;
        // Without noise the value stays within 128 ± 110, or 18 to 238. Noise of 21 can take it to
        // −3 or 259, hence the clamp: converting a float outside the byte's range is undefined.
        const float v = 128.0f + across[x * 3 + c] + down[y * 3 + c] + static_cast<float>(n);
        *out++ = static_cast<std::uint8_t>(std::fmin(std::fmax(v, 0.0f), 255.0f));
      }
  return p;
}

const std::vector<std::uint8_t>& noisy_jpeg() {
  static const auto file = *encode_jpeg(photograph(21, 1), 95);
  return file;
}
const std::vector<std::uint8_t>& smooth_jpeg() {
  static const auto file = *encode_jpeg(photograph(3, 2), 94);
  return file;
}

const std::vector<std::uint8_t>& document() {
  // Only two photographs are encoded, and the twelve paragraphs alternate between them, even ones
  // noisy and odd ones smooth. pass() relies on this when it reads elements 0 and 1 as one of each
  // kind.
  static const std::vector<std::uint8_t> bytes = [] {
    const std::string noisy = snapshot::base64_encode(noisy_jpeg()), smooth = snapshot::base64_encode(smooth_jpeg());
    udf_model::Document doc;
    doc.format_id = "1.8";
    doc.styles = udf_model::Document::base_styles();
    for (int i = 0; i < 12; ++i) {
      udf_model::Paragraph p;
      udf_model::Inline::Element image;
      image.name = "image";
      // The offset is taken before the placeholder character is appended, so it points at that
      // character. Each paragraph adds two characters: for i = 3 the image is at 6 and the
      // newline's run at 7.
      image.start = doc.text.size();
      image.length = 1;
      image.attrs = {{"imageData", i % 2 == 0 ? noisy : smooth}, {"width", "453"}, {"height", "339.75"}};
      doc.text += U"\u00B8";
      p.inlines.push_back(udf_model::Inline{std::move(image)});
      udf_model::Inline::Run run;
      run.start = doc.text.size();
      run.length = 1;
      doc.text += U"\n";
      p.inlines.push_back(udf_model::Inline{std::move(run)});
      doc.elements.push_back(udf_model::Element{std::move(p)});
    }
    return std::move(udf_io::write::write_udf(doc)).value();
  }();
  return bytes;
}

void pass(benchmark::State& state) {
  const auto& bytes = document();
  PassOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  CompressedUdf out;
  for (auto _ : state) {
    out = compress_udf_images(bytes, options);
    benchmark::DoNotOptimize(out);
  }
  // What one photograph of each kind becomes.
  const auto doc = udf_io::parse_udf(out.bytes);
  // The output of the last iteration is parsed again after timing, so reading the counters costs
  // the measurement nothing.
  const auto& inlines0 = doc->elements[0].paragraph()->inlines;
  const auto& inlines1 = doc->elements[1].paragraph()->inlines;
  state.counters["noisy_in_KB"] = noisy_jpeg().size() / 1000.0;
  // Four base64 characters carry three bytes, so the length times 0.75 gives the file's size, to
  // within the padding.
  state.counters["noisy_out_KB"] = inlines0[0].element()->attrs.at("imageData").size() * 0.75 / 1000.0;
  state.counters["smooth_in_KB"] = smooth_jpeg().size() / 1000.0;
  state.counters["smooth_out_KB"] = inlines1[0].element()->attrs.at("imageData").size() * 0.75 / 1000.0;
  state.counters["converted"] = static_cast<double>(out.report.converted);
  state.counters["saved_pct"] = 100.0 * (1.0 - static_cast<double>(out.report.after) / out.report.before);
}
// The argument is the thread count. Wall time is used because the main thread's CPU time would
// miss work done on other threads.
BENCHMARK(pass)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void parse_document(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(udf_io::parse_udf(document()));
}
BENCHMARK(parse_document)->Unit(benchmark::kMillisecond)->Iterations(3);

void decode_photo(benchmark::State& state, bool noisy, std::uint32_t min_width) {
  const auto& file = noisy ? noisy_jpeg() : smooth_jpeg();
  // A min_width of 1888 lets the decoder stop at half size: 4000 / 2 = 2000 is still wide enough,
  // while a quarter, 1000, would not be. With 0 the picture comes out at full width.
  for (auto _ : state) benchmark::DoNotOptimize(decode_picture(file, {.min_width = min_width}));
}
BENCHMARK_CAPTURE(decode_photo, noisy_full, true, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_photo, smooth_full, false, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_photo, noisy_half, true, 1888)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_photo, smooth_half, false, 1888)->Unit(benchmark::kMillisecond);

void downscale(benchmark::State& state, std::uint32_t min_width) {
  // Decoded once, outside the loop, so only the scaling to 1888 is timed, from the full picture or
  // from the half-size one.
  const Picture picture = *decode_picture(noisy_jpeg(), {.min_width = min_width});
  for (auto _ : state) benchmark::DoNotOptimize(box_downscale(picture, 1888));
}
BENCHMARK_CAPTURE(downscale, from_4000, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(downscale, from_2000, 1888)->Unit(benchmark::kMillisecond);

void encode_photo(benchmark::State& state) {
  // The encoder gets a picture that has been through the half-size decode and the downscale, 1888
  // pixels wide, not the original 4000.
  const Picture picture = box_downscale(*decode_picture(noisy_jpeg(), {.min_width = 1888}), 1888);
  for (auto _ : state) benchmark::DoNotOptimize(encode_jpeg(picture, 85));
}
BENCHMARK(encode_photo)->Unit(benchmark::kMillisecond);

void photo_test(benchmark::State& state) {
  const Picture picture = *decode_picture(noisy_jpeg(), {.min_width = 1888});
  for (auto _ : state) benchmark::DoNotOptimize(is_photo_like(picture));
}
BENCHMARK(photo_test)->Unit(benchmark::kMillisecond);

void base64(benchmark::State& state, bool ours) {
  const std::string text = snapshot::base64_encode(noisy_jpeg());
  for (auto _ : state) {
    // The unqualified name is the imgopt decoder, found through the using directive; the other is
    // snapshot's. Both decode the same text.
    if (ours) benchmark::DoNotOptimize(base64_decode(text));
    else benchmark::DoNotOptimize(snapshot::base64_decode(text));
  }
  // The rate counts base64 characters read, which is about 4/3 of the bytes decoded.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(base64, imgopt, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(base64, snapshot, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
