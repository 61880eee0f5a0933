// Loading a document for output: previews, prints, PDF files and thumbnails
// parse the UDF bytes they are given, build a font set of the families the
// document names and lay it out with one fixed set of options, whatever the
// screen uses: the standard mode and never the court-system verification
// footer or the registry number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "layout/options.h"
#include "layout/page.h"
#include "udf_model/document.h"

#ifndef __wasm__
#include "base/result.h"
#include "snapshot/fontset.h"
#endif

namespace snapshot {

// Appends to `families` the character-style family of every text run under
// `elements`, in document order and depth first (paragraphs, table cells row
// by row, the children of headers, footers and other containers). A name
// already in the list is not added again; names compare byte by byte, so
// "Arial" and "arial" are two entries.
void collect_font_families(std::span<const udf_model::Element> elements, std::vector<std::string>& families);

// The families a document names: those of its text runs, then the `family`
// attributes of its named styles, each once, in order of first occurrence.
std::vector<std::string> document_font_families(const udf_model::Document& document);

// The options every output layout uses.
layout::LayoutOptions output_layout_options();

#ifndef __wasm__
// What output works from: the document, the font set built for it and its
// layout with that set.
struct OutputLoad {
  udf_model::Document document;
  fontset::FontSet fonts;
  layout::LayoutResult layout;
};

// Parses the bytes, builds the document's font set from the font folders
// (`system_set`, the set built at start-up, stands in when even Times New
// Roman cannot be read) and lays the document out for output. Nothing is kept
// between calls. Fails only when the bytes do not parse: "UDF parse: " and
// the reader's error in its debug form, Container("…").
base::Result<OutputLoad> load_and_layout(std::span<const std::uint8_t> bytes, const fontset::FontSet& system_set);
#endif

}  // namespace snapshot
