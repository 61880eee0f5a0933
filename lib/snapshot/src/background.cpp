#include "snapshot/background.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <variant>

#ifndef __wasm__
#include <system_error>
#include <thread>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "base/panic.h"
#include "base/utf8.h"
#include "bg_builtin.h"
#include "cache_lock.h"
#include "snapshot/base64.h"
#include "snapshot/fnv.h"
#include "snapshot/lanczos.h"

// A Float4 is one vector register natively (SSE2) and in an engine module
// built with 128-bit SIMD; the code written for that case serves both.
#if defined(__SSE2__) || defined(__wasm_simd128__)
#define TAVRIN_FLOAT4_REGISTER 1
#else
#define TAVRIN_FLOAT4_REGISTER 0
#endif

namespace snapshot {

namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = text.size(), end = 0, pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (!is_unicode_space(base::next_scalar(text, pos))) {
      begin = std::min(begin, start);
      end = pos;
    }
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

// Modules registered on this thread, in registration order. The engine
// module runs on one thread, whose entries live as long as the page.
struct RegisteredModule {
  std::string_view id;
  std::vector<std::uint8_t> bytes;
};
#ifdef __wasm__
std::deque<RegisteredModule> registry;
#else
thread_local std::deque<RegisteredModule> registry;
#endif

const RegisteredModule* registered(std::string_view id) {
  for (const RegisteredModule& m : registry)
    if (m.id == id) return &m;
  return nullptr;
}

constexpr std::uint64_t kModuleKeyMark = 0x4D4F44554C45;  // "MODULE"
constexpr std::size_t kMaxDecoded = 9;
constexpr std::size_t kMaxScaled = 3;

using detail::PartKey;
using detail::PartKeyHash;

// Decoded pictures (null: the source does not decode) and prepared ones.
// Both stay small: when full, by count or by bytes, they are emptied rather
// than pruned, and the new entry is kept even when it alone is over budget.
using Image = std::shared_ptr<const RgbaImage>;
using Caches = detail::PictureCache<Image, Image>;

std::uint64_t bytes_of(const Image& image) { return image ? image->pixels.size() : 0; }

Caches& caches() {
  static Caches instance{{kBgDecodedBudget, kMaxDecoded, WhenFull::empty},
                         {kBgScaledBudget, kMaxScaled, WhenFull::empty}};
  return instance;
}

std::shared_ptr<const RgbaImage> decode_source(BgSourceView source) {
  std::vector<std::uint8_t> data;
  std::span<const std::uint8_t> bytes;
  if (source.kind == BgKind::module) {
    const auto module = bg_module_bytes(source.text);
    if (!module) return nullptr;
    bytes = *module;
  } else {
    data = base64_decode(source.text);
    bytes = data;
  }
  base::Result<RgbaImage> image = decode_image_bytes(bytes);
  if (!image.ok()) return nullptr;
  return std::make_shared<const RgbaImage>(std::move(image).value());
}

}  // namespace

