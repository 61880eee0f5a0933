// Area averaging as two passes: the source rows that a target row covers
// are summed column by column, each with the share of it that the target
// row covers, and that sum is reduced across in the same way. Coverage of a
// block is the product of its horizontal and vertical shares, so the two
// passes give exactly the block average.
#include <algorithm>
#include <cmath>

#include "downscale.h"
#include "samples.h"

namespace tavrin_app::imgopt {

namespace {

// For every target position: the source positions it covers and the share
// of each (the shares of one target position add up to 1).
struct Taps {
  std::vector<std::uint32_t> first;  // per target position
  std::vector<std::uint32_t> begin;  // into weights, per target position (+1 at the end)
  std::vector<float> weights;
};

Taps make_taps(std::uint32_t source, std::uint32_t target) {
  Taps taps;
  taps.first.resize(target);
  taps.begin.resize(std::size_t{target} + 1);
  const double scale = static_cast<double>(source) / target;
  for (std::uint32_t o = 0; o < target; ++o) {
    const double lo = o * scale;
    const double hi = o + 1 == target ? source : (o + 1) * scale;
    const auto i0 = static_cast<std::uint32_t>(lo);
    const auto i1 = std::min<std::uint32_t>(source, static_cast<std::uint32_t>(std::ceil(hi)));
    taps.begin[o] = static_cast<std::uint32_t>(taps.weights.size());
    taps.first[o] = i0;
    for (std::uint32_t i = i0; i < i1; ++i) {
      const double share = (std::min<double>(hi, i + 1) - std::max<double>(lo, i)) / (hi - lo);
      taps.weights.push_back(static_cast<float>(share));
    }
  }
  taps.begin[target] = static_cast<std::uint32_t>(taps.weights.size());
  return taps;
}

template <class Sample>
Sample load(const std::uint8_t* p) {
  if constexpr (sizeof(Sample) == 1) return *p;
  else return detail::load16(p);
}

// Adds `weight` × each sample of a source row to `sum`.
template <class Sample>
void add_row(const std::uint8_t* __restrict row, std::size_t samples, float weight, float* __restrict sum) {
  if constexpr (sizeof(Sample) == 1) {
    for (std::size_t i = 0; i < samples; ++i) sum[i] += weight * static_cast<float>(row[i]);
  } else {
    for (std::size_t i = 0; i < samples; ++i) sum[i] += weight * static_cast<float>(detail::load16(row + 2 * i));
  }
}

// One target row from the column sums of its source rows, as floats.
template <int C>
void reduce_across(const float* sum, const Taps& taps, std::uint32_t width, float* out) {
  for (std::uint32_t o = 0; o < width; ++o) {
    float v[C] = {};
    const float* p = sum + std::size_t{taps.first[o]} * C;
    for (std::uint32_t k = taps.begin[o]; k < taps.begin[o + 1]; ++k, p += C) {
      const float w = taps.weights[k];
      for (int c = 0; c < C; ++c) v[c] += w * p[c];
    }
    for (int c = 0; c < C; ++c) out[std::size_t{o} * C + c] = v[c];
  }
}

// Rounds a row of averages to samples. Shares are positive and add up to 1,
// so an average lies within the sample range (up to float rounding):
// truncating it + 0.5 and capping rounds it.
template <class Sample>
void store_row(const float* __restrict values, std::size_t samples, std::uint8_t* __restrict out) {
  constexpr int kMax = sizeof(Sample) == 1 ? 255 : 65535;
  for (std::size_t i = 0; i < samples; ++i) {
    const int x = std::min(static_cast<int>(values[i] + 0.5f), kMax);
    if constexpr (sizeof(Sample) == 1) out[i] = static_cast<std::uint8_t>(x);
    else detail::store16(out + 2 * i, static_cast<std::uint16_t>(x));
  }
}

// Down the columns first (whole rows at a time, which vectorises), then
// across each target row.
template <class Sample, int C>
Picture downscale(const Picture& in, std::uint32_t tw, std::uint32_t th) {
  Picture out;
  out.width = tw;
  out.height = th;
  out.channels = in.channels;
  out.bits = in.bits;
  out.format = in.format;
  out.scale_denom = in.scale_denom;
  out.pixels.resize(out.row_bytes() * th);
  const Taps across = make_taps(in.width, tw);
  const Taps down = make_taps(in.height, th);
  const std::size_t samples = std::size_t{in.width} * C;
  std::vector<float> sum(samples), row(std::size_t{tw} * C);
  for (std::uint32_t y = 0; y < th; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (std::uint32_t k = down.begin[y]; k < down.begin[y + 1]; ++k) {
      const std::uint32_t source_row = down.first[y] + (k - down.begin[y]);
      add_row<Sample>(in.pixels.data() + std::size_t{source_row} * in.row_bytes(), samples, down.weights[k],
                      sum.data());
    }
    reduce_across<C>(sum.data(), across, tw, row.data());
    store_row<Sample>(row.data(), row.size(), out.pixels.data() + std::size_t{y} * out.row_bytes());
  }
  return out;
}

template <class Sample>
Picture downscale_samples(const Picture& in, std::uint32_t tw, std::uint32_t th) {
  switch (in.channels) {
    case 1: return downscale<Sample, 1>(in, tw, th);
    case 2: return downscale<Sample, 2>(in, tw, th);
    case 3: return downscale<Sample, 3>(in, tw, th);
    default: return downscale<Sample, 4>(in, tw, th);
  }
}

}  // namespace

Picture box_downscale_to(const Picture& picture, std::uint32_t target_width, std::uint32_t target_height) {
  if (target_width == 0 || target_height == 0 || target_width > picture.width || target_height > picture.height ||
      (target_width == picture.width && target_height == picture.height))
    return picture;
  return picture.bits == 16 ? downscale_samples<std::uint16_t>(picture, target_width, target_height)
                            : downscale_samples<std::uint8_t>(picture, target_width, target_height);
}

std::uint32_t scaled_height(std::uint32_t width, std::uint32_t height, std::uint32_t target_width) {
  const double h = std::round(static_cast<double>(height) * target_width / width);
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::min<double>(h, height)));
}

Picture box_downscale(const Picture& picture, std::uint32_t target_width) {
  if (target_width == 0 || target_width >= picture.width) return picture;
  return box_downscale_to(picture, target_width, scaled_height(picture.width, picture.height, target_width));
}

}  // namespace tavrin_app::imgopt
