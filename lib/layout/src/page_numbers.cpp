// Page numbers: a glyph run per numbered page at the footer offset, set from
// the footer container's page-number attributes.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "base/number_text.h"
#include "document_steps.h"
#include "shape/shape.h"
#include "udf_model/color.h"
#include "udf_model/page_number.h"
#include "udf_model/text.h"
#include "udf_model/value_text.h"

namespace layout {

namespace {

using udf_model::AttrMap;

// Bits of the page-number setting the layout reads.
constexpr std::uint32_t kAlignLeft = 0x10;
constexpr std::uint32_t kAlignRight = 0x40;
constexpr std::uint32_t kShowTotal = 0x800;
constexpr std::uint32_t kSkipFirstPage = 0x1000;
constexpr std::uint32_t kSkipSinglePage = 0x2000;
// The setting of a spec that cannot be read.
constexpr std::uint32_t kFallbackSpec = 2088;

constexpr std::int64_t kMaxStartNumber = 999999;

const std::string* attr(const AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  return it == attrs.end() ? nullptr : &it->second;
}

std::string_view attr_or(const AttrMap& attrs, std::string_view key, std::string_view fallback) {
  const std::string* value = attr(attrs, key);
  return value ? std::string_view(*value) : fallback;
}

// A signed decimal clamped to ±999999; digits beyond 64 bits clamp too.
std::int64_t start_number(const AttrMap& attrs) {
  const std::string* value = attr(attrs, "pageNumber-pageStartNumStr");
  if (value == nullptr) return 1;
  const std::string_view text = udf_model::trim_white_space(*value);
  if (const auto n = base::parse_int<std::int64_t>(text)) return std::clamp(*n, -kMaxStartNumber, kMaxStartNumber);
  // Too long for 64 bits, or not a number at all.
  std::size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i == text.size()) return 1;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return 1;
  }
  // Only digits are left here, so the value counts as too large and goes to the bound of its sign:
  // 99999999999999999999 gives 999999.
  return text[0] == '-' ? -kMaxStartNumber : kMaxStartNumber;
}

struct NumberStyle {
  std::uint32_t spec = kFallbackSpec;
  std::string family = "Arial";
  float size = 11.0f;
  std::uint32_t color = 0;
  bool bold = false;
  bool italic = false;
  std::string before, after, separator = " ";
  std::int64_t first = 1;
};

// Starts from the defaults of NumberStyle and overwrites what the attributes supply. A size or
// colour that cannot be read keeps its default, but a family that is present and empty still
// replaces Arial.
NumberStyle read_style(const AttrMap& attrs, std::string_view spec) {
  NumberStyle s;
  // The fallback 2088 is 0x828, which has the kShowTotal bit but no alignment or skip bit:
  // centred, with the total, first page included.
  s.spec = udf_model::page_number::parse(spec).value_or(kFallbackSpec);
  if (const std::string* family = attr(attrs, "pageNumber-fontFace")) s.family = *family;
  if (const std::string* size = attr(attrs, "pageNumber-fontSize")) {
    s.size = udf_model::parse_length(*size).value_or(s.size);
  }
  if (const std::string* color = attr(attrs, "pageNumber-color")) {
    if (const auto c = udf_model::Color::from_udf_int(*color)) s.color = c->rgb();
  }
  s.bold = udf_model::parse_flag(attr_or(attrs, "pageNumber-fontBold", ""));
  s.italic = udf_model::parse_flag(attr_or(attrs, "pageNumber-fontItalic", ""));
  s.before = attr_or(attrs, "pageNumber-foreStr", "");
  s.after = attr_or(attrs, "pageNumber-afterStr", "");
  // An empty separator keeps the space, so that the page number and the total do not run together.
  if (const std::string* separator = attr(attrs, "pageNumber-seperator"); separator && !separator->empty()) {
    s.separator = *separator;
  }
  s.first = start_number(attrs);
  return s;
}

void append_number(std::string& out, std::int64_t n) {
  // A signed 64-bit number takes at most 20 characters with its sign, so to_chars cannot run out
  // of room and its error code is not read.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

}  // namespace

