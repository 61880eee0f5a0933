/*
 * Keeps the page number as string attributes on the document's first footer, and edits the page's
 * format and background image. toggle_page_number and set_page_number write those attributes;
 * page_number_config reads them back into a PageNumberConfig, with defaults where values are
 * missing or unreadable. Position and visibility are packed as bits into one spec attribute, while
 * texts, font and start number have keys of their own. The toggle and set functions take an undo
 * snapshot before the change and set editor.dirty after it; repair_page_number_spec does neither
 * itself and reports a change through its result.
 */
#include "editor_core/page_setup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/number_text.h"
#include "udf_model/page_number.h"

namespace editor_core {
namespace {

using udf_model::AttrMap;
using udf_model::Element;

constexpr std::string_view kPrefix = "pageNumber-";
constexpr std::string_view kColor = "pageNumber-color";
constexpr std::string_view kFace = "pageNumber-fontFace";
constexpr std::string_view kSize = "pageNumber-fontSize";
constexpr std::string_view kFore = "pageNumber-foreStr";
constexpr std::string_view kAfter = "pageNumber-afterStr";
// The spelling is part of the stored key: reading with any other would miss the value in saved
// documents.
constexpr std::string_view kSeparator = "pageNumber-seperator";
constexpr std::string_view kStart = "pageNumber-pageStartNumStr";
constexpr std::string_view kBold = "pageNumber-fontBold";
constexpr std::string_view kItalic = "pageNumber-fontItalic";
constexpr std::string_view kBlack = "-16777216";
constexpr std::string_view kDefaultFace = "Times New Roman";
constexpr std::int64_t kStartLimit = 999999;

std::optional<std::size_t> first_footer(const Editor& editor) {
  for (std::size_t i = 0; i < editor.doc.elements.size(); ++i)
    if (editor.doc.elements[i].is_container(Element::Container::kFooter)) return i;
  return std::nullopt;
}

// The footer's index, creating it under an undo snapshot when missing, or
// taking the snapshot for the change that follows.
std::size_t footer_for_change(Editor& editor) {
  if (auto at = first_footer(editor)) {
    editor.snapshot();
    return *at;
  }
  editor.ensure_hf_element(false);
  // Dereferenced without a check, so this relies on ensure_hf_element(false) leaving a footer
  // among the elements.
  return *first_footer(editor);
}

void put(AttrMap& attrs, std::string_view key, std::string value) {
  attrs.insert_or_assign(std::string(key), std::move(value));
}

// A missing key and an empty value look the same to the caller. The view points into the map's own
// string, so copy it before that entry is changed or erased.
std::string_view value_or_empty(const AttrMap& attrs, std::string_view key) {
  auto it = attrs.find(key);
  return it == attrs.end() ? std::string_view{} : std::string_view(it->second);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::int64_t read_start(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  // "1500000" fits 64 bits and is held to 999999 here; "-1500000" gives -999999.
  if (auto v = base::parse_int<std::int64_t>(text)) return std::clamp(*v, -kStartLimit, kStartLimit);
  // A decimal too long for 64 bits is still beyond the limit on its side.
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  // all_of is true for an empty range, so without the emptiness test a blank text or a lone sign
  // would read as the limit instead of 1.
  if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return negative ? -kStartLimit : kStartLimit;
  return 1;
}

float read_size(const AttrMap& attrs) {
  auto it = attrs.find(kSize);
  if (it == attrs.end()) return 11.0f;
  auto v = base::parse_f32(it->second);
  // An "inf" or "nan" would reach the layout as a font size: read as unset.
  if (!v || !std::isfinite(*v)) return 11.0f;
  return *v;
}

}  // namespace

bool toggle_page_number(Editor& editor) {
  const std::size_t at = footer_for_change(editor);
  bool on = false;
  editor.change_element(at, [&](Element& footer) {
    AttrMap& attrs = footer.container()->attrs;
    // The presence of the spec attribute selects removal, whatever its value. Every key under the
    // prefix goes, texts and font settings included, and `on` stays false.
    if (attrs.contains(udf_model::page_number::kSpecAttribute)) {
      std::erase_if(attrs, [](const auto& kv) { return std::string_view(kv.first).starts_with(kPrefix); });
      return;
    }
    put(attrs, udf_model::page_number::kSpecAttribute, udf_model::page_number::format(page_number_bits::kDefault));
    put(attrs, kColor, std::string(kBlack));
    put(attrs, kFace, std::string(kDefaultFace));
    put(attrs, kSize, "11");
    put(attrs, kFore, "");
    put(attrs, kSeparator, "/");
    put(attrs, kBold, "false");
    put(attrs, kItalic, "false");
    on = true;
  });
  editor.dirty = true;
  return on;
}

void set_page_number(Editor& editor, const PageNumberConfig& config) {
  // Opened before footer_for_change, so that its snapshot and any footer it creates fall into the
  // same group as the attribute change.
  editor.open_group();
  const std::size_t at = footer_for_change(editor);
  using namespace page_number_bits;
  std::uint32_t bits = kAlways;
  // 0 is left and 2 is right; any other position becomes centre, which page_number_config reports
  // as 1.
  bits |= config.position == 0 ? kLeft : config.position == 2 ? kRight : kCentre;
  if (config.show_total) bits |= kShowTotal;
  if (config.hide_first) bits |= kHideFirst;
  if (config.hide_single) bits |= kHideSingle;
  // Half away from zero, as the dialog shows it.
  const long size = std::isfinite(config.font_size) ? std::lround(std::clamp(config.font_size, 6.0f, 72.0f)) : 11;
  editor.change_element(at, [&](Element& footer) {
    AttrMap& attrs = footer.container()->attrs;
    put(attrs, udf_model::page_number::kSpecAttribute, udf_model::page_number::format(bits));
    put(attrs, kColor, std::string(kBlack));
    // The config carries no font face, so one already on the footer is kept. The colour above is
    // reset to black each time.
    if (!attrs.contains(kFace)) put(attrs, kFace, std::string(kDefaultFace));
    put(attrs, kSize, base::decimal(size));
    put(attrs, kFore, config.fore_text);
    put(attrs, kAfter, config.after_text);
    put(attrs, kSeparator, config.separator.empty() ? std::string("/") : config.separator);
    // A start of 1 is stored as an empty string, which read_start turns back into 1. Other numbers
    // are written as given; the limit is applied on reading.
    put(attrs, kStart, config.start_number == 1 ? std::string() : base::decimal(config.start_number));
    put(attrs, kBold, config.bold ? "true" : "false");
    put(attrs, kItalic, config.italic ? "true" : "false");
  });
  editor.close_group();
  editor.dirty = true;
}

// None when there is no footer or its spec attribute is missing. A spec that is present but does
// not parse still counts as a page number, with the default bits.
std::optional<PageNumberConfig> page_number_config(const Editor& editor) {
  const auto at = first_footer(editor);
  if (!at) return std::nullopt;
  const AttrMap& attrs = editor.doc.elements[*at].container()->attrs;
  auto spec = attrs.find(udf_model::page_number::kSpecAttribute);
  if (spec == attrs.end()) return std::nullopt;
  const std::uint32_t bits = udf_model::page_number::parse(spec->second).value_or(page_number_bits::kDefault);
  PageNumberConfig c;
  c.start_number = read_start(value_or_empty(attrs, kStart));
  // A missing separator is reported as empty; set_page_number turns an empty one into "/" when the
  // config is written back.
  c.separator = std::string(value_or_empty(attrs, kSeparator));
  c.fore_text = std::string(value_or_empty(attrs, kFore));
  c.after_text = std::string(value_or_empty(attrs, kAfter));
  c.font_size = read_size(attrs);
  c.show_total = (bits & page_number_bits::kShowTotal) != 0;
  c.hide_first = (bits & page_number_bits::kHideFirst) != 0;
  c.hide_single = (bits & page_number_bits::kHideSingle) != 0;
  c.bold = value_or_empty(attrs, kBold) == "true";
  c.italic = value_or_empty(attrs, kItalic) == "true";
  // Left wins if both side bits are set, and neither bit means centre.
  c.position = (bits & page_number_bits::kLeft) != 0 ? 0 : (bits & page_number_bits::kRight) != 0 ? 2 : 1;
  return c;
}

// Replaces a spec of exactly "auto" with the default one, in headers as well as footers. Other
// values, even unreadable ones, stay as they are.
bool repair_page_number_spec(Editor& editor) {
  bool changed = false;
  for (std::size_t i = 0; i < editor.doc.elements.size(); ++i) {
    const Element& e = editor.doc.elements[i];
    if (!e.is_container(Element::Container::kFooter) && !e.is_container(Element::Container::kHeader)) continue;
    if (value_or_empty(e.container()->attrs, udf_model::page_number::kSpecAttribute) != "auto") continue;
    editor.change_element(i, [](Element& box) {
      put(box.container()->attrs, udf_model::page_number::kSpecAttribute,
          udf_model::page_number::format(page_number_bits::kDefault));
    });
    changed = true;
  }
  return changed;
}

void set_page_format(Editor& editor, std::uint8_t media_size, std::uint8_t orientation, double left,
                     double right, double top, double bottom, double header_offset, double footer_offset) {
  editor.snapshot();
  // NaN is not above 0 either: it is stored as 0.
  auto length = [](double v) { return v > 0.0 ? v : 0.0; };
  editor.change_page([&](udf_model::PageFormat& page) {
    page.media_size = media_size;
    page.orientation = orientation;
    page.left_margin = length(left);
    page.right_margin = length(right);
    page.top_margin = length(top);
    page.bottom_margin = length(bottom);
    page.header_offset = length(header_offset);
    page.footer_offset = length(footer_offset);
  });
  editor.typing_run = false;
  editor.dirty = true;
}

void set_bg_image(Editor& editor, std::optional<AttrMap> image) {
  editor.snapshot();
  // The image is moved out of the parameter, so the callback can deliver it only once. An empty
  // optional replaces whatever image was set.
  editor.change_page([&](udf_model::PageFormat& page) { page.bg_image = std::move(image); });
  editor.typing_run = false;
  editor.dirty = true;
}

}  // namespace editor_core