std::optional<std::string_view> bg_module_id(std::string_view reference) {
  std::string_view rest = trim_unicode_space(reference);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  constexpr std::string_view kFolder = "resources/modules/";
  if (rest.size() > 17 && rest.starts_with(kFolder)) rest.remove_prefix(kFolder.size());
  if (rest.size() >= 6 && (rest.ends_with("/1.png") || rest.ends_with("/1.jpg"))) {
    rest.remove_suffix(6);
  } else if (rest.size() >= 12 && (rest.ends_with("/1_small.png") || rest.ends_with("/1_small.jpg"))) {
    rest.remove_suffix(12);
  }
  for (const std::string_view id : kBgModuleIds)
    if (rest == id) return id;
  return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> bg_module_bytes(std::string_view reference) {
  const auto id = bg_module_id(reference);
  if (!id) return std::nullopt;
  if (const RegisteredModule* m = registered(*id)) return std::span<const std::uint8_t>(m->bytes);
  return detail::builtin_bg_module(*id);
}

bool register_bg_module(std::string_view reference, std::vector<std::uint8_t> bytes) {
  const auto id = bg_module_id(reference);
  if (!id || registered(*id) != nullptr) return false;
  registry.push_back(RegisteredModule{*id, std::move(bytes)});
  return true;
}

BgSourceView bg_source_view(const layout::BgSource& source) {
  if (const auto* shared = std::get_if<layout::BgSource::Shared>(&source.value)) {
    return {BgKind::data, shared->data ? std::string_view(shared->data->bytes()) : std::string_view()};
  }
  return {BgKind::module, std::get<layout::BgSource::Inline>(source.value).source};
}

std::uint64_t bg_source_key(BgSourceView source) {
  const std::uint64_t hash = fnv1a64(source.text);
  return source.kind == BgKind::module ? hash ^ kModuleKeyMark : hash;
}

RgbaImage lanczos_resample_rgba(const RgbaImage& source, std::uint32_t w, std::uint32_t h) {
  return lanczos_resample_rgba(source, w, h, BoxPart{0, 0, w, h});
}

namespace {

// Four floats worked on at once: a pixel's premultiplied red, green, blue
// and alpha. Each lane does exactly the multiplications and additions one
// channel would do alone, in the same order, so the result is the same to
// the bit as channel by channel (natively and in the module, where the
// vector may be split into scalars).
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

// alpha / 255 for every alpha byte, as the division gives it.
struct AlphaTable {
  float of[256];
  AlphaTable() {
    for (int i = 0; i < 256; ++i) of[i] = static_cast<float>(i) / 255.0f;
  }
};
const AlphaTable& alpha_table() {
  static const AlphaTable table;
  return table;
}

// Row pixels (r, g, b, alpha bytes) as (r, g, b, 1) floats; true when every
// alpha byte is 0xFF. Bytes convert to floats exactly, so the vector path
// gives the same floats as one conversion at a time.
bool row_to_floats(const std::uint8_t* row, std::uint32_t n, Float4* out) {
  std::uint32_t x = 0;
  std::uint32_t all = 0xFFFFFFFF;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128 keep_rgb = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const __m128 one_in_a = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
  __m128i all4 = _mm_set1_epi32(-1);
  for (; x + 4 <= n; x += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + std::size_t{x} * 4));
    all4 = _mm_and_si128(all4, px);
    const __m128i lo = _mm_unpacklo_epi8(px, zero);
    const __m128i hi = _mm_unpackhi_epi8(px, zero);
    const auto put = [&](std::uint32_t i, __m128i quad) {
      _mm_storeu_ps(reinterpret_cast<float*>(out + x + i),
                    _mm_or_ps(_mm_and_ps(_mm_cvtepi32_ps(quad), keep_rgb), one_in_a));
    };
    put(0, _mm_unpacklo_epi16(lo, zero));
    put(1, _mm_unpackhi_epi16(lo, zero));
    put(2, _mm_unpacklo_epi16(hi, zero));
    put(3, _mm_unpackhi_epi16(hi, zero));
  }
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), all4);
  all = lanes[0] & lanes[1] & lanes[2] & lanes[3];
#elif defined(__wasm_simd128__)
  const v128_t keep_rgb = wasm_i32x4_make(-1, -1, -1, 0);
  const v128_t one_in_a = wasm_f32x4_make(0.0f, 0.0f, 0.0f, 1.0f);
  v128_t all4 = wasm_i32x4_splat(-1);
  for (; x + 4 <= n; x += 4) {
    const v128_t px = wasm_v128_load(row + std::size_t{x} * 4);
    all4 = wasm_v128_and(all4, px);
    const v128_t lo = wasm_u16x8_extend_low_u8x16(px);
    const v128_t hi = wasm_u16x8_extend_high_u8x16(px);
    const auto put = [&](std::uint32_t i, v128_t quad) {
      wasm_v128_store(out + x + i, wasm_v128_or(wasm_v128_and(wasm_f32x4_convert_i32x4(quad), keep_rgb), one_in_a));
    };
    put(0, wasm_u32x4_extend_low_u16x8(lo));
    put(1, wasm_u32x4_extend_high_u16x8(lo));
    put(2, wasm_u32x4_extend_low_u16x8(hi));
    put(3, wasm_u32x4_extend_high_u16x8(hi));
  }
  all = static_cast<std::uint32_t>(wasm_i32x4_extract_lane(all4, 0) & wasm_i32x4_extract_lane(all4, 1) &
                                   wasm_i32x4_extract_lane(all4, 2) & wasm_i32x4_extract_lane(all4, 3));
