// What a document reads back as after writing: the document itself with the
// writer's normalisations applied, and nothing else. Round-trip tests
// compare the document read back with this.
#pragma once

#include "udf_model/document.h"

namespace udf_io::testing {

// The normalisations, each a change the canonical file form makes:
//  - the text ends with "\n"; characters XML cannot carry become U+FFFD,
//    and so do invalid bytes in kept attribute values and fragments;
//  - a run-less paragraph gets a default run over its newline, a page break
//    the made-up startOffset and length of its newline and nothing else;
//  - lengths whose thousandths round to 0 read as 0, a size that rounds to
//    the default reads as the default, alignments above 3 as 0, tab stops
//    with an unknown alignment as left;
//  - a kept attribute whose name a typed field writes is left out;
//  - kept fragments lose surrounding white space;
//  - the base styles complete the style list;
//  - the archive keeps no signature.
udf_model::Document canonical(udf_model::Document doc);

}  // namespace udf_io::testing
