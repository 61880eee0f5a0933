// The style sheet and the list definitions of a package, read once before
// the body so that converters look a style or a list level up in one step.
// Both readers are tolerant: an empty part gives empty tables, and an XML
// error ends the reading with what was stored before it.
#pragma once

#include <string_view>

#include "docx_import/context.h"

namespace docx_import {

// word/styles.xml: the document defaults; paragraph and character styles
// with their w:basedOn inheritance resolved (a style and at most its 15
// nearest ancestors, so cycles end); which table styles draw borders, and
// whether the default table style does.
StyleSheet read_styles(std::string_view xml);

// word/numbering.xml: every w:num that names a defined w:abstractNum, with
// that definition's levels 0 to 8 (deeper levels are ignored: paragraphs
// never ask for them). Level overrides and start values are not read.
NumberingTable read_numbering(std::string_view xml);

}  // namespace docx_import