#endif
  for (; x < n; ++x) {
    const std::uint8_t* p = row + std::size_t{x} * 4;
    out[x] = Float4{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 1.0f};
    all &= 0x00FFFFFFu | std::uint32_t{p[3]} << 24;
  }
  return (all & 0xFF000000u) == 0xFF000000u;
}

// std::round of a finite v ≥ 0 without the library call: the part after
// the point, v − trunc(v), is exact.
float round_non_negative(float v) {
  const float whole = static_cast<float>(static_cast<std::int32_t>(v));
  return v - whole >= 0.5f ? whole + 1.0f : whole;
}

// A summed premultiplied pixel as straight RGBA bytes: all zero when its
// alpha, clamped to 0 … 1, is at most 0.001; otherwise each colour the sum
// divided by the alpha sum, clamped to 0 … 255 and truncated, and the alpha
// round(255 × alpha) clamped to 1 … 255.
__attribute__((always_inline)) inline void put_pixel(const Float4& s, std::uint8_t* o) {
  const float alpha = std::clamp(s[3], 0.0f, 1.0f);
  if (!(alpha > 0.001f)) {
    std::memset(o, 0, 4);
    return;
  }
#if TAVRIN_FLOAT4_REGISTER
  // Each lane divided on its own, as the scalar division gives it; the
  // sums are finite, so the clamp of each lane is min and max.
  Float4 colour = s / Float4{s[3], s[3], s[3], s[3]};
  colour = colour < 0.0f ? Float4{0, 0, 0, 0} : colour;
  colour = colour > 255.0f ? Float4{255, 255, 255, 255} : colour;
  const Int4 bytes = __builtin_convertvector(colour, Int4);
  o[0] = static_cast<std::uint8_t>(bytes[0]);
  o[1] = static_cast<std::uint8_t>(bytes[1]);
  o[2] = static_cast<std::uint8_t>(bytes[2]);
#else
  for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(std::clamp(s[c] / s[3], 0.0f, 255.0f));
#endif
  o[3] = static_cast<std::uint8_t>(std::clamp(round_non_negative(255.0f * alpha), 1.0f, 255.0f));
}

#if TAVRIN_FLOAT4_REGISTER
using UInt4 = std::uint32_t __attribute__((vector_size(16)));

// put_pixel for four summed pixels at once, their channels side by side:
// every lane does the divisions, clamps and roundings put_pixel does, so
// the bytes are the same.
__attribute__((always_inline)) inline void put_pixels4(const Float4* s, std::uint8_t* o) {
  const Float4 rg01 = __builtin_shufflevector(s[0], s[1], 0, 4, 1, 5);
  const Float4 rg23 = __builtin_shufflevector(s[2], s[3], 0, 4, 1, 5);
  const Float4 ba01 = __builtin_shufflevector(s[0], s[1], 2, 6, 3, 7);
  const Float4 ba23 = __builtin_shufflevector(s[2], s[3], 2, 6, 3, 7);
  const Float4 a = __builtin_shufflevector(ba01, ba23, 2, 3, 6, 7);
  const Float4 zero = {0, 0, 0, 0};
  const Float4 one = {1, 1, 1, 1};
  const Float4 full = {255, 255, 255, 255};
  Float4 alpha = a < 0.0f ? zero : a;
  alpha = alpha > 1.0f ? one : alpha;
  // Lanes of hidden pixels (alpha at most 0.001) may divide by zero; they
  // are cleared at the end.
  const auto channel = [&](Float4 c) {
    c = c / a;
    c = c < 0.0f ? zero : c;
    c = c > 255.0f ? full : c;
    return reinterpret_cast<UInt4>(__builtin_convertvector(c, Int4));
  };
  const UInt4 r = channel(__builtin_shufflevector(rg01, rg23, 0, 1, 4, 5));
  const UInt4 g = channel(__builtin_shufflevector(rg01, rg23, 2, 3, 6, 7));
  const UInt4 b = channel(__builtin_shufflevector(ba01, ba23, 0, 1, 4, 5));
  const Float4 v = 255.0f * alpha;
  const Float4 whole = __builtin_convertvector(__builtin_convertvector(v, Int4), Float4);
  Float4 rounded = v - whole >= 0.5f ? whole + 1.0f : whole;
  rounded = rounded < 1.0f ? one : rounded;
  rounded = rounded > 255.0f ? full : rounded;
  const UInt4 alpha_byte = reinterpret_cast<UInt4>(__builtin_convertvector(rounded, Int4));
  const UInt4 shows = reinterpret_cast<UInt4>(alpha > 0.001f);
  const UInt4 pixels = (r | g << 8 | b << 16 | alpha_byte << 24) & shows;
  std::memcpy(o, &pixels, 16);
}

