// Page settings of a document: size, orientation, margins, header and footer
// offsets and the background image.
#pragma once

#include <cstdint>
#include <optional>

#include "udf_model/offset.h"

namespace udf_model {

struct PageFormat {
  static constexpr std::uint8_t kLandscape = 0;
  static constexpr std::uint8_t kPortrait = 1;

  // Paper size index: 0..9 name fixed sizes, 1 is A4; the layout treats 10
  // and above as A4.
  std::uint8_t media_size = 1;
  std::uint8_t orientation = kPortrait;
  // Points.
  double left_margin = 42.52;
  double right_margin = 42.52;
  double top_margin = 42.52;
  double bottom_margin = 42.52;
  double header_offset = 20.0;
  double footer_offset = 20.0;
  // Every other attribute of the page format, written back unchanged.
  AttrMap attrs;
  // All attributes of the background image (keys in background.h); absent
  // means the pages have no background image.
  std::optional<AttrMap> bg_image;

  bool operator==(const PageFormat&) const = default;
};

}  // namespace udf_model
