#include "flatten.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "lanes.h"

namespace raster::detail {

namespace {

using font::OutlinePoint;

// A point of the contour, or one implied between two off-curve points.
struct ListPoint {
  float x;
  float y;
};

// Bezier weights at t = k/8 for k = 1..8: t², (1 - t)·2t, (1 - t)². Every
// value is a small dyadic fraction, exact in a float however it is computed.
constexpr float weight_end(int k) { return (k / 8.0f) * (k / 8.0f); }
constexpr float weight_control(int k) { return (1.0f - k / 8.0f) * (2.0f * (k / 8.0f)); }
constexpr float weight_start(int k) { return (1.0f - k / 8.0f) * (1.0f - k / 8.0f); }
const F4 kEnd[2] = {{weight_end(1), weight_end(2), weight_end(3), weight_end(4)},
                    {weight_end(5), weight_end(6), weight_end(7), weight_end(8)}};
const F4 kControl[2] = {{weight_control(1), weight_control(2), weight_control(3), weight_control(4)},
                        {weight_control(5), weight_control(6), weight_control(7), weight_control(8)}};
const F4 kStart[2] = {{weight_start(1), weight_start(2), weight_start(3), weight_start(4)},
                      {weight_start(5), weight_start(6), weight_start(7), weight_start(8)}};

// Appends scaled points to arrays sized beforehand for the worst case, and
// keeps their extent.
class Writer {
 public:
  Writer(float scale, float* xs, float* ys) : scale_(scale), xs_(xs), ys_(ys) {}

  void add(float x, float y) {
    const F4 p = F4{x, -y, 0.0f, 0.0f} * scale_;
    xs_[n_] = p[0];
    ys_[n_] = p[1];
    low_ = min4(low_, p);
    high_ = max4(high_, p);
    ++n_;
  }

  // The 8 points of the quadratic segment start-control-end, the end
  // included: t² × end + (1 − t)·2t × control + (1 − t)² × start per
  // coordinate, in font units, then scaled.
  void add_curve(ListPoint start, ListPoint control, ListPoint end) {
    for (int half = 0; half < 2; ++half) {
      const F4 x = (kEnd[half] * end.x + kControl[half] * control.x + kStart[half] * start.x) * scale_;
      const F4 y = -(kEnd[half] * end.y + kControl[half] * control.y + kStart[half] * start.y) * scale_;
      store4(xs_ + n_, x);
      store4(ys_ + n_, y);
      curve_low_x_ = min4(curve_low_x_, x);
      curve_high_x_ = max4(curve_high_x_, x);
      curve_low_y_ = min4(curve_low_y_, y);
      curve_high_y_ = max4(curve_high_y_, y);
      n_ += 4;
    }
  }

  std::size_t count() const { return n_; }

  // The extent of every point written (+inf and -inf when there is none).
  void extent(Polylines& lines) const {
    const F4 lx = curve_low_x_;
    const F4 hx = curve_high_x_;
    const F4 ly = curve_low_y_;
    const F4 hy = curve_high_y_;
    lines.min_x = std::min({low_[0], lx[0], lx[1], lx[2], lx[3]});
    lines.max_x = std::max({high_[0], hx[0], hx[1], hx[2], hx[3]});
    lines.min_y = std::min({low_[1], ly[0], ly[1], ly[2], ly[3]});
    lines.max_y = std::max({high_[1], hy[0], hy[1], hy[2], hy[3]});
  }

 private:
  static constexpr float kInf = std::numeric_limits<float>::infinity();

  float scale_;
  float* xs_;
  float* ys_;
  std::size_t n_ = 0;
  F4 low_ = splat4(kInf);  // of single points: x, y in lanes 0, 1
  F4 high_ = splat4(-kInf);
  F4 curve_low_x_ = splat4(kInf);
  F4 curve_high_x_ = splat4(-kInf);
  F4 curve_low_y_ = splat4(kInf);
  F4 curve_high_y_ = splat4(-kInf);
};

// The contour walked with an on-curve point implied midway between every
// two consecutive off-curve points (the last point's successor is the
// first), as a closed polyline: from its first on-curve point around to
// that point again. An on-curve point is a line to it, an off-curve point
// the control of a curve to the next point or the implied one after it.
//
// The first on-curve point is the first stored point, or the one after it:
// the second stored point when that is on-curve, else the midpoint between
// the first two. Indices run past the end of the contour and wrap around.
void flatten_contour(std::span<const OutlinePoint> contour, Writer& out) {
  const std::size_t n = contour.size();
  if (n == 0) return;
  const auto at = [&](std::size_t i) {
    while (i >= n) i -= n;
    return contour[i];
  };
  const auto midpoint = [](OutlinePoint p, OutlinePoint next) {
    return ListPoint{(p.x + next.x) * 0.5f, (p.y + next.y) * 0.5f};
  };
  ListPoint current;
  std::size_t i;    // the next point to walk
  std::size_t end;  // one past the last
  if (contour[0].on_curve) {
    current = {contour[0].x, contour[0].y};
    i = 1;
    end = n + 1;
  } else if (const OutlinePoint second = at(1); second.on_curve) {
    current = {second.x, second.y};
    i = 2;
    end = n + 2;
  } else {
    current = midpoint(contour[0], second);
    i = 1;
    end = n + 1;
  }
  out.add(current.x, current.y);
  while (i < end) {
    const OutlinePoint p = at(i);
    if (p.on_curve) {
      out.add(p.x, p.y);
      current = {p.x, p.y};
      i += 1;
      continue;
    }
    const OutlinePoint next = at(i + 1);
    const ListPoint to = next.on_curve ? ListPoint{next.x, next.y} : midpoint(p, next);
    out.add_curve(current, ListPoint{p.x, p.y}, to);
    current = to;
    i += next.on_curve ? 2 : 1;
  }
}

}  // namespace

std::size_t polyline_bound(std::size_t points, std::size_t off_curve, std::size_t contours) {
  return 9 * off_curve + (points - off_curve) + contours;
}

Polylines flatten(std::span<const OutlinePoint> points, std::size_t off_curve,
                  std::span<const std::uint32_t> contour_ends, float scale, Scratch& scratch) {
  Polylines out;
  const std::size_t bound = polyline_bound(points.size(), off_curve, contour_ends.size());
  out.xs = scratch.take<float>(bound);
  out.ys = scratch.take<float>(bound);
  std::uint32_t* ends = scratch.take<std::uint32_t>(contour_ends.size());

  Writer writer(scale, out.xs, out.ys);
  std::uint32_t begin = 0;
  for (std::size_t c = 0; c < contour_ends.size(); ++c) {
    const std::uint32_t end = contour_ends[c];
    flatten_contour(points.subspan(begin, end - begin), writer);
    ends[c] = static_cast<std::uint32_t>(writer.count());
    begin = end;
  }
  out.count = writer.count();
  out.ends = std::span<const std::uint32_t>(ends, contour_ends.size());

  writer.extent(out);
  return out;
}

}  // namespace raster::detail
