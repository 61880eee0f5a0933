// Varied documents built in code, for property tests and benchmarks: the
// reader/writer round trip, layout, caret index and rendering all run over
// the same generator, so that their figures describe the same documents.
// Deterministic: the same options always give the same document, on both
// targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "udf_model/document.h"

namespace udf_model::testing {

struct GeneratorOptions {
  std::uint64_t seed = 1;
  // Body text to produce, in characters (the generator stops after the block
  // that reaches it). About 3 400 characters fill an A4 page.
  std::size_t body_chars = 20000;
  bool header_footer = true;      // a header and a footer with page numbers
  bool tables = true;             // tables with spans, borders and backgrounds
  bool lists = true;              // bulleted and numbered attribute lists
  bool images = true;             // inline pictures, formula pictures and Code 39 barcodes
  bool page_breaks = true;        // page-break containers and PageBreakBefore
  bool astral = true;             // characters outside the Basic Multilingual Plane
  bool court_properties = true;   // documentproperties.xml with a registry number, and a web id
  bool page_setup = true;         // margins, orientation and a background image other than the defaults
  bool unknown_nodes = false;     // unknown block, inline and top-level elements and archive entries
  // Values that only a careful writer keeps: "]]>", carriage returns and
  // characters XML cannot carry in the text; quotes, ampersands, tabs and
  // line breaks in attribute values; typed attributes also kept as text;
  // tiny, negative-zero and huge lengths.
  bool awkward_values = false;
  // Text lists: runs of paragraphs whose text starts with a marker and a TAB
  // ("1.", "b)", "iv.", "AA.", "1.2.", a bullet), some with the marker in a
  // run of its own, at the top level, in table cells and (with
  // header_footer) in the header and footer; and paragraphs that look
  // almost like items ("1. ", "-" and a TAB, "ab." and a TAB). Off, the
  // generator makes the same documents as without the option.
  bool text_lists = false;
};

Document generate_document(const GeneratorOptions& options);

// A document of about `pages` A4 pages of mixed content, all features on.
Document generate_pages(std::size_t pages, std::uint64_t seed = 1);

// Checks the text invariants every producer of documents keeps: walking the
// tree in document order (header first, cells row by row), inlines and the
// newlines of run-less paragraphs and page breaks tile the text from 0 without
// gaps or overlaps, every paragraph ends with "\n", and objects cover one
// character. Gives a description of the first violation, or an empty text.
std::string check_text_invariants(const Document& doc);

// A small PNG (24 × 16 pixels) as Base64, the picture the generator inserts.
extern const char* const kSamplePngBase64;

}  // namespace udf_model::testing