// The filter's sums written out for builds where a Float4 is one register:
// the weights broadcast to all four lanes, a tap one multiplication and one
// addition, four columns at once so that their chains of additions overlap,
// and no loop for the usual tap counts. A build without vector
// instructions keeps plain loops (there a broadcast weight would be four
// loads). Either way every sum adds its taps
// in filter order, so the pixels are the same.

// The sum of v[k] × w[k] for k from 0 up, one tap after another (the order
// the filter defines), four taps to a loop turn.
Float4 weighted_sum(const Float4* v, const Float4* w, std::uint32_t taps) {
  Float4 sum = {0, 0, 0, 0};
  const Float4* const end = w + taps;
  for (; end - w >= 4; v += 4, w += 4) {
    sum += v[0] * w[0];
    sum += v[1] * w[1];
    sum += v[2] * w[2];
    sum += v[3] * w[3];
  }
  for (; w != end; ++v, ++w) sum += *v * *w;
  return sum;
}

// One opaque source row resampled across: out[x] sums the row's values
// from first[x] − col_from on with the x-th row of `weights` (`taps` wide).
// With T the filter's tap count, the sums of all but the columns at the
// right edge (where fewer taps remain) are written out in full, the same
// additions in the same order without a loop.
struct AcrossRow {
  const Float4* values;
  const Float4* weights;
  const std::uint32_t* first;
  std::uint32_t col_from, source_width, taps, out_w;
};
template <std::size_t... K>
Float4 fixed_sum(const Float4* v, const Float4* w, std::index_sequence<K...>) {
  Float4 sum = {0, 0, 0, 0};
  ((sum += v[K] * w[K]), ...);
  return sum;
}
// Four columns at once: each keeps its own sum in its own order, and the
// chains of additions overlap.
template <std::size_t... K>
void fixed_sum4(const Float4* const* v, const Float4* w, Float4* out, std::index_sequence<K...>) {
  constexpr std::size_t T = sizeof...(K);
  Float4 s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
  ((s0 += v[0][K] * w[K], s1 += v[1][K] * w[T + K], s2 += v[2][K] * w[2 * T + K], s3 += v[3][K] * w[3 * T + K]),
   ...);
  out[0] = s0;
  out[1] = s1;
  out[2] = s2;
  out[3] = s3;
}
template <std::uint32_t T>
void resample_across(const AcrossRow& row, Float4* out) {
  const Float4* weights = row.weights;
  std::uint32_t x = 0;
  // Columns whose taps all lie inside the row, four at a time: every
  // column but the last few at the right edge.
  for (; x + 3 < row.out_w && row.source_width - row.first[x + 3] >= T; x += 4, weights += 4 * T) {
    const Float4* const v[4] = {row.values + (row.first[x] - row.col_from), row.values + (row.first[x + 1] - row.col_from),
                                row.values + (row.first[x + 2] - row.col_from),
                                row.values + (row.first[x + 3] - row.col_from)};
    fixed_sum4(v, weights, out + x, std::make_integer_sequence<std::size_t, T>{});
  }
  for (; x < row.out_w; ++x, weights += T) {
    const std::uint32_t x0 = row.first[x];
    const Float4* v = row.values + (x0 - row.col_from);
    out[x] = row.source_width - x0 >= T ? fixed_sum(v, weights, std::make_integer_sequence<std::size_t, T>{})
                                        : weighted_sum(v, weights, row.source_width - x0);
  }
}
void resample_across_any(const AcrossRow& row, Float4* out) {
  const Float4* weights = row.weights;
  for (std::uint32_t x = 0; x < row.out_w; ++x, weights += row.taps) {
    const std::uint32_t x0 = row.first[x];
    out[x] = weighted_sum(row.values + (x0 - row.col_from), weights, std::min(row.taps, row.source_width - x0));
  }
}
// Written out for the tap counts of the usual shrink factors (ceil(4c) + 1
// for c up to 4: a pre-shrunk source is at most about twice the target).
using AcrossFn = void (*)(const AcrossRow&, Float4*);
template <std::uint32_t... T>
constexpr std::array<AcrossFn, sizeof...(T)> across_table(std::integer_sequence<std::uint32_t, T...>) {
  return {&resample_across<T>...};
}
constexpr auto kAcross = across_table(std::make_integer_sequence<std::uint32_t, 18>{});
AcrossFn across_fn(std::uint32_t taps) { return taps < kAcross.size() ? kAcross[taps] : &resample_across_any; }

