// The settings the page hands to the engine as one text argument each:
// a page background, the page-number settings, a named style and a table's
// column widths. Parsing never fails; what does not read takes its default.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "udf_model/offset.h"

namespace editor_wasm {

// "left|right|top|bottom|source|data": margins in centimetres, a built-in
// module path or nothing, Base64 picture data, nothing or "~keep~".
struct BgSpec {
  float left_cm = 0, right_cm = 0, top_cm = 0, bottom_cm = 0;
  std::string source;
  std::string data;
  bool keep_data = false;  // the data field was "~keep~"
  bool operator==(const BgSpec&) const = default;
};
inline constexpr std::string_view kKeepBgData = "~keep~";
// None for an empty text: the background is to be removed.
std::optional<BgSpec> parse_bg_spec(std::string_view text);
// The background's attribute map for these settings, with `current_data` (the
// document's image data, or empty) standing for "~keep~"; none when source
// and data are both empty.
std::optional<udf_model::AttrMap> bg_spec_attrs(const BgSpec& spec, std::string_view current_data);

// Eleven fields joined by U+001F.
struct PageNumberSpec {
  int alignment = 0;  // 0 left, 1 centre, 2 right
  bool show_total = false;
  std::string separator, before, after;
  long long first = 1;
  bool hide_first = false;
  bool hide_single = false;
  float size = 11.0f;
  bool bold = false;
  bool italic = false;
  bool operator==(const PageNumberSpec&) const = default;
};
PageNumberSpec parse_page_number_spec(std::string_view text);
// The same eleven fields, the size in its shortest decimal form.
std::string write_page_number_spec(const PageNumberSpec& spec);

// Name, label, then "attribute=value" lines, separated by line feeds.
struct StyleSpec {
  std::string name;
  std::string label;
  std::vector<std::pair<std::string, std::string>> attrs;
  bool operator==(const StyleSpec&) const = default;
};
StyleSpec parse_style_spec(std::string_view text);

// Comma-separated widths in points; entries that do not read are left out.
std::vector<double> parse_col_spans(std::string_view text);

}  // namespace editor_wasm
