// Header and footer blocks, their start pages and copies; the span helpers
// the document pass shares.
#include "layout/header_footer.h"

#include <algorithm>
#include <cstdint>

#include "base/number_text.h"
#include "block_stamp.h"
#include "element_tree.h"
#include "layout/lists.h"
#include "layout/paragraph.h"
#include "udf_model/text.h"

namespace layout {

namespace {

using udf_model::Element;

// Lays the paragraphs of a named header or footer container out once into a single block and
// stamps copies of that block on pages from its start page onward. The container's own attributes
// give the start page, while its paragraph children give the content. The remaining helpers turn
// elements into character ranges: one joins the ranges of an element's paragraphs, the other
// advances a running end offset through an element tree, counting characters that no inline
// covers.
constexpr std::string_view kStartPageKey = "startPage";

const Element::Container* find_container(std::span<const Element> elements, std::string_view name) {
  for (const Element& e : elements) {
    if (e.is_container(name)) return e.container();
  }
  return nullptr;
}

// Takes the smallest start and largest end over the inlines, so the result does not depend on
// their order. A paragraph without inlines has no span, which callers treat separately from a span
// of zero length.
std::optional<OffsetSpan> paragraph_span(const udf_model::Paragraph& p) {
  if (p.inlines.empty()) return std::nullopt;
  OffsetSpan span{p.inlines.front().start(), p.inlines.front().end()};
  for (const udf_model::Inline& in : p.inlines) {
    span.start = std::min(span.start, in.start());
    span.end = std::max(span.end, in.end());
  }
  return span;
}

bool is_page_break(const Element& e) {
  const auto* c = e.container();
  return c != nullptr && c->name == Element::Container::kPageBreak && c->children.empty();
}

}  // namespace

// Pages count from 1. A missing container or attribute, text that does not parse, and 0 all give
// 1, so a caller can subtract 1 without wrapping.
std::size_t hf_start_page(std::span<const Element> elements, std::string_view name) {
  const Element::Container* c = find_container(elements, name);
  if (c == nullptr) return 1;
  const auto it = c->attrs.find(kStartPageKey);
  if (it == c->attrs.end()) return 1;
  const auto n = base::parse_int<std::uint32_t>(udf_model::trim_white_space(it->second));
  return n && *n != 0 ? static_cast<std::size_t>(*n) : 1;
}

std::optional<OffsetSpan> element_run_span(const Element& element) {
  if (const auto* p = element.paragraph()) return paragraph_span(*p);
  std::optional<OffsetSpan> out;
  visit_in_order(element, [&](const Element& e) {
    const auto* p = e.paragraph();
    if (p == nullptr) return;
    const auto span = paragraph_span(*p);
    if (!span) return;
    if (!out) {
      out = span;
    } else {
      // The spans are joined into one covering range, gaps included: 5 to 9 and 12 to 20 give 5 to
      // 20.
      out->start = std::min(out->start, span->start);
      out->end = std::max(out->end, span->end);
    }
  });
  return out;
}

namespace leaf_walk_end {

// A page break holds one character of the text like an empty paragraph,
// also where the layout ignores it (inside a table cell).
void walk(const Element& element, Offset& end) {
  // The caller passes in the end reached so far. From 10, a paragraph ending at 14 gives 14, an
  // empty one after it 15, and a page break 16.
  visit_in_order(element, [&](const Element& e) {
    if (const auto* p = e.paragraph()) {
      if (const auto span = paragraph_span(*p)) {
        end = std::max(end, span->end);
      } else {
        end = udf_model::offset_end(end, 1);
      }
    } else if (is_page_break(e)) {
      end = udf_model::offset_end(end, 1);
    }
  });
}

}  // namespace leaf_walk_end

std::optional<Block> build_hf_block(std::span<const Element> elements, std::u32string_view text,
                                    const FontResolver& resolver, std::string_view name, float left, float right,
                                    const LayoutOptions& options) {
  const Element::Container* c = find_container(elements, name);
  if (c == nullptr) return std::nullopt;
  Block block;
  // Shared by the container's paragraphs so that numbering runs on between neighbours; a paragraph
  // that is not numbered resets it.
  ListCounters counters;
  ParagraphScratch scratch;
  std::string marker;
  for (const Element& child : c->children) {
    const auto* p = child.paragraph();
    if (p == nullptr) continue;
    marker.clear();
    if (p->numbered) {
      marker = list_number_for(counters, list_level(*p), number_type(*p));
    } else {
      counters.reset();
    }
    const auto span = paragraph_span(*p);
    layout_paragraph_into(block, *p, text, resolver, left, right, options, span ? span->start : 0, marker, 0.0f,
                          scratch);
  }
  // Without runs, images or caret stops there is nothing to draw and no place for a caret, so the
  // result is the same as for a missing container.
  if (block.runs.empty() && block.images.empty() && block.caret_stops.empty()) return std::nullopt;
  return block;
}

void render_header_footer_content(std::vector<Page>& pages, const Block& block, std::size_t start_page, float top,
                                  bool active) {
  for (std::size_t i = start_page - 1; i < pages.size(); ++i) {
    // At most one copy is editable, the one on the start page: with start_page 3 that is index 2.
    const bool editable = active && i + 1 == start_page;
    stamp_block(block, pages[i], top, StampForm{editable, editable, true});
  }
}

}  // namespace layout
