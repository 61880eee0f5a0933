// Random keys on generated documents (all features, Turkish and astral
// text): single keys and strings with "\r\n", plain paste with random styles
// and links, Enter, Backspace and Delete singly and in runs, word deletes,
// selection deletes (plain, cell rectangles, the whole body), page breaks,
// caret moves, region switches, undo, redo and undo groups. After every step
// the invariants hold, the shadow history agrees and the text changed as the
// key says: typing adds exactly the typed characters (carriage returns
// dropped, plus the newlines a split or a page break's slot needs), a delete
// removes one stretch inside its range. At the end undo to the start gives
// the original and redo the final state. Deterministic for a seed on both
// targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "udf_model/document.h"

namespace editor_core::testing {

struct TypingPropertyOptions {
  std::uint64_t seed = 1;
  std::size_t steps = 300;
  std::size_t body_chars = 2500;
  bool shadow = true;
  bool recompute_spans_always = false;
};

struct TypingPropertyResult {
  std::string error;      // the first failure with its step, or empty
  std::string final_xml;  // content.xml after the last step
  udf_model::Document final_doc;
  std::size_t edits = 0;  // steps that changed the document
};

TypingPropertyResult run_typing_property(const TypingPropertyOptions& options);

}  // namespace editor_core::testing
