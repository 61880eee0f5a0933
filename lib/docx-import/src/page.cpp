// The page format from the section properties of word/document.xml.
#include <array>
#include <cmath>
#include <optional>

#include "docx_import/page.h"
#include "docx_import/xml.h"

namespace docx_import {
namespace {

struct Standard {
  double width, height;
};

// Upright sizes in points by media size code. Codes 1 to 6 are the general
// sizes; 0, 7, 8 and 9 are special sizes taken only for a close match.
constexpr std::array<Standard, 10> kPaperSizes{{
    {279, 540},
    {595.28, 841.89},
    {419.53, 595.28},
    {612, 792},
    {515.91, 728.5},
    {612, 1008},
    {522, 756},
    {459.21, 649.13},
    {297, 684},
    {311.81, 623.62},
}};

bool is_general(std::size_t code) { return code >= 1 && code <= 6; }

// Twentieths of a point in points.
double points(float twips) { return static_cast<double>(twips) / 20.0; }

}  // namespace

std::vector<PaperSize> standard_paper_sizes(double short_side, double long_side) {
  std::vector<PaperSize> out;
  for (std::size_t code = 0; code < kPaperSizes.size(); ++code) {
    const Standard& s = kPaperSizes[code];
    const double distance = std::fabs(s.width - short_side) + std::fabs(s.height - long_side);
    if (is_general(code) || distance < 10) out.push_back({s.width, static_cast<std::uint8_t>(code), s.height});
  }
  return out;
}

udf_model::PageFormat read_section_page(std::string_view xml) {
  const udf_model::PageFormat defaults;
  bool seen = false;
  std::optional<std::array<double, 4>> margins;  // left, right, top, bottom
  double header = defaults.header_offset;
  double footer = defaults.footer_offset;
  std::optional<std::pair<float, float>> size;  // w, h in twentieths of a point

  PartReader reader(xml);
  for (;;) {
    auto event = reader.next();
    if (!event || event->kind == xml::EventKind::end_of_input) break;
    const xml::Event& e = *event;
    if (e.kind != xml::EventKind::start_tag && e.kind != xml::EventKind::empty_tag) continue;
    if (is(e, "pgMar")) {
      const std::optional<float> left = number_attr(e, "left").value, right = number_attr(e, "right").value,
                                 top = number_attr(e, "top").value, bottom = number_attr(e, "bottom").value;
      if (left && right && top && bottom) {
        margins = {points(*left), points(*right), points(*top), points(*bottom)};
        seen = true;
      }
      const std::optional<float> h = number_attr(e, "header").value, f = number_attr(e, "footer").value;
      header = h ? points(*h) : defaults.header_offset;
      footer = f ? points(*f) : defaults.footer_offset;
    } else if (is(e, "pgSz")) {
      const std::optional<float> w = number_attr(e, "w").value, h = number_attr(e, "h").value;
      if (w && h) {
        size.emplace(*w, *h);
        seen = true;
      }
    }
  }

  udf_model::PageFormat page;
  if (!seen) return page;
  // Only finite numbers are read, so a positive size is a usable one.
  if (size && size->first > 0 && size->second > 0) {
    const double w = points(size->first), h = points(size->second);
    const double short_side = std::min(w, h), long_side = std::max(w, h);
    std::uint8_t code = 1;
    double best = 0;
    bool found = false;
    for (const PaperSize& candidate : standard_paper_sizes(short_side, long_side)) {
      const double distance = std::fabs(candidate.width - short_side) + std::fabs(candidate.height - long_side);
      if (!found || distance < best) {
        found = true;
        best = distance;
        code = candidate.code;
      }
    }
    page.media_size = code;
    page.orientation = w <= h ? udf_model::PageFormat::kPortrait : udf_model::PageFormat::kLandscape;
  }
  if (margins) {
    page.left_margin = (*margins)[0];
    page.right_margin = (*margins)[1];
    page.top_margin = (*margins)[2];
    page.bottom_margin = (*margins)[3];
  }
  page.header_offset = header;
  page.footer_offset = footer;
  return page;
}

}  // namespace docx_import
