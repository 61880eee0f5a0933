#include "flatten.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "lanes.h"

namespace raster::detail {

namespace {

using font::OutlinePoint;

// A point of the closed list of a contour (trivial, unlike OutlinePoint, so
// that the scratch memory needs no initialisation).
struct ListPoint {
  float x;
  float y;
  bool on_curve;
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

// The contour with an on-curve point inserted midway between every two
// consecutive off-curve points (the last point's successor is the first),
// as a closed list that begins at its first on-curve point and ends with
// that point again. Written to `out` (room for 2n + 2 points); answers
// where the list begins in `out` and its length (0 for an empty contour).
//
// The first on-curve point is the first stored point, or the one after it:
// the second stored point when that is on-curve, else the midpoint between
// the first two. So the list is the points from there on, followed by the
// ones before it and the beginning again.
std::size_t list_points(std::span<const OutlinePoint> contour, ListPoint* out, std::size_t& first) {
  const std::size_t n = contour.size();
  std::size_t length = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const OutlinePoint p = contour[i];
    const OutlinePoint next = contour[i + 1 == n ? 0 : i + 1];
    out[length++] = {p.x, p.y, p.on_curve};
    if (!p.on_curve && !next.on_curve) out[length++] = {(p.x + next.x) * 0.5f, (p.y + next.y) * 0.5f, true};
  }
  if (length == 0) return 0;
  first = out[0].on_curve ? 0 : 1;
  out[length] = out[0];
  out[length + 1] = out[1];  // unread unless the list begins at 1
  return length + 1;
}

// The polyline walks the closed list: an on-curve point is a line to it, an
// off-curve point the control of a curve to the point after it (always
// on-curve, the closing point included).
void flatten_contour(std::span<const OutlinePoint> contour, ListPoint* buffer, Writer& out) {
  std::size_t first = 0;
  const std::size_t length = list_points(contour, buffer, first);
  if (length == 0) return;
  const ListPoint* list = buffer + first;
  ListPoint current = list[0];
  out.add(current.x, current.y);
  std::size_t pos = 1;
  while (pos < length) {
    const ListPoint p = list[pos];
    if (p.on_curve) {
      out.add(p.x, p.y);
      current = p;
      pos += 1;
    } else {
      const ListPoint end = list[pos + 1];
      out.add_curve(current, p, end);
      current = end;
      pos += 2;
    }
  }
}

}  // namespace

std::size_t polyline_bound(std::span<const OutlinePoint> points, std::size_t contours) {
  std::size_t off_curve = 0;
  for (const OutlinePoint& p : points) off_curve += p.on_curve ? 0 : 1;
  return 9 * off_curve + (points.size() - off_curve) + contours;
}

Polylines flatten(std::span<const OutlinePoint> points, std::span<const std::uint32_t> contour_ends, float scale,
                  Scratch& scratch) {
  Polylines out;
  const std::size_t bound = polyline_bound(points, contour_ends.size());
  out.xs = scratch.take<float>(bound);
  out.ys = scratch.take<float>(bound);
  std::uint32_t* ends = scratch.take<std::uint32_t>(contour_ends.size());
  std::size_t longest = 0;
  std::uint32_t begin = 0;
  for (const std::uint32_t end : contour_ends) {
    longest = std::max<std::size_t>(longest, end - begin);
    begin = end;
  }
  ListPoint* list = scratch.take<ListPoint>(2 * longest + 2);

  Writer writer(scale, out.xs, out.ys);
  begin = 0;
  for (std::size_t c = 0; c < contour_ends.size(); ++c) {
    const std::uint32_t end = contour_ends[c];
    flatten_contour(points.subspan(begin, end - begin), list, writer);
    ends[c] = static_cast<std::uint32_t>(writer.count());
    begin = end;
  }
  out.count = writer.count();
  out.ends = std::span<const std::uint32_t>(ends, contour_ends.size());

  writer.extent(out);
  return out;
}

}  // namespace raster::detail
