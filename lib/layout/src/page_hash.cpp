// The page signature. Fields are fed in a fixed order with counts or
// terminators where a list or string could otherwise run into the next field.
#include <span>

#include "layout/page.h"
#include "layout/siphash.h"

namespace layout {

namespace {

constexpr std::uint8_t kStringEnd = 0xFF;  // never a byte of UTF-8 text

void write_string(SipHash13& h, std::string_view s) {
  h.write(s);
  h.write_u8(kStringEnd);
}

void write_count(SipHash13& h, std::size_t n) { h.write_u64(n); }

void write_box(SipHash13& h, float x, float y, float w, float height) {
  h.write_f32(x);
  h.write_f32(y);
  h.write_f32(w);
  h.write_f32(height);
}

}  // namespace

SharedBytes::SharedBytes(std::string bytes)
    : bytes_(std::move(bytes)),
      digest_(siphash13(std::span(reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()))) {}

SharedData::SharedData(std::string bytes) {
  if (!bytes.empty()) buffer_ = std::make_shared<const SharedBytes>(std::move(bytes));
}

const std::string& SharedData::bytes() const {
  static const std::string none;
  return buffer_ ? buffer_->bytes() : none;
}

std::uint64_t SharedData::digest() const {
  static const std::uint64_t none = siphash13(std::span<const std::uint8_t>());
  return buffer_ ? buffer_->digest() : none;
}

std::uint64_t Page::hash() const {
  SipHash13 h;
  write_count(h, runs.size());
  for (const GlyphRun& run : runs) {
    write_string(h, run.family);
    h.write_u8(run.bold ? 1 : 0);
    h.write_u8(run.italic ? 1 : 0);
    h.write_f32(run.size);
    h.write_u32(run.color);
    h.write_u32(run.highlight);
    h.write_f32(run.baseline);
    write_count(h, run.glyphs.size());
    for (const Glyph& g : run.glyphs) {
      h.write_u16(g.glyph);
      h.write_f32(g.x);
      h.write_f32(g.advance);
    }
  }
  write_count(h, rules.size());
  for (const Rule& r : rules) {
    h.write_f32(r.x0);
    h.write_f32(r.y0);
    h.write_f32(r.x1);
    h.write_f32(r.y1);
    h.write_f32(r.width);
    h.write_u32(r.color);
  }
  write_count(h, borders.size());
  for (const BorderBox& b : borders) {
    write_box(h, b.x, b.y, b.w, b.h);
    h.write_f32(b.width);
    h.write_u32(b.color);
    h.write_u8(b.sides);
  }
  write_count(h, images.size());
  for (const ImageBox& img : images) {
    write_box(h, img.x, img.y, img.w, img.h);
    // The bytes' digest, not only their count: a picture replaced by another
    // of the same length must still be drawn again. The digest was taken
    // once, when the bytes were shared out to the pages.
    write_count(h, img.data.size());
    h.write_u64(img.data.digest());
    write_count(h, img.barcode ? 1 : 0);
    if (img.barcode) write_string(h, *img.barcode);
  }
  for (const auto* fills : {&shading, &overlays}) {
    write_count(h, fills->size());
    for (const Fill& f : *fills) {
      write_box(h, f.x, f.y, f.w, f.h);
      h.write_u32(f.color);
    }
  }
  if (background) {
    write_box(h, background->x, background->y, background->w, background->h);
    if (const auto* shared = std::get_if<BgSource::Shared>(&background->source.value)) {
      h.write_u8(0);
      write_count(h, shared->data ? shared->data->bytes().size() : 0);
      // The buffer's digest stands for its bytes, taken once per result
      // rather than once per page.
      h.write_u64(shared->data ? shared->data->digest() : 0);
    } else if (const auto* source = std::get_if<BgSource::Inline>(&background->source.value)) {
      h.write_u8(1);
      write_string(h, source->source);
    }
  }
  return h.finish();
}

}  // namespace layout
