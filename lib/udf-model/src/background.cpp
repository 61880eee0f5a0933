#include "udf_model/background.h"

#include <cmath>

#include "udf_model/text.h"
#include "udf_model/value_text.h"

namespace udf_model {
namespace {

// 72 / 2.54 at single precision; the product is taken at double precision.
constexpr float kPointsPerCentimetre = 28.346457f;

std::string whole_points(float centimetres) {
  const double points = static_cast<double>(kPointsPerCentimetre) * static_cast<double>(centimetres);
  if (!(points > 0)) return "0";  // negative, zero and NaN
  // Truncated as a floating-point value and written with all its digits: no
  // integer type can overflow on the way.
  return format_number(std::trunc(points));
}

}  // namespace

std::optional<AttrMap> build_bg_image_attrs(std::string_view source, std::string_view data,
                                            float left_cm, float right_cm, float up_cm,
                                            float bottom_cm) {
  source = trim_white_space(source);
  data = trim_white_space(data);
  AttrMap attrs;
  if (!source.empty()) {
    attrs.emplace(bg_image::kSource, source);
  } else if (!data.empty()) {
    attrs.emplace(bg_image::kData, data);
  } else {
    return std::nullopt;
  }
  attrs.emplace(bg_image::kLeftMargin, whole_points(left_cm));
  attrs.emplace(bg_image::kRightMargin, whole_points(right_cm));
  attrs.emplace(bg_image::kUpMargin, whole_points(up_cm));
  attrs.emplace(bg_image::kBottomMargin, whole_points(bottom_cm));
  return attrs;
}

}  // namespace udf_model
