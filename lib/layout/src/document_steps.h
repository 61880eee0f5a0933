// The steps of the document pass, each in its own file: page geometry and
// bands, body paragraphs onto pages, page numbers and the background.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layout/font_resolver.h"
#include "layout/options.h"
#include "layout/page.h"
#include "layout/pager.h"
#include "layout/paragraph.h"
#include "udf_model/document.h"

namespace layout {

// A resolver that remembers the faces another one gave, for one pass: a
// paragraph's styles ask for their faces again in every paragraph, and a
// document names few faces. Holds the other resolver by reference.
class RememberingResolver final : public FontResolver {
 public:
  explicit RememberingResolver(const FontResolver& inner) : inner_(inner) {}
  const font::Font& resolve(std::string_view family, bool bold, bool italic) const override {
    if (last_ < entries_.size() && entries_[last_].matches(family, bold, italic)) return *entries_[last_].face;
    for (last_ = 0; last_ < entries_.size(); ++last_) {
      if (entries_[last_].matches(family, bold, italic)) return *entries_[last_].face;
    }
    const font::Font& face = inner_.resolve(family, bold, italic);
    // Past this many, faces are simply asked for again.
    constexpr std::size_t kRemembered = 32;
    if (entries_.size() < kRemembered) entries_.push_back({std::string(family), bold, italic, &face});
    return face;
  }

 private:
  struct Entry {
    std::string family;
    bool bold = false;
    bool italic = false;
    const font::Font* face = nullptr;
    bool matches(std::string_view f, bool b, bool i) const { return bold == b && italic == i && family == f; }
  };
  const FontResolver& inner_;
  mutable std::vector<Entry> entries_;
  mutable std::size_t last_ = 0;
};

// The page after orientation, with margins and offsets as finite lengths.
struct PageGeometry {
  float width = 0;
  float height = 0;
  float left = 0;    // L, the band's left edge
  float right = 0;   // R
  float top = 0;     // T
  float bottom = 0;  // B
  float header_offset = 0;
  float footer_offset = 0;
  float band_right = 0;     // page width - R
  float content_width = 0;  // band_right - L
};
PageGeometry page_geometry(const udf_model::PageFormat& format);

// A page-format length as a finite 32-bit length: NaN gives `fallback`,
// anything else is kept within kMaxPageLength of zero.
float page_length(double value, double fallback);

// What every body paragraph of one run shares.
struct BodyContext {
  std::u32string_view text;
  const FontResolver& resolver;
  const LayoutOptions& options;
  const PageGeometry& page;
  ParagraphScratch& scratch;
};

// Lays a top-level paragraph line by line onto the pager's pages. Unlike a
// paragraph in a block, its first line may start left of the band and its
// marker is not moved into the band; the break tests use the content width
// rounded up and the unclamped right indent; the space above goes with the
// first line (kept when that line starts a page) and the space below asks
// for no room.
void layout_body_paragraph(Pager& pager, const BodyContext& context, const udf_model::Paragraph& paragraph,
                           Offset start_offset, std::string_view marker);

// Lays a top-level table out row by row from the pager's cursor. Rows are
// never split: a row that does not fit moves whole to the next page, where
// the table's header row, if it has one, is drawn again above it.
// `start_offset` is where the table's text begins.
void layout_table(Pager& pager, const BodyContext& context, const udf_model::Table& table, Offset start_offset);

// The page-number setting of the first top-level footer container (its
// `pageNumber-` attributes) and the run it draws on one page. Holds
// references to the elements, the resolver and the geometry.
class PageNumbers {
 public:
  PageNumbers(std::span<const udf_model::Element> elements, const FontResolver& resolver, const PageGeometry& page);
  // Whether page `index` (from 0) of a document of `count` pages shows a number.
  bool on_page(std::size_t index, std::size_t count) const;
  // Whether a page's run can change with the page count alone.
  bool depends_on_count() const;
  // The number run of page `index` of `count` pages.
  GlyphRun run(std::size_t index, std::size_t count);
  // The footer container the setting came from, none without one.
  const udf_model::Element::Container* footer() const { return footer_; }

 private:
  const FontResolver& resolver_;
  const PageGeometry& page_;
  const udf_model::Element::Container* footer_ = nullptr;
  const font::Font* face_ = nullptr;
  bool any_ = false;
  std::uint32_t spec_ = 0;
  std::string family_;
  float size_ = 0;
  std::uint32_t color_ = 0;
  bool bold_ = false, italic_ = false;
  std::string before_, after_, separator_, text_;
  std::int64_t first_ = 1;
};

// Page numbers from the footer container's `pageNumber-` attributes, one
// glyph run per numbered page.
void draw_page_numbers(std::vector<Page>& pages, std::span<const udf_model::Element> elements,
                       const FontResolver& resolver, const PageGeometry& page);

// The background image every page shares, or none.
std::optional<PageBackground> page_background(const udf_model::PageFormat& format, float page_width,
                                              float page_height);

}  // namespace layout
