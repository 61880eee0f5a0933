// The page format from the section properties of word/document.xml.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "docx_import/page.h"
#include "docx_import/xml.h"
#include "names.h"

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

namespace {

// The page settings gathered from the w:pgMar and w:pgSz tags of a part, in
// document order: every tag overrides the ones before it.
class SectionSettings {
 public:
  void tag(const xml::Event& e) {
    if (is(e, "pgMar")) {
      const std::optional<float> left = number_attr(e, "left").value, right = number_attr(e, "right").value,
                                 top = number_attr(e, "top").value, bottom = number_attr(e, "bottom").value;
      if (left && right && top && bottom) {
        margins_ = {points(*left), points(*right), points(*top), points(*bottom)};
        seen_ = true;
      }
      const std::optional<float> h = number_attr(e, "header").value, f = number_attr(e, "footer").value;
      header_ = h ? points(*h) : defaults_.header_offset;
      footer_ = f ? points(*f) : defaults_.footer_offset;
    } else if (is(e, "pgSz")) {
      const std::optional<float> w = number_attr(e, "w").value, h = number_attr(e, "h").value;
      if (w && h) {
        size_.emplace(*w, *h);
        seen_ = true;
      }
    }
  }

  udf_model::PageFormat page() const {
    udf_model::PageFormat page;
    if (!seen_) return page;
    // Only finite numbers are read, so a positive size is a usable one.
    if (size_ && size_->first > 0 && size_->second > 0) {
      const double w = points(size_->first), h = points(size_->second);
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
    if (margins_) {
      page.left_margin = (*margins_)[0];
      page.right_margin = (*margins_)[1];
      page.top_margin = (*margins_)[2];
      page.bottom_margin = (*margins_)[3];
    }
    page.header_offset = header_;
    page.footer_offset = footer_;
    return page;
  }

 private:
  const udf_model::PageFormat defaults_{};
  bool seen_ = false;
  std::optional<std::array<double, 4>> margins_;  // left, right, top, bottom
  double header_ = defaults_.header_offset;
  double footer_ = defaults_.footer_offset;
  std::optional<std::pair<float, float>> size_;  // w, h in twentieths of a point
};

bool is_name_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

// The name of the tag whose "<" (or "</") ends just before `at`.
std::string_view tag_name(std::string_view xml, std::size_t at) {
  std::size_t end = at;
  while (end < xml.size() && !is_name_end(xml[end])) ++end;
  return xml.substr(at, end - at);
}

// Where the tag that begins at `at` ends (just after its ">"), stepping
// over quoted attribute values, which may hold ">"; npos when it does not.
std::size_t tag_end(std::string_view xml, std::size_t at) {
  for (std::size_t i = at + 1; i < xml.size(); ++i) {
    const char c = xml[i];
    if (c == '"' || c == '\'') {
      i = xml.find(c, i + 1);
      if (i == std::string_view::npos) return i;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

udf_model::PageFormat read_section_page(std::string_view xml) {
  SectionSettings settings;
  PartReader reader(xml);
  for (;;) {
    auto event = reader.next();
    if (!event || event->kind == xml::EventKind::end_of_input) break;
    if (event->kind == xml::EventKind::start_tag || event->kind == xml::EventKind::empty_tag) settings.tag(*event);
  }
  return settings.page();
}

udf_model::PageFormat read_well_formed_section_page(std::string_view xml) {
  // In well-formed XML a "<" outside comments, CDATA sections and
  // processing instructions always begins a tag: text and attribute values
  // never hold one. So only the tags that matter are read in full.
  SectionSettings settings;
  std::string_view skipping;  // the formatting change being passed over
  std::size_t skip_depth = 0;
  for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at)) {
    const std::string_view rest = xml.substr(at);
    if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[") || rest.starts_with("<?")) {
      const std::string_view close = rest[1] == '?' ? "?>" : rest[2] == '-' ? "-->" : "]]>";
      const std::size_t end = xml.find(close, at + 2);
      if (end == std::string_view::npos) break;
      at = end + close.size();
      continue;
    }
    // A document type may declare entities that tags use: read it all.
    if (rest.starts_with("<!")) return read_section_page(xml);
    if (rest.starts_with("</")) {
      if (!skipping.empty() && tag_name(xml, at + 2) == skipping && --skip_depth == 0) skipping = {};
      at += 2;
      continue;
    }
    const std::string_view name = tag_name(xml, at + 1);
    const std::string_view local = detail::local_part(name);
    const bool wanted = skipping.empty() && (local == "pgSz" || local == "pgMar");
    const bool change = skipping.empty() ? detail::is_formatting_change(local) : name == skipping;
    if (!wanted && !change) {
      ++at;
      continue;
    }
    const std::size_t end = tag_end(xml, at);
    if (end == std::string_view::npos) break;
    const std::string_view tag = xml.substr(at, end - at);
    at = end;
    if (change) {
      // What a tracked change holds is the old formatting: passed over.
      if (tag.ends_with("/>")) continue;
      if (skipping.empty()) skipping = name;
      ++skip_depth;
      continue;
    }
    PartReader reader(tag);
    if (auto event = reader.next(); event && (event->kind == xml::EventKind::start_tag ||
                                               event->kind == xml::EventKind::empty_tag)) {
      settings.tag(*event);
    }
  }
  return settings.page();
}

}  // namespace docx_import
