// The area-averaging downscale to an explicit size, for a JPEG decoded at a
// reduced scale whose target height follows the file's own proportions.
#pragma once

#include "imgopt/picture.h"

namespace tavrin_app::imgopt {

// Neither side may grow; the same size gives the picture back.
Picture box_downscale_to(const Picture& picture, std::uint32_t target_width, std::uint32_t target_height);

// round(height × target_width / width), at least 1 and at most `height`.
std::uint32_t scaled_height(std::uint32_t width, std::uint32_t height, std::uint32_t target_width);

}  // namespace tavrin_app::imgopt
