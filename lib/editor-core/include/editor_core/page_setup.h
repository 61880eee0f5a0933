// Page numbers, the page format and the background image. Page numbers are
// not text: they are the `pageNumber-` attributes of the document's first
// footer container, which the layout turns into a number on each page. They
// are on exactly while that footer carries `pageNumber-spec`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editor_core/editor.h"
#include "udf_model/document.h"

namespace editor_core {

// The page-number settings as the page-number dialog shows and sets them.
struct PageNumberConfig {
  std::int64_t start_number = 1;
  std::string separator;
  std::string fore_text;
  std::string after_text;
  float font_size = 11.0f;  // points
  bool show_total = false;   // "3/10": the number, the separator, the total
  bool hide_first = false;   // no number on the first page
  bool hide_single = false;  // no number when the document has one page
  bool bold = false;
  bool italic = false;
  std::uint8_t position = 1;  // 0 left, 1 centre, 2 right
  bool operator==(const PageNumberConfig&) const = default;
};

// Spec bits of `pageNumber-spec`.
namespace page_number_bits {
inline constexpr std::uint32_t kAlways = 8;
inline constexpr std::uint32_t kLeft = 16;
inline constexpr std::uint32_t kCentre = 32;
inline constexpr std::uint32_t kRight = 64;
inline constexpr std::uint32_t kShowTotal = 2048;
inline constexpr std::uint32_t kHideFirst = 4096;
inline constexpr std::uint32_t kHideSingle = 8192;
// Centred with the total: new page numbers and unreadable specs.
inline constexpr std::uint32_t kDefault = kAlways | kCentre | kShowTotal;
}  // namespace page_number_bits

// Switches page numbers off (every `pageNumber-` attribute of the footer
// goes; the footer stays) or on with the default settings, creating the
// footer when there is none. One undo entry; true when they are now on.
bool toggle_page_number(Editor& editor);

// Writes the complete setting into the footer (created when missing); the
// font size is kept within 6..72 points. One undo entry.
void set_page_number(Editor& editor, const PageNumberConfig& config);

// The footer's setting; none while page numbers are off.
std::optional<PageNumberConfig> page_number_config(const Editor& editor);

// Rewrites the old "auto" spec of every header and footer as the default
// bits, so that a saved file never carries it. Runs right before saving: no
// undo entry, `dirty` unchanged. True when a spec changed.
bool repair_page_number_spec(Editor& editor);

// Replaces the page format's size, orientation, margins and header and
// footer offsets; negative lengths (and NaN) become 0. One undo entry.
void set_page_format(Editor& editor, std::uint8_t media_size, std::uint8_t orientation, double left,
                     double right, double top, double bottom, double header_offset, double footer_offset);

// Sets or (with none) removes the pages' background image. One undo entry.
void set_bg_image(Editor& editor, std::optional<udf_model::AttrMap> image);

}  // namespace editor_core
