// Random edits on generated documents, composed from the primitives the way
// the editing operations compose them (text into a run, restyling, links,
// removal of a range within a paragraph, paragraph, page and style changes,
// a new empty paragraph), each after a snapshot or joining the previous
// entry, mixed with undo, redo and undo groups. After every step the
// invariants and the shadow history of full copies are checked; at the end
// undo to the start must give the original document and redo the final one.
// Deterministic for a seed on both targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "udf_model/testing/doc_generator.h"

namespace editor_core::testing {

struct PropertyOptions {
  std::uint64_t seed = 1;
  std::size_t steps = 300;
  std::size_t body_chars = 2500;
  bool recompute_spans_always = false;
  // The shadow history's full copies make long runs slow; off for timing.
  bool shadow = true;
};

struct PropertyResult {
  std::string error;        // the first failure with the step that caused it, or empty
  std::string final_xml;    // content.xml of the state after the last step
  udf_model::Document final_doc;
  std::size_t snapshots = 0;
  std::size_t undos = 0;
};

PropertyResult run_property(const PropertyOptions& options);

}  // namespace editor_core::testing
