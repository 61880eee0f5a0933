// Glyph outlines: closed quadratic TrueType contours in font units, y up, as
// stored (no implied on-curve points inserted, no phantom points).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace font {

struct OutlinePoint {
  float x = 0;
  float y = 0;
  bool on_curve = false;  // false: a quadratic control point

  friend bool operator==(const OutlinePoint&, const OutlinePoint&) = default;
};

// A list of contours, each implicitly closed (its last point joins its first).
// The points of all contours are kept in one buffer; an empty outline is a
// glyph without ink.
class Outline {
 public:
  using Contour = std::span<const OutlinePoint>;

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  Contour operator[](std::size_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return Contour(points_.data() + begin, ends_[i] - begin);
  }

  // Every point of every contour, contour after contour.
  std::span<const OutlinePoint> points() const { return points_; }
  // One past the index in points() of each contour's last point.
  std::span<const std::uint32_t> contour_ends() const { return ends_; }

  class Iterator {
   public:
    Iterator(const Outline* outline, std::size_t i) : outline_(outline), i_(i) {}
    Contour operator*() const { return (*outline_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    const Outline* outline_;
    std::size_t i_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  friend class OutlineReader;

  std::vector<OutlinePoint> points_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace font
