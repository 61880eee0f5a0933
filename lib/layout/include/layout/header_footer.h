// Headers and footers: the first top-level containers named "header" and
// "footer". Each is laid out once as a block, measured to fix the body band,
// and after the body has been paginated copied onto every page from its
// start page on. The span helpers here also serve the document pass for
// body elements.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layout/font_resolver.h"
#include "layout/options.h"
#include "layout/page.h"
#include "layout/pager.h"
#include "udf_model/document.h"

namespace layout {

// The first page (1-based) that shows the container called `name`: its
// `startPage` attribute, trimmed, as an unsigned decimal with an optional
// "+"; 1 when the attribute or the container is missing, when the text is
// not such a number or does not fit 32 bits, and for 0.
std::size_t hf_start_page(std::span<const udf_model::Element> elements, std::string_view name);

// A half-open range of document offsets.
struct OffsetSpan {
  Offset start = 0;
  Offset end = 0;
  friend bool operator==(const OffsetSpan&, const OffsetSpan&) = default;
};

// The text an element's inlines cover: for a paragraph the smallest inline
// start and the largest inline end; for a table or container the same over
// every paragraph inside it, at any depth. None when nothing inside has an
// inline.
std::optional<OffsetSpan> element_run_span(const udf_model::Element& element);

namespace leaf_walk_end {
// Moves `end` past the element, walking its paragraphs in document order: a
// paragraph with inlines raises `end` to its span's end; a paragraph without
// inlines and a page break each take one made-up position after `end`.
void walk(const udf_model::Element& element, Offset& end);
}  // namespace leaf_walk_end

// The paragraphs of the first top-level container called `name`, laid out
// between `left` and `right` with list counters of their own, as one block.
// None when there is no such container or it draws nothing (no glyph runs,
// pictures or caret stops), for instance when it holds only tables.
std::optional<Block> build_hf_block(std::span<const udf_model::Element> elements, std::u32string_view text,
                                    const FontResolver& resolver, std::string_view name, float left, float right,
                                    const LayoutOptions& options);

// Copies a container's block (from build_hf_block), moved down by `top`,
// onto every page from `start_page` (1-based) on. Glyphs and pictures keep
// their offsets, and the caret stops are copied, only on the start page and
// only when the region is `active` (being edited); elsewhere the copy is for
// display alone.
void render_header_footer_content(std::vector<Page>& pages, const Block& block, std::size_t start_page, float top,
                                  bool active);

}  // namespace layout
