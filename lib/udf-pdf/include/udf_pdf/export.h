// A laid-out document as a vector PDF file: text in embedded subset
// TrueType fonts, pictures, backgrounds and barcodes as image objects,
// shading, rules and borders as paths. The file is built whole in memory and
// comes out byte for byte the same for the same input.
//
// Objects are numbered catalog 1, page tree 2, then five per font in order
// of first use from 3, then the image objects in order of creation (one, or
// two with a soft mask), then two per page (page object, content stream).
// They stand in the file in the order header, fonts, images, catalog, page
// tree, pages.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "font/font.h"
#include "layout/page.h"
#include "snapshot/fontset.h"
#include "udf_pdf/font_embed.h"
#include "udf_pdf/writer.h"

namespace udf_pdf::export_ {

// The font a run is written in: its family lower-cased (so "Arial" and
// "arial" share one font), bold and italic.
struct FontKey {
  std::string family;
  bool bold = false;
  bool italic = false;

  friend bool operator==(const FontKey&, const FontKey&) = default;
};

// One embedded font of an export.
struct FontEntry {
  std::string resource_name;  // "F0", "F1", … in order of first use
  std::string base_family;    // the family text of the first run that used the key
  const font::Font* face = nullptr;
  std::vector<std::uint16_t> used_glyphs;  // each once, in order of first use
  // At most one character per glyph: the first character the glyph is shown
  // for. A glyph shown only where it stands for no character of the text
  // (list markers, page numbers) takes the character the face maps to it.
  std::vector<font_embed::ToUnicodePair> to_unicode;
};

// The page object and content stream of one page.
struct PageRefs {
  Ref page;
  Ref content;

  friend bool operator==(const PageRefs&, const PageRefs&) = default;
};

// Numbers for `pages` pages from `next_obj` on: page i gets (next_obj,
// next_obj + 1), and next_obj grows by 2 a page.
std::vector<PageRefs> alloc_page_refs(std::size_t pages, std::int32_t& next_obj);

// A straight stroked segment in PDF coordinates: "m", "l", "S".
void stroke_line(Content& content, float x1, float y1, float x2, float y2);

// The TJ array of a run's glyphs (the operator is not written). Glyph ids go
// as two bytes each; consecutive glyphs share one string while each stands
// where the face's advance widths put it (within 0.002 pt), and any other
// gap is a number in thousandths of the size, negative to the right.
void append_glyph_array(Content& content, const layout::GlyphRun& run, const font::Font& face);

// The PDF of a laid-out document. `text` is the document text the glyphs'
// offsets index; `fonts` the set the layout was made with. With
// `compress_images` a picture may be reduced to 150 dpi at its largest
// displayed size. A picture, background or barcode that cannot be drawn is
// left out of its page. Fails only when the file would pass what a PDF can
// number or address (over 8,388,607 objects or 10 GB).
base::Result<std::vector<std::uint8_t>> write_pdf(const layout::LayoutResult& layout,
                                                  const snapshot::fontset::FontSet& fonts, std::u32string_view text,
                                                  bool compress_images);

// The PDF of a UDF file laid out for output (snapshot::load_and_layout, with
// `system_set` standing in for fonts that cannot be read): its error text
// when the bytes do not parse.
base::Result<std::vector<std::uint8_t>> export_pdf(std::span<const std::uint8_t> udf, bool compress_images,
                                                   const snapshot::fontset::FontSet& system_set);

}  // namespace udf_pdf::export_