PageNumbers::PageNumbers(std::span<const udf_model::Element> elements, const FontResolver& resolver,
                         const PageGeometry& page)
    : resolver_(resolver), page_(page) {
  // The first footer container decides; a later one is not tried even if the first has no spec
  // attribute.
  for (const udf_model::Element& e : elements) {
    if (e.is_container(udf_model::Element::Container::kFooter)) {
      footer_ = e.container();
      break;
    }
  }
  if (footer_ == nullptr) return;
  const std::string* spec = attr(footer_->attrs, udf_model::page_number::kSpecAttribute);
  if (spec == nullptr) return;
  const NumberStyle s = read_style(footer_->attrs, *spec);
  spec_ = s.spec;
  family_ = s.family;
  size_ = s.size;
  color_ = s.color;
  bold_ = s.bold;
  italic_ = s.italic;
  before_ = s.before;
  after_ = s.after;
  separator_ = s.separator;
  first_ = s.first;
  any_ = true;
}

// index counts from 0. A one-page document loses its number through either skip bit, as its single
// page is also the first.
bool PageNumbers::on_page(std::size_t index, std::size_t count) const {
  if (!any_) return false;
  if (count == 1 && (spec_ & kSkipSinglePage) != 0) return false;
  return !(index == 0 && (spec_ & kSkipFirstPage) != 0);
}

// When false, the numbering of a page does not change with count. The total puts count into the
// text, and kSkipSinglePage tests whether it is 1.
bool PageNumbers::depends_on_count() const { return any_ && (spec_ & (kShowTotal | kSkipSinglePage)) != 0; }

GlyphRun PageNumbers::run(std::size_t index, std::size_t count) {
  if (face_ == nullptr) face_ = &resolver_.resolve(family_, bold_, italic_);
  const std::uint16_t upem = face_->units_per_em();
  // Converts font units to page units: size 11 with 1000 units per em gives 0.011, so an advance
  // of 500 becomes 5.5. Zero units per em gives zero widths instead of a division by zero.
  const float scale = upem == 0 ? 0.0f : size_ / static_cast<float>(upem);
  text_ = before_;
  append_number(text_, first_ + static_cast<std::int64_t>(index));
  if ((spec_ & kShowTotal) != 0) {
    text_ += separator_;
    // The total is the last page's number, not the page count: three pages starting at 5 show a
    // total of 7.
    append_number(text_, first_ + static_cast<std::int64_t>(count) - 1);
  }
  text_ += after_;
  const auto shaped = shape::shape_run(*face_, text_);
  float width = 0;
  for (const shape::ShapedGlyph& g : shaped) width += static_cast<float>(g.advance) * scale;

  // Centred unless a bit says otherwise; right wins when both bits are set. The width is summed
  // first because centring and right alignment both need it.
  float x = page_.left + (page_.content_width - width) * 0.5f;
  if ((spec_ & kAlignRight) != 0) {
    x = page_.band_right - width - 1.0f;
  } else if ((spec_ & kAlignLeft) != 0) {
    x = page_.left;
  }
  GlyphRun run{family_, size_, color_, kNoHighlight, bold_, italic_, {}, page_.height - page_.footer_offset};
  run.glyphs.reserve(shaped.size());
  for (const shape::ShapedGlyph& g : shaped) {
    const float advance = static_cast<float>(g.advance) * scale;
    run.glyphs.push_back({kNoOffset, x, advance, g.glyph});
    x += advance;
  }
  return run;
}

void draw_page_numbers(std::vector<Page>& pages, std::span<const udf_model::Element> elements,
                       const FontResolver& resolver, const PageGeometry& page) {
  PageNumbers numbers(elements, resolver, page);
  // The count goes into the totals and the single-page test, so the pages must all exist by now.
  // on_page is asked first, so no font is resolved when no page is numbered.
  const std::size_t count = pages.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (numbers.on_page(i, count)) pages[i].runs.push_back(numbers.run(i, count));
  }
}

}  // namespace layout
