// The page background: a built-in image or image data, scaled into the page
// less four margins. The image is not decoded here.
#include <memory>

#include "document_steps.h"
#include "udf_model/background.h"
#include "udf_model/text.h"
#include "udf_model/value_text.h"

namespace layout {

namespace {

std::string_view trimmed(const udf_model::AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  return it == attrs.end() ? std::string_view() : udf_model::trim_white_space(it->second);
}

// A missing or unreadable margin is 0; a readable one is kept within the
// page-length bound, so that the area stays finite.
float margin(const udf_model::AttrMap& attrs, std::string_view key) {
  const auto value = udf_model::parse_length(trimmed(attrs, key));
  return value ? page_length(*value, 0.0) : 0.0f;
}

}  // namespace

std::optional<PageBackground> page_background(const udf_model::PageFormat& format, float page_width,
                                              float page_height) {
  if (!format.bg_image) return std::nullopt;
  const udf_model::AttrMap& attrs = *format.bg_image;
  namespace bg = udf_model::bg_image;
  PageBackground out;
  const float left = margin(attrs, bg::kLeftMargin);
  const float right = margin(attrs, bg::kRightMargin);
  const float up = margin(attrs, bg::kUpMargin);
  const float bottom = margin(attrs, bg::kBottomMargin);
  out.x = left;
  out.y = up;
  out.w = page_width - left - right;
  out.h = page_height - up - bottom;
  if (out.w <= 1.0f || out.h <= 1.0f) return std::nullopt;
  if (const std::string_view source = trimmed(attrs, bg::kSource); !source.empty()) {
    out.source.value = BgSource::Inline{std::string(source)};
  } else if (const std::string_view data = trimmed(attrs, bg::kData); !data.empty()) {
    out.source.value = BgSource::Shared{std::make_shared<const SharedBytes>(std::string(data))};
  } else {
    return std::nullopt;
  }
  return out;
}

}  // namespace layout
