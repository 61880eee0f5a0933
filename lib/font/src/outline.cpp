// Glyph outlines from the glyf table: simple glyphs decoded from their flag
// and coordinate streams, composite glyphs flattened by reading each
// component in turn and mapping its points through the component transform.
#include <algorithm>

#include "font/font.h"

namespace font {

namespace {

// The deepest nesting read: the glyph asked for is at depth 0.
constexpr std::uint8_t kMaxDepth = 8;
// Work caps for one outline, so that components that name each other several
// times cannot multiply the work: component records expanded at any depth, and
// points plus contour end entries decoded from all simple glyphs met.
constexpr std::uint32_t kMaxComponents = 1024;
constexpr std::uint32_t kMaxPoints = 1u << 18;

constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kArgsAreXy = 0x0002;
constexpr std::uint16_t kHaveScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHaveXyScale = 0x0040;
constexpr std::uint16_t kHaveTwoByTwo = 0x0080;

constexpr std::uint8_t kOnCurve = 0x01;
constexpr std::uint8_t kXShort = 0x02;
constexpr std::uint8_t kYShort = 0x04;
constexpr std::uint8_t kRepeat = 0x08;
constexpr std::uint8_t kXSame = 0x10;
constexpr std::uint8_t kYSame = 0x20;

float f2dot14(std::int16_t value) { return static_cast<float>(value) * (1.0f / 16384.0f); }

// The flags of a simple glyph as one flag per point, expanding repeats; read
// again for each coordinate pass instead of being copied out.
class FlagStream {
 public:
  FlagStream(base::ByteView bytes, std::uint64_t at) : bytes_(bytes), at_(at) {}

  // The next point's flag; false when the stream runs past the data.
  bool next(std::uint8_t& flag) {
    if (repeat_ > 0) {
      --repeat_;
      flag = flag_;
      return true;
    }
    const auto byte = bytes_.u8(at_);
    if (!byte) return false;
    ++at_;
    flag_ = *byte;
    if (flag_ & kRepeat) {
      const auto count = bytes_.u8(at_);
      if (!count) return false;
      ++at_;
      repeat_ = *count;
    }
    flag = flag_;
    return true;
  }
  // Where the bytes after the last flag byte read begin.
  std::uint64_t position() const { return at_; }

 private:
  base::ByteView bytes_;
  std::uint64_t at_;
  std::uint8_t flag_ = 0;
  std::uint32_t repeat_ = 0;
};

struct Transform {
  float a = 1, b = 0, c = 0, d = 1;
  float dx = 0, dy = 0;
  bool linear = false;  // a, b, c, d differ from the identity
};

}  // namespace

class OutlineReader {
 public:
  OutlineReader(const Font& face, Outline& out) : face_(face), bytes_(face.data()), out_(out) {}

  FontResult<base::Unit> read(GlyphId glyph, std::uint8_t depth) {
    if (depth > kMaxDepth) return base::Err{FontError::invalid("composite glyph çok derin")};
    const auto range = TRY(face_.glyph_range(glyph));
    if (!range) return base::ok_status;
    const auto contours = bytes_.i16be(range->start);
    if (!contours) return base::Err{FontError::truncated()};
    if (*contours < 0) return read_composite(range->start, depth);
    return read_simple(range->start, static_cast<std::uint16_t>(*contours));
  }

 private:
  FontResult<base::Unit> read_simple(std::uint64_t start, std::uint16_t contours) {
    const std::uint64_t ends_at = start + 10;
    std::uint32_t point_count = 0;
    if (contours > 0) {
      const auto last = bytes_.u16be(ends_at + 2 * std::uint64_t{contours - 1u});
      if (!last) return base::Err{FontError::truncated()};
      point_count = std::uint32_t{*last} + 1;  // the whole end point array is readable too
    }
    const std::uint64_t cost = std::uint64_t{point_count} + contours;
    if (cost > points_left_) return base::Err{FontError::invalid("glyph çok fazla nokta içeriyor")};
    points_left_ -= static_cast<std::uint32_t>(cost);

    const std::uint64_t instructions_at = ends_at + 2 * std::uint64_t{contours};
    const auto instruction_length = bytes_.u16be(instructions_at);
    if (!instruction_length) return base::Err{FontError::truncated()};
    const std::uint64_t flags_at = instructions_at + 2 + *instruction_length;

    // Find where the coordinates begin: one pass over the flags.
    FlagStream scan(bytes_, flags_at);
    for (std::uint32_t i = 0; i < point_count; ++i) {
      std::uint8_t flag;
      if (!scan.next(flag)) return base::Err{FontError::truncated()};
      // The rest of a repeat run past the last point is dropped.
    }
    std::uint64_t at = scan.position();

    const std::size_t base = out_.points_.size();
    out_.points_.resize(base + point_count);
    OutlinePoint* points = out_.points_.data() + base;
    for (int axis = 0; axis < 2; ++axis) {
      const std::uint8_t short_bit = axis == 0 ? kXShort : kYShort;
      const std::uint8_t same_bit = axis == 0 ? kXSame : kYSame;
      FlagStream flags(bytes_, flags_at);
      std::int32_t value = 0;  // |sum| <= 65536 * 32768: cannot overflow
      for (std::uint32_t i = 0; i < point_count; ++i) {
        std::uint8_t flag = 0;
        flags.next(flag);  // read successfully above
        if (flag & short_bit) {
          const auto delta = bytes_.u8(at);
          if (!delta) return base::Err{FontError::truncated()};
          at += 1;
          value += (flag & same_bit) ? *delta : -std::int32_t{*delta};
        } else if (!(flag & same_bit)) {
          const auto delta = bytes_.i16be(at);
          if (!delta) return base::Err{FontError::truncated()};
          at += 2;
          value += *delta;
        }
        if (axis == 0) {
          points[i].x = static_cast<float>(value);
          points[i].on_curve = (flag & kOnCurve) != 0;
        } else {
          points[i].y = static_cast<float>(value);
        }
      }
    }

    // Cut into contours. An end point that is not past the previous one makes
    // no contour; the points kept are always a prefix of those decoded.
    std::uint32_t next_start = 0;
    for (std::uint16_t c = 0; c < contours; ++c) {
      const std::uint32_t end = std::min<std::uint32_t>(*bytes_.u16be(ends_at + 2 * std::uint64_t{c}), point_count - 1);
      if (end < next_start) continue;
      next_start = end + 1;
      out_.ends_.push_back(static_cast<std::uint32_t>(base + next_start));
    }
    out_.points_.resize(base + next_start);
    return base::ok_status;
  }

