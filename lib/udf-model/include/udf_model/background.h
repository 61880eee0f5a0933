// The page background image: its attribute keys and how the editor builds
// them from the page-setup dialog's values.
#pragma once

#include <optional>
#include <string_view>

#include "udf_model/offset.h"

namespace udf_model {

namespace bg_image {
// A built-in background ("resources/modules/<id>/1.png") or Base64 image data.
inline constexpr std::string_view kSource = "bgImageSource";
inline constexpr std::string_view kData = "bgImageData";
// Margins in whole points. The right margin's key is spelt as the file
// format has it.
inline constexpr std::string_view kLeftMargin = "bgImageLeftMargin";
inline constexpr std::string_view kRightMargin = "bgImageRigtMargin";
inline constexpr std::string_view kUpMargin = "bgImageUpMargin";
inline constexpr std::string_view kBottomMargin = "bgImageBottomMargin";
}  // namespace bg_image

// The background image's attributes from a source and Base64 data (both
// trimmed; the source wins, so the map never holds both) and four margins in
// centimetres, each stored as whole points: truncated toward zero, negative
// and NaN values as 0. None when source and data are both empty.
std::optional<AttrMap> build_bg_image_attrs(std::string_view source, std::string_view data,
                                            float left_cm, float right_cm, float up_cm,
                                            float bottom_cm);

}  // namespace udf_model