// One output row: column x sums rows[k][x] × w[k] over the taps in order.
template <std::size_t... K>
Float4 fixed_column(const Float4* const* rows, std::size_t x, const Float4* w, std::index_sequence<K...>) {
  Float4 sum = {0, 0, 0, 0};
  ((sum += rows[K][x] * w[K]), ...);
  return sum;
}
// Four neighbouring columns at once, each summed in its own order.
template <std::size_t... K>
void fixed_columns4(const Float4* const* rows, std::size_t x, const Float4* w, Float4* sums,
                    std::index_sequence<K...>) {
  Float4 s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
  ((s0 += rows[K][x] * w[K], s1 += rows[K][x + 1] * w[K], s2 += rows[K][x + 2] * w[K],
    s3 += rows[K][x + 3] * w[K]),
   ...);
  sums[0] = s0;
  sums[1] = s1;
  sums[2] = s2;
  sums[3] = s3;
}
template <std::uint32_t T>
void resample_down(const Float4* const* rows, const Float4* w, std::uint32_t, std::uint32_t out_w, std::uint8_t* out) {
  std::size_t x = 0;
  for (; x + 4 <= out_w; x += 4, out += 16) {
    Float4 sums[4];
    fixed_columns4(rows, x, w, sums, std::make_integer_sequence<std::size_t, T>{});
    put_pixels4(sums, out);
  }
  for (; x < out_w; ++x, out += 4) put_pixel(fixed_column(rows, x, w, std::make_integer_sequence<std::size_t, T>{}), out);
}
void resample_down_any(const Float4* const* rows, const Float4* w, std::uint32_t taps, std::uint32_t out_w,
                       std::uint8_t* out) {
  for (std::size_t x = 0; x < out_w; ++x, out += 4) {
    Float4 sum = {0, 0, 0, 0};
    for (std::uint32_t k = 0; k < taps; ++k) sum += rows[k][x] * w[k];
    put_pixel(sum, out);
  }
}
using DownFn = void (*)(const Float4* const*, const Float4*, std::uint32_t, std::uint32_t, std::uint8_t*);
template <std::uint32_t... T>
constexpr std::array<DownFn, sizeof...(T)> down_table(std::integer_sequence<std::uint32_t, T...>) {
  return {&resample_down<T>...};
}
constexpr auto kDown = down_table(std::make_integer_sequence<std::uint32_t, 18>{});
DownFn down_fn(std::uint32_t taps) { return taps < kDown.size() ? kDown[taps] : &resample_down_any; }
#endif

// The taps without the weights that are exactly zero at the start and the
// end of each row (the kernel's support is 4c wide and its first slot falls
// on the kernel's edge, where the weight is 0): every row keeps its nonzero
// weights from its first nonzero one on, the rows as wide as the widest of
// them, padded with zeros. The sums are unchanged to the bit: a sum that
// starts at +0 is never −0, and adding ±0 to it leaves it as it is.
FilterTaps without_zero_ends(const FilterTaps& f) {
  const std::size_t rows = f.first.size();
  std::vector<std::uint32_t> lead(rows, 0);
  std::uint32_t span = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    const float* row = f.row(static_cast<std::uint32_t>(i));
    std::uint32_t from = 0, to = f.taps;
    while (from < to && row[from] == 0.0f) ++from;
    while (to > from && row[to - 1] == 0.0f) --to;
    if (from == to) from = 0;  // a row of zeros keeps its place
    lead[i] = from;
    span = std::max(span, to - from);
  }
  if (span == 0 || span == f.taps) return f;
  FilterTaps t;
  t.taps = span;
  t.first.resize(rows);
  t.weights.assign(rows * span, 0.0f);
  for (std::size_t i = 0; i < rows; ++i) {
    t.first[i] = f.first[i] + lead[i];
    const float* row = f.row(static_cast<std::uint32_t>(i));
    const std::uint32_t keep = std::min(span, f.taps - lead[i]);
    std::copy(row + lead[i], row + lead[i] + keep, t.weights.begin() + static_cast<std::ptrdiff_t>(i * span));
  }
  // The sums take the first source index to rise with the target index
  // (it does: the first nonzero weight moves with the kernel's centre);
  // should rounding ever say otherwise, the taps stay as they were.
  if (!std::is_sorted(t.first.begin(), t.first.end())) return f;
  return t;
}

