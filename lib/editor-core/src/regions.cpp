// The editing regions: the header and footer are top-level containers whose
// text comes before and after the body's in the one text buffer. The editor
// edits one region at a time; caret placement clamps into it.
#include <algorithm>

#include "editor_core/editor.h"
#include "editor_core/iteration.h"

namespace editor_core {

using udf_model::Element;

namespace {

std::uint8_t normalized(std::uint8_t region) {
  return region == Editor::kRegionHeader || region == Editor::kRegionFooter ? region : Editor::kRegionBody;
}

}  // namespace

const Editor::RegionBoxes& Editor::region_boxes() const {
  if (boxes_valid_ && !recompute_spans_always) return boxes_;
  ensure_bounds();
  boxes_ = RegionBoxes{};
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    const Element::Container* c = doc.elements[i].container();
    // Runs that all start at the largest offset own no paragraph span (see
    // spans.cpp), so such a container has no text to edit either.
    if (c == nullptr || bounds_[i].none || bounds_[i].low == kMaxOffset) continue;
    const bool header = c->name == Element::Container::kHeader;
    if (!header && c->name != Element::Container::kFooter) continue;
    const std::pair<Offset, Offset> span{bounds_[i].low, bounds_[i].high};
    if (header) {
      if (!boxes_.first_header) boxes_.first_header = span;
      boxes_.header_end = boxes_.any_header ? std::max(boxes_.header_end, span.second) : span.second;
      boxes_.any_header = true;
    } else {
      if (!boxes_.first_footer) boxes_.first_footer = span;
      boxes_.footer_start = boxes_.any_footer ? std::min(boxes_.footer_start, span.first) : span.first;
      boxes_.any_footer = true;
    }
  }
  boxes_valid_ = true;
  return boxes_;
}

const std::vector<ParaSpan>& Editor::region_spans() const {
  const std::uint8_t key = normalized(region);
  if (!region_valid_ || region_key_ != key || recompute_spans_always) {
    const std::vector<ParaSpan>& all = paragraph_spans();
    region_spans_.clear();
    for (const ParaSpan& s : all)
      if (span_region(s) == key) region_spans_.push_back(s);
    region_sorted_ = std::is_sorted(region_spans_.begin(), region_spans_.end(),
                                    [](const ParaSpan& a, const ParaSpan& b) { return a.start < b.start; });
    region_key_ = key;
    region_valid_ = true;
  }
  return region_spans_;
}

std::optional<std::size_t> Editor::last_starting_at_or_before(const std::vector<ParaSpan>& spans, bool sorted,
                                                              Offset offset) {
  if (sorted) {
    const auto it = std::upper_bound(spans.begin(), spans.end(), offset,
                                     [](Offset v, const ParaSpan& s) { return v < s.start; });
    if (it == spans.begin()) return std::nullopt;
    return static_cast<std::size_t>(it - spans.begin()) - 1;
  }
  for (std::size_t i = spans.size(); i > 0; --i)
    if (spans[i - 1].start <= offset) return i - 1;
  return std::nullopt;
}

std::optional<std::size_t> Editor::region_index_at(Offset offset) const {
  const std::vector<ParaSpan>& spans = region_spans();
  return last_starting_at_or_before(spans, region_sorted_, offset);
}

std::optional<ParaSpan> Editor::region_owner(Offset offset) const {
  const auto index = region_index_at(offset);
  if (!index) return std::nullopt;
  return region_spans()[*index];
}

std::optional<std::pair<Offset, Offset>> Editor::body_caret_bounds() const {
  const RegionBoxes& boxes = region_boxes();
  if (!boxes.any_header && !boxes.any_footer) return std::nullopt;
  const Offset low = boxes.any_header ? boxes.header_end : 0;
  // The body's last caret position is just before the newline that ends it.
  Offset high = boxes.any_footer ? sub_sat(boxes.footer_start, 1) : doc.text.size();
  return std::pair{low, std::max(low, high)};
}

