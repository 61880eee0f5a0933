// The document pass: bands, the element walk and the page decorations.
#include "layout/document.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document_steps.h"
#include "layout/header_footer.h"
#include "layout/lists.h"
#include "layout/style.h"
#include "layout/verification_footer.h"

namespace layout {

namespace {

using udf_model::Element;

// Space between a header or footer block and the body.
constexpr float kBandGap = 6.0f;
// Documents with fewer named styles than this hold only the base styles and
// are laid out from their stored elements.
constexpr std::size_t kStylesWorthResolving = 3;

struct Bands {
  float body_top = 0;     // BT
  float body_bottom = 0;  // BB
  float footer_top = 0;   // FT
  // Laid out once here for their heights, then stamped onto the pages.
  std::optional<Block> header;
  std::optional<Block> footer;
};

Bands measure_bands(std::span<const Element> elements, std::u32string_view text, const FontResolver& resolver,
                    const LayoutOptions& options, const PageGeometry& page) {
  Bands b;
  b.header = build_hf_block(elements, text, resolver, Element::Container::kHeader, page.left,
                                     page.band_right, options);
  b.body_top = b.header ? std::max(page.header_offset + b.header->height + kBandGap, page.top) : page.top;
  const float margin_bottom = page.height - page.bottom;
  b.footer = build_hf_block(elements, text, resolver, Element::Container::kFooter, page.left,
                                     page.band_right, options);
  if (b.footer) {
    b.footer_top = std::max(page.height - page.footer_offset - b.footer->height, b.body_top + 1.0f);
    b.body_bottom = std::max(std::min(margin_bottom, b.footer_top - kBandGap), b.body_top + 1.0f);
  } else {
    b.footer_top = page.height - page.footer_offset;
    b.body_bottom = margin_bottom;
  }
  return b;
}

// Pages before the header's (footer's) start page have no header (footer)
// and use the plain margin on that side.
Pager start_pager(std::span<const Element> elements, const PageGeometry& page, const Bands& bands) {
  Pager pager;
  pager.top = pager.early_top = bands.body_top;
  pager.bottom = pager.early_bottom = bands.body_bottom;
  pager.y = bands.body_top;
  const std::size_t header_start = hf_start_page(elements, Element::Container::kHeader);
  const std::size_t footer_start = hf_start_page(elements, Element::Container::kFooter);
  if (header_start > 1 || footer_start > 1) {
    pager.header_start = header_start;
    pager.early_top = page.top;
    pager.footer_start = footer_start;
    pager.early_bottom = page.height - page.bottom;
    pager.y = header_start > 1 ? page.top : bands.body_top;
  }
  return pager;
}

class ElementWalk {
 public:
  ElementWalk(Pager& pager, const BodyContext& body) : pager_(pager), body_(body) {}

  void run(std::span<const Element> elements) {
    for (const Element& element : elements) step(element);
  }

 private:
  void step(const Element& element) {
    const auto span = element_run_span(element);
    const Offset start = span ? span->start : running_;
    if (const auto* table = element.table()) {
      layout_table(pager_, body_, *table, running_);
      Offset end = running_;
      leaf_walk_end::walk(element, end);
      running_ = std::max(udf_model::offset_end(running_, 1), end);
      counters_.reset();
      return;
    }
    const Offset next = udf_model::offset_end(start, 1);
    running_ = span ? std::max(next, span->end) : next;
    if (const auto* p = element.paragraph()) {
      marker_.clear();
      if (p->numbered) {
        marker_ = list_number_for(counters_, list_level(*p), number_type(*p));
      } else {
        counters_.reset();
      }
      layout_body_paragraph(pager_, body_, *p, start, marker_);
    } else if (const auto* c = element.container()) {
      counters_.reset();
      if (c->name == Element::Container::kPageBreak) pager_.break_now();
    }
  }

  Pager& pager_;
  const BodyContext& body_;
  Offset running_ = 0;
  ListCounters counters_;
  std::string marker_;
};

}  // namespace

LayoutResult layout_document_with(const udf_model::Document& document, const FontResolver& resolver,
                                  const LayoutOptions& options) {
  std::vector<Element> resolved;
  std::span<const Element> elements = document.elements;
  if (document.styles.size() >= kStylesWorthResolving) {
    resolved = document.elements;
    resolve_elements(resolved, document.styles, document.resolver);
    elements = resolved;
  }
  const std::u32string_view text = document.text;
  const PageGeometry page = page_geometry(document.page);
  const Bands bands = measure_bands(elements, text, resolver, options, page);

  Pager pager = start_pager(elements, page, bands);
  // The resolver's faces live through the pass, so shaping can be
  // remembered for all of it.
  ShapeMemo shapes;
  ParagraphScratch scratch;
  scratch.shapes = &shapes;
  const BodyContext body{text, resolver, options, page, scratch};
  ElementWalk(pager, body).run(elements);
  pager.finish_page();

  LayoutResult result;
  result.pages = std::move(pager.pages);
  draw_page_numbers(result.pages, elements, resolver, page);
  if (bands.header) {
    render_header_footer_content(result.pages, *bands.header, hf_start_page(elements, Element::Container::kHeader),
                                 page.header_offset, options.active_region == LayoutOptions::kRegionHeader);
  }
  if (bands.footer) {
    render_header_footer_content(result.pages, *bands.footer, hf_start_page(elements, Element::Container::kFooter),
                                 bands.footer_top, options.active_region == LayoutOptions::kRegionFooter);
  }
  if (options.verification_footer) {
    verification_footer(result.pages, document, resolver, page.width, page.height, build_court_addresses());
    result.sicil = document.uyap_sicil();
  }
  if (auto background = page_background(document.page, page.width, page.height)) {
    for (Page& p : result.pages) p.background = *background;
  }

  result.page_width = page.width;
  result.page_height = page.height;
  result.margin_left = page.left;
  result.margin_top = page.top;
  result.margin_right = page.right;
  result.margin_bottom = page.bottom;
  result.body_top = bands.body_top;
  result.body_bottom = bands.body_bottom;
  result.sicil_alpha = options.sicil_alpha;
  return result;
}

}  // namespace layout