// What every band of one resampling shares, read only: the source, both
// filters and the columns of the source the part reads.
struct Plan {
  Plan(const RgbaImage& s, FilterTaps a, FilterTaps d) : source(s), across(std::move(a)), down(std::move(d)) {}

  const RgbaImage& source;
  FilterTaps across;
  FilterTaps down;
  std::uint32_t out_w = 0, out_h = 0;
  // The source columns col_from … col_to − 1 are the ones the part reads.
  std::uint32_t col_from = 0, col_to = 0;
#if TAVRIN_FLOAT4_REGISTER
  // The horizontal weights, each in all four lanes.
  std::vector<Float4> across_wide;
  AcrossFn across_opaque = nullptr;
#endif
};

// The working memory of one band: source rows resampled horizontally into
// premultiplied (r, g, b, a) floats, kept in a ring of as many rows as the
// vertical filter has taps, so that each source row the band reads is
// resampled once and only in the columns the part needs.
class BandWork {
 public:
  explicit BandWork(const Plan& plan)
      : plan_(plan),
        ring_(std::size_t{plan.out_w} * plan.down.taps),
        ring_source_(plan.down.taps, UINT32_MAX),
        values_(plan.col_to - plan.col_from),
        alphas_(plan.col_to - plan.col_from),
        rows_(plan.down.taps),
#if TAVRIN_FLOAT4_REGISTER
        down_wide_(plan.down.taps)
#else
        sums_(plan.out_w)
#endif
  {
  }

  // Output rows y_from … y_to − 1 of the part, into `out` (the part's
  // pixels). A row's pixels depend on nothing but the source and the
  // filters, so bands may be made in any order and on any thread.
  void rows(std::uint32_t y_from, std::uint32_t y_to, std::uint8_t* out);

 private:
  const Float4* resampled_row(std::uint32_t sy);

  const Plan& plan_;
  std::vector<Float4> ring_;
  std::vector<std::uint32_t> ring_source_;
  // The source row's pixels as premultiplying factors: (r, g, b, 1) with
  // the alpha factor a / 255 beside it; the columns the part reads only.
  std::vector<Float4> values_;
  std::vector<float> alphas_;
  std::vector<const Float4*> rows_;
#if TAVRIN_FLOAT4_REGISTER
  std::vector<Float4> down_wide_;
#else
  std::vector<Float4> sums_;
#endif
};

const Float4* BandWork::resampled_row(std::uint32_t sy) {
  const Plan& p = plan_;
  const FilterTaps& across = p.across;
  const std::uint32_t out_w = p.out_w;
  const std::uint32_t slot = sy % p.down.taps;
  Float4* out = ring_.data() + std::size_t{slot} * out_w;
  if (ring_source_[slot] == sy) return out;
  ring_source_[slot] = sy;
  const std::uint8_t* row = p.source.pixels.data() + (std::size_t{sy} * p.source.width + p.col_from) * 4;
  const std::uint32_t n = p.col_to - p.col_from;
  const bool opaque = row_to_floats(row, n, values_.data());
  if (opaque) {
    // Each tap's alpha weight is the weight itself (1 × weight).
#if TAVRIN_FLOAT4_REGISTER
    p.across_opaque(AcrossRow{values_.data(), p.across_wide.data(), across.first.data(), p.col_from,
                              p.source.width, across.taps, out_w},
                    out);
#else
    // Without vector instructions a broadcast weight would be four
    // loads: the weights are read once a tap.
    for (std::uint32_t x = 0; x < out_w; ++x) {
      const std::uint32_t x0 = across.first[x];
      const std::uint32_t taps = std::min(across.taps, p.source.width - x0);
      const Float4* v = values_.data() + (x0 - p.col_from);
      const float* weights = across.row(x);
      Float4 sum = {0, 0, 0, 0};
      for (std::uint32_t k = 0; k < taps; ++k) sum += v[k] * weights[k];
      out[x] = sum;
    }
#endif
    return out;
  }
  const float* const alpha_of = alpha_table().of;
  for (std::uint32_t x = 0; x < n; ++x) alphas_[x] = alpha_of[row[std::size_t{x} * 4 + 3]];
  for (std::uint32_t x = 0; x < out_w; ++x) {
    const std::uint32_t x0 = across.first[x];
    const std::uint32_t taps = std::min(across.taps, p.source.width - x0);
    const Float4* v = values_.data() + (x0 - p.col_from);
    const float* weights = across.row(x);
    const float* a = alphas_.data() + (x0 - p.col_from);
    Float4 sum = {0, 0, 0, 0};
    for (std::uint32_t k = 0; k < taps; ++k) sum += v[k] * (a[k] * weights[k]);
    out[x] = sum;
  }
  return out;
}

