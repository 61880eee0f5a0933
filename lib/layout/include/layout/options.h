// The per-document switches of a layout run. The caller keeps one value per
// document and passes it to every run.
#pragma once

#include <cstdint>

namespace layout {

// Opacity of the registry number repeated across pages: lighter in the
// desktop program's own renderings than in the page's engine module.
inline constexpr float kNativeSicilAlpha = 0.02f;
inline constexpr float kModuleSicilAlpha = 0.05f;
#ifdef __wasm__
inline constexpr float kBuildSicilAlpha = kModuleSicilAlpha;
#else
inline constexpr float kBuildSicilAlpha = kNativeSicilAlpha;
#endif

struct LayoutOptions {
  static constexpr std::uint8_t kRegionBody = 0;
  static constexpr std::uint8_t kRegionHeader = 1;
  static constexpr std::uint8_t kRegionFooter = 2;

  // Extra width, in multiples of the run's size, given to the first space
  // after a non-space item.
  float space_extra = 0.0f;
  // Multiplies every line's natural height (ascent + descent + line gap).
  float line_height_scale = 1.0f;
  float sicil_alpha = kBuildSicilAlpha;
  // The region being edited: body, header or footer.
  std::uint8_t active_region = kRegionBody;
  // Draw the court-system verification footer and carry the registry number.
  bool verification_footer = true;
  // Advanced rendering (table width percentages, cell backgrounds) instead of
  // the court system's standard rendering.
  bool optimized = false;

  friend bool operator==(const LayoutOptions&, const LayoutOptions&) = default;
};

}  // namespace layout
