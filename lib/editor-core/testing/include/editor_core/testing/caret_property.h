// Random caret operations on generated documents with text lists, tables,
// and (for most seeds) a header and footer: placing, selecting, extending
// (also across table rows), moving by character, word and document, word
// and line selection, entering and leaving regions (creating a missing
// header or footer), undo and redo, and a restyling edit now and then.
// After every step: the invariants and the shadow history of full copies;
// anchor and caret within the region's caret range; the caret off the
// final terminator after set_caret; a character move from a collapsed
// caret outside a marker never stops strictly inside one; the selection's
// ranges sorted. Entering a missing header or footer and undoing gives the
// original content.xml back, and so does undoing every step at the end.
// Deterministic for a seed on both targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace editor_core::testing {

struct CaretPropertyOptions {
  std::uint64_t seed = 1;
  std::size_t steps = 400;
  std::size_t body_chars = 6000;
};

struct CaretPropertyResult {
  std::string error;        // the first failure with its step, or empty
  std::uint64_t trace = 0;  // a hash of region, anchor, caret and cell ranges after every step
  std::size_t regions_created = 0;
  std::size_t rectangles = 0;  // steps that left a cell rectangle
  std::size_t marker_steps = 0;  // character moves that met a marker
};

CaretPropertyResult run_caret_property(const CaretPropertyOptions& options);

}  // namespace editor_core::testing