void BandWork::rows(std::uint32_t y_from, std::uint32_t y_to, std::uint8_t* out) {
  const Plan& p = plan_;
  const std::uint32_t out_w = p.out_w;
  for (std::uint32_t y = y_from; y < y_to; ++y) {
    const float* weights = p.down.row(y);
    const std::uint32_t y0 = p.down.first[y];
    const std::uint32_t taps = std::min(p.down.taps, p.source.height - y0);
    // The taps' rows are consecutive source rows, so they sit in distinct
    // ring slots and stay there while this output row is summed.
    for (std::uint32_t k = 0; k < taps; ++k) rows_[k] = resampled_row(y0 + k);
    std::uint8_t* o = out + std::size_t{y} * out_w * 4;
#if TAVRIN_FLOAT4_REGISTER
    for (std::uint32_t k = 0; k < taps; ++k) down_wide_[k] = Float4{weights[k], weights[k], weights[k], weights[k]};
    down_fn(taps)(rows_.data(), down_wide_.data(), taps, out_w, o);
#else
    std::fill(sums_.begin(), sums_.end(), Float4{0, 0, 0, 0});
    for (std::uint32_t k = 0; k < taps; ++k) {
      const Float4* __restrict row = rows_[k];
      Float4* __restrict s = sums_.data();
      const float wy = weights[k];
      for (std::uint32_t x = 0; x < out_w; ++x) s[x] += row[x] * wy;
    }
    for (std::uint32_t x = 0; x < out_w; ++x, o += 4) put_pixel(sums_[x], o);
#endif
  }
}

#ifndef __wasm__
// A band is worth a thread of its own when it sums at least this many taps
// (about a millisecond's work) and has this many output rows: each band
// resamples again the few source rows it shares with the band above.
constexpr std::uint64_t kBandTaps = std::uint64_t{1} << 20;
constexpr std::uint32_t kBandRows = 16;
// Beyond four threads the bands mostly wait on memory and on each other
// (measured on an eight-core machine): the wall time hardly falls and the
// CPU time grows.
constexpr std::uint32_t kMaxBands = 4;

std::uint32_t band_count(const Plan& p) {
  if (p.out_h < 2 * kBandRows) return 1;
  const std::uint32_t first_row = p.down.first[0];
  const std::uint32_t last_row = std::min(p.source.height, p.down.first[p.out_h - 1] + p.down.taps);
  const std::uint64_t taps = std::uint64_t{last_row - first_row} * p.out_w * p.across.taps +
                             std::uint64_t{p.out_h} * p.out_w * p.down.taps;
  const std::uint64_t by_work = taps / kBandTaps;
  const std::uint32_t by_rows = p.out_h / kBandRows;
  const std::uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>({by_work, by_rows, cores, kMaxBands})));
}
#endif

}  // namespace