  FontResult<base::Unit> read_composite(std::uint64_t start, std::uint8_t depth) {
    std::uint64_t at = start + 10;
    while (true) {
      const auto flags = bytes_.u16be(at);
      const auto component = bytes_.u16be(at + 2);
      if (!flags || !component) return base::Err{FontError::truncated()};
      at += 4;
      std::int32_t arg1 = 0;
      std::int32_t arg2 = 0;
      if (*flags & kArgsAreWords) {
        const auto a1 = bytes_.i16be(at);
        const auto a2 = bytes_.i16be(at + 2);
        if (!a1 || !a2) return base::Err{FontError::truncated()};
        arg1 = *a1;
        arg2 = *a2;
        at += 4;
      } else {
        const auto a1 = bytes_.u8(at);
        const auto a2 = bytes_.u8(at + 1);
        if (!a1 || !a2) return base::Err{FontError::truncated()};
        arg1 = static_cast<std::int8_t>(*a1);
        arg2 = static_cast<std::int8_t>(*a2);
        at += 2;
      }
      Transform t;
      if (*flags & kArgsAreXy) {
        t.dx = static_cast<float>(arg1);
        t.dy = static_cast<float>(arg2);
      }
      if (*flags & kHaveScale) {
        const auto s = bytes_.i16be(at);
        if (!s) return base::Err{FontError::truncated()};
        t.a = t.d = f2dot14(*s);
        t.linear = true;
        at += 2;
      } else if (*flags & kHaveXyScale) {
        const auto sx = bytes_.i16be(at);
        const auto sy = bytes_.i16be(at + 2);
        if (!sx || !sy) return base::Err{FontError::truncated()};
        t.a = f2dot14(*sx);
        t.d = f2dot14(*sy);
        t.linear = true;
        at += 4;
      } else if (*flags & kHaveTwoByTwo) {
        const auto a = bytes_.i16be(at);
        const auto b = bytes_.i16be(at + 2);
        const auto c = bytes_.i16be(at + 4);
        const auto d = bytes_.i16be(at + 6);
        if (!a || !b || !c || !d) return base::Err{FontError::truncated()};
        t.a = f2dot14(*a);
        t.b = f2dot14(*b);
        t.c = f2dot14(*c);
        t.d = f2dot14(*d);
        t.linear = true;
        at += 8;
      }

      if (components_left_ == 0) return base::Err{FontError::invalid("composite glyph çok fazla bileşen içeriyor")};
      --components_left_;
      const std::size_t first = out_.points_.size();
      TRY(read(*component, static_cast<std::uint8_t>(depth + 1)));
      for (std::size_t i = first; i < out_.points_.size(); ++i) {
        OutlinePoint& p = out_.points_[i];
        if (t.linear) {
          const float x = p.x;
          const float y = p.y;
          p.x = t.a * x + t.c * y;
          p.y = t.b * x + t.d * y;
        }
        p.x += t.dx;
        p.y += t.dy;
      }
      if (!(*flags & kMoreComponents)) return base::ok_status;
    }
  }

  const Font& face_;
  base::ByteView bytes_;
  Outline& out_;
  std::uint32_t components_left_ = kMaxComponents;
  std::uint32_t points_left_ = kMaxPoints;
};

FontResult<Outline> Font::outline(GlyphId glyph) const { return outline_depth(glyph, 0); }

FontResult<Outline> Font::outline_depth(GlyphId glyph, std::uint8_t depth) const {
  Outline outline;
  OutlineReader reader(*this, outline);
  TRY(reader.read(glyph, depth));
  return outline;
}

}  // namespace font
