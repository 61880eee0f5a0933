// Area averaging as two passes: each source row is reduced to the target
// width once, and the reduced rows are summed into the target rows with the
// share of each row that the target row covers. Coverage of a block is the
// product of its horizontal and vertical shares, so the two passes give
// exactly the block average.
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

template <class Sample, int C>
void reduce_row(const std::uint8_t* row, const Taps& taps, std::uint32_t width, float* out) {
  for (std::uint32_t o = 0; o < width; ++o) {
    float sum[C] = {};
    const std::uint8_t* p = row + std::size_t{taps.first[o]} * C * sizeof(Sample);
    for (std::uint32_t k = taps.begin[o]; k < taps.begin[o + 1]; ++k, p += C * sizeof(Sample)) {
      const float w = taps.weights[k];
      for (int c = 0; c < C; ++c) sum[c] += w * static_cast<float>(load<Sample>(p + c * sizeof(Sample)));
    }
    for (int c = 0; c < C; ++c) out[std::size_t{o} * C + c] = sum[c];
  }
}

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
  const std::size_t n = std::size_t{tw} * C;
  std::vector<float> reduced(n), sum(n);
  std::uint32_t reduced_row = UINT32_MAX;
  constexpr float kMax = sizeof(Sample) == 1 ? 255.0f : 65535.0f;
  for (std::uint32_t y = 0; y < th; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (std::uint32_t k = down.begin[y]; k < down.begin[y + 1]; ++k) {
      const std::uint32_t source_row = down.first[y] + (k - down.begin[y]);
      // The last row of one target row is often the first of the next.
      if (source_row != reduced_row) {
        reduce_row<Sample, C>(in.pixels.data() + std::size_t{source_row} * in.row_bytes(), across, tw, reduced.data());
        reduced_row = source_row;
      }
      const float w = down.weights[k];
      for (std::size_t i = 0; i < n; ++i) sum[i] += w * reduced[i];
    }
    std::uint8_t* dst = out.pixels.data() + std::size_t{y} * out.row_bytes();
    for (std::size_t i = 0; i < n; ++i) {
      const float v = std::clamp(sum[i] + 0.5f, 0.0f, kMax);
      if constexpr (sizeof(Sample) == 1) dst[i] = static_cast<std::uint8_t>(v);
      else detail::store16(dst + 2 * i, static_cast<std::uint16_t>(v));
    }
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