std::optional<std::pair<Offset, Offset>> Editor::region_caret_bounds() const {
  const std::uint8_t r = normalized(region);
  if (r == kRegionBody) return body_caret_bounds();
  const RegionBoxes& boxes = region_boxes();
  const auto& span = r == kRegionHeader ? boxes.first_header : boxes.first_footer;
  if (!span) return std::nullopt;
  // Up to just before the container's final newline.
  return std::pair{span->first, std::max(span->first, sub_sat(span->second, 1))};
}

void Editor::ensure_hf_element(bool header) {
  const std::string_view name = header ? Element::Container::kHeader : Element::Container::kFooter;
  for (const Element& e : doc.elements)
    if (e.is_container(name)) return;
  snapshot();
  Offset at = 0;
  if (header) {
    splice_buffer(0, 0, U"\n");
    shift_starts(0, 1);
  } else {
    at = doc.text.size();
    // A paragraph without runs that ends the text owns a position with no
    // character; once the footer follows it, it needs its newline.
    if (!top_level_spans().empty() && top_level_spans().back().end > at) {
      splice_buffer(at, at, U"\n");
      ++at;
    } else if (at > 0 && !newline_at(doc.text, at - 1)) {
      // So does a last paragraph whose text ends without one (Delete took
      // it): its last run takes the new newline.
      splice_buffer(at, at, U"\n");
      grow_run_in_elements(at, 1, true);
      ++at;
    }
    splice_buffer(at, at, U"\n");
  }
  udf_model::Inline::Run run;
  run.start = at;
  run.length = 1;
  udf_model::Paragraph paragraph;
  paragraph.inlines.push_back(udf_model::Inline{std::move(run)});
  Element::Container box;
  box.name = std::string(name);
  if (header) box.attrs["background"] = "-1";
  box.children.push_back(Element{std::move(paragraph)});
  std::vector<Element> one;
  one.push_back(Element{std::move(box)});
  insert_elements(header ? 0 : doc.elements.size(), std::move(one));
  typing_run = false;
  dirty = true;
}

bool Editor::enter_region(std::uint8_t code, std::optional<Offset> offset) {
  // Codes other than 1 and 2 name the body. A caret left in the header or
  // footer would have the next typed text join it: clamp the selection into
  // the body (a body selection stays as it is).
  if (code != kRegionHeader && code != kRegionFooter) {
    region = kRegionBody;
    clamp_selection_to_region();
    return true;
  }
  ensure_hf_element(code == kRegionHeader);
  region = code;
  const auto bounds = region_caret_bounds();
  if (!bounds) {  // the container holds no text
    region = kRegionBody;
    return false;
  }
  const auto [low, high] = *bounds;
  // Within the text too, should the container's offsets point past it.
  const Offset p = std::min<Offset>(offset ? std::clamp(*offset, low, high) : low, doc.text.size());
  reset_selection_state();
  anchor = caret = p;
  if (low == high) {
    // Only the terminator: what is typed starts in the default style.
    const udf_model::CharStyle plain = udf_model::CharStyle::default_style();
    typing_style = plain;
    bool styled = false;
    for_each_run_in_range(doc.elements, low, add_sat(low, 1),
                          [&](const udf_model::Inline::Run& r) { styled = styled || r.style != plain; });
    if (styled) apply_run_in_range(low, add_sat(low, 1), [&](udf_model::Inline::Run& r) { r.style = plain; });
  }
  return true;
}

void Editor::exit_region(std::optional<Offset> offset) {
  region = kRegionBody;
  Offset p = 0;
  if (offset) {
    p = *offset;
  } else {
    for (const ParaSpan& s : paragraph_spans()) {
      if (s.kind != ParaSpan::kHeaderFooter) {
        p = s.start;
        break;
      }
    }
  }
  // Also an offset in the header or footer: the caret must not stay there
  // while the body is edited.
  p = clamp_to_region(p);
  reset_selection_state();
  anchor = caret = p;
}

void Editor::clamp_selection_to_region() {
  if (region != kRegionBody && !region_caret_bounds()) region = kRegionBody;
  caret = clamp_to_region(caret);
  anchor = clamp_to_region(anchor);
}

}  // namespace editor_core