RgbaImage lanczos_resample_rgba(const RgbaImage& source, std::uint32_t w, std::uint32_t h, BoxPart part) {
  TAVRIN_ASSERT(w >= 1 && h >= 1 && source.width >= 1 && source.height >= 1);
  TAVRIN_ASSERT(part.x0 <= part.x1 && part.x1 <= w && part.y0 <= part.y1 && part.y1 <= h);
  TAVRIN_ASSERT(source.pixels.size() == std::size_t{source.width} * source.height * 4);
  Plan plan(source, without_zero_ends(lanczos2_taps(source.width, w, true, part.x0, part.x1)),
            without_zero_ends(lanczos2_taps(source.height, h, true, part.y0, part.y1)));
  plan.out_w = part.x1 - part.x0;
  plan.out_h = part.y1 - part.y0;
  plan.col_from = plan.out_w > 0 ? plan.across.first[0] : 0;
  plan.col_to = plan.out_w > 0 ? std::min(source.width, plan.across.first[plan.out_w - 1] + plan.across.taps) : 0;
#if TAVRIN_FLOAT4_REGISTER
  plan.across_wide.resize(plan.across.weights.size());
  for (std::size_t i = 0; i < plan.across.weights.size(); ++i) {
    const float weight = plan.across.weights[i];
    plan.across_wide[i] = Float4{weight, weight, weight, weight};
  }
  plan.across_opaque = across_fn(plan.across.taps);
#endif

  RgbaImage out;
  out.width = plan.out_w;
  out.height = plan.out_h;
  out.pixels.resize(std::size_t{plan.out_w} * plan.out_h * 4);
  std::uint8_t* const pixels = out.pixels.data();

#ifndef __wasm__
  // Natively, large pictures are made in horizontal bands on a few threads.
  // Every band's memory is taken here, before any thread starts, and a
  // thread that cannot be started leaves its bands to the others.
  const std::uint32_t bands = band_count(plan);
  if (bands > 1) {
    std::vector<BandWork> work;
    work.reserve(bands);
    for (std::uint32_t b = 0; b < bands; ++b) work.emplace_back(plan);
    std::atomic<std::uint32_t> next{0};
    const auto run = [&](BandWork& mine) {
      for (std::uint32_t b; (b = next.fetch_add(1)) < bands;) {
        mine.rows(static_cast<std::uint32_t>(std::uint64_t{plan.out_h} * b / bands),
                  static_cast<std::uint32_t>(std::uint64_t{plan.out_h} * (b + 1) / bands), pixels);
      }
    };
    std::vector<std::thread> threads;
    threads.reserve(bands - 1);
    for (std::uint32_t t = 1; t < bands; ++t) {
      try {
        threads.emplace_back(run, std::ref(work[t]));
      } catch (const std::system_error&) {
        break;
      }
    }
    run(work[0]);
    for (std::thread& thread : threads) thread.join();
    return out;
  }
#endif
  BandWork(plan).rows(0, plan.out_h, pixels);
  return out;
}

std::shared_ptr<const RgbaImage> scaled_bg_cached(BgSourceView source, std::uint32_t w, std::uint32_t h) {
  return scaled_bg_cached(source, w, h, BoxPart{0, 0, w, h});
}

std::shared_ptr<const RgbaImage> scaled_bg_cached(BgSourceView source, std::uint32_t w, std::uint32_t h,
                                                  BoxPart part) {
  TAVRIN_ASSERT(w >= 1 && h >= 1);
  part.x1 = std::min(part.x1, w);
  part.y1 = std::min(part.y1, h);
  if (part.x0 >= part.x1 || part.y0 >= part.y1) return nullptr;
  if (std::uint64_t{part.x1 - part.x0} * (part.y1 - part.y0) > kMaxImagePixels) return nullptr;
  Caches& c = caches();
  const std::uint64_t key = bg_source_key(source);
  const PartKey scaled_key{key, w, h, part};
  if (auto hit = c.find_prepared(scaled_key)) return *hit;

  const std::optional<Image> known = c.find_decoded(key);
  Image decoded = known ? *known : nullptr;
  if (!known) {
    decoded = decode_source(source);
    c.keep_decoded(key, decoded, bytes_of(decoded));
  }
  if (!decoded) return nullptr;

  // Whole-factor shrinking first keeps the filter short for large sources.
  const std::uint32_t fx = std::max<std::uint32_t>(1, decoded->width / (std::uint64_t{w} * 2));
  const std::uint32_t fy = std::max<std::uint32_t>(1, decoded->height / (std::uint64_t{h} * 2));
  auto scaled = std::make_shared<const RgbaImage>(
      fx > 1 || fy > 1
          ? lanczos_resample_rgba(box_shrink_rgba(decoded->pixels, decoded->width, decoded->height, fx, fy), w, h,
                                  part)
          : lanczos_resample_rgba(*decoded, w, h, part));
  c.keep_prepared(scaled_key, scaled, bytes_of(scaled));
  return scaled;
}

BgCacheStats bg_cache_stats() { return caches().stats(); }

void clear_bg_caches() { caches().clear(); }

}  // namespace snapshot
