#include "snapshot/strip_signatures.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <variant>

#include "base/numeric.h"
#include "layout/siphash.h"
#include "pixel_math.h"
#include "snapshot/canvas.h"
#include "snapshot/page_render.h"

namespace snapshot {

namespace {

using detail::round_px;
using layout::SipHash13;

// A distinct first byte per kind of item, so that a border and a shading of
// the same numbers, or items swapped between lists, never hash alike.
enum class Kind : std::uint8_t { run = 1, rule, border, image, shading, overlay, background };

constexpr std::uint8_t kTextEnd = 0xFF;  // never a byte of UTF-8 text

void write_text(SipHash13& h, std::string_view text) {
  h.write(text);
  h.write_u8(kTextEnd);
}

void write_box(SipHash13& h, float x, float y, float w, float height) {
  h.write_f32(x);
  h.write_f32(y);
  h.write_f32(w);
  h.write_f32(height);
}

class Strips {
 public:
  Strips(std::uint32_t rows, std::uint32_t strip_rows)
      : strip_rows_(std::max<std::uint32_t>(strip_rows, 1)),
        hashes_((std::max<std::uint32_t>(rows, 1) + std::uint64_t{strip_rows_} - 1) / strip_rows_) {}

  // Files an item that paints page rows top … bottom into every strip from
  // the one holding `top` to the one holding `bottom` (so an item ending
  // exactly on a strip boundary also reaches the strip below).
  void add(std::int64_t top, std::int64_t bottom, const SipHash13& record) {
    const std::uint64_t n = hashes_.size();
    const std::uint64_t first = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(std::max<std::int64_t>(top, 0)) / strip_rows_);
    const std::uint64_t last = static_cast<std::uint64_t>(std::max<std::int64_t>(bottom, 0)) / strip_rows_;
    const std::uint64_t end = last >= n ? n : std::max(first, last + 1);
    const std::uint64_t digest = record.finish();
    for (std::uint64_t k = first; k < end; ++k) hashes_[k].write_u64(digest);
  }

  std::vector<std::uint64_t> finish() const {
    std::vector<std::uint64_t> out;
    out.reserve(hashes_.size());
    for (const SipHash13& h : hashes_) out.push_back(h.finish());
    return out;
  }

 private:
  std::uint32_t strip_rows_;
  std::vector<SipHash13> hashes_;
};

SipHash13 record(Kind kind) {
  SipHash13 h;
  h.write_u8(static_cast<std::uint8_t>(kind));
  return h;
}

}  // namespace

std::vector<std::uint64_t> strip_signatures(const layout::Page& page, const layout::LayoutResult& layout,
                                            float scale, std::uint32_t strip_rows) {
  const float s = scale;
  const std::uint32_t rows = std::min(page_rows(layout, s), kMaxCanvasSide);
  Strips strips(rows, strip_rows);

  for (const layout::GlyphRun& run : page.runs) {
    SipHash13 h = record(Kind::run);
    write_text(h, run.family);
    h.write_u8(run.bold ? 1 : 0);
    h.write_u8(run.italic ? 1 : 0);
    h.write_f32(run.size);
    h.write_u32(run.color);
    h.write_u32(run.highlight);
    h.write_f32(run.baseline);
    h.write_u64(run.glyphs.size());
    for (const layout::Glyph& g : run.glyphs) {
      h.write_u16(g.glyph);
      h.write_f32(g.x);
      h.write_f32(g.advance);
    }
    const detail::RowSpan span = detail::run_rows(run.baseline, run.size, s);
    strips.add(span.top, span.end, h);
  }
  for (const layout::Rule& rule : page.rules) {
    SipHash13 h = record(Kind::rule);
    h.write_f32(rule.x0);
    h.write_f32(rule.y0);
    h.write_f32(rule.x1);
    h.write_f32(rule.width);
    h.write_u32(rule.color);
    const std::int64_t top = round_px(rule.y0 * s);
    strips.add(top, top + std::max(1, round_px(rule.width * s)), h);
  }
  for (const layout::BorderBox& box : page.borders) {
    SipHash13 h = record(Kind::border);
    write_box(h, box.x, box.y, box.w, box.h);
    h.write_f32(box.width);
    h.write_u32(box.color);
    h.write_u8(box.sides);
    const std::int64_t top = round_px(box.y * s);
    strips.add(top, top + std::max(0, round_px(box.h * s)), h);
  }
  for (const layout::ImageBox& image : page.images) {
    SipHash13 h = record(Kind::image);
    write_box(h, image.x, image.y, image.w, image.h);
    // The picture's bytes, not only their count: a picture replaced by
    // another of the same length is painted again.
    h.write_u64(image.data.size());
    h.write_u64(image.data.digest());
    h.write_u8(image.barcode ? 1 : 0);
    if (image.barcode) write_text(h, *image.barcode);
    const std::int64_t top = round_px(image.y * s);
    strips.add(top, top + std::max(1, round_px(image.h * s)), h);
  }
  for (const auto& [fills, kind] : {std::pair{&page.shading, Kind::shading}, std::pair{&page.overlays, Kind::overlay}}) {
    for (const layout::Fill& fill : *fills) {
      SipHash13 h = record(kind);
      write_box(h, fill.x, fill.y, fill.w, fill.h);
      h.write_u32(fill.color);
      const std::int64_t top = round_px(fill.y * s);
      strips.add(top, top + std::max(0, round_px(fill.h * s)), h);
    }
  }
  if (const auto& bg = page.background) {
    SipHash13 h = record(Kind::background);
    write_box(h, bg->x, bg->y, bg->w, bg->h);
    if (const auto* shared = std::get_if<layout::BgSource::Shared>(&bg->source.value)) {
      // The shared buffer's digest was taken once for all pages.
      h.write_u8(0);
      h.write_u64(shared->data ? shared->data->bytes().size() : 0);
      h.write_u64(shared->data ? shared->data->digest() : 0);
    } else if (const auto* module = std::get_if<layout::BgSource::Inline>(&bg->source.value)) {
      h.write_u8(1);
      write_text(h, module->source);
    }
    const std::int64_t top = round_px(bg->y * s);
    // A background is at least one row high, also when its height rounds
    // to nothing.
    strips.add(top, top + std::max(0, round_px(bg->h * s)), h);
  }
  return strips.finish();
}

}  // namespace snapshot
