// Reads content.xml into a document in one forward pass of a pull reader.
#pragma once

#include <string_view>

#include "base/result.h"
#include "udf_io/error.h"
#include "udf_model/document.h"

namespace udf_io::detail {

// Blocks nest at most this deep (containers inside containers, tables inside
// cells): far beyond real documents, and a bound on the reader's recursion.
inline constexpr std::size_t kMaxBlockDepth = 64;

// `utf8_checked` tells that the caller has already checked the whole text
// for UTF-8, so the XML reader need not check it again.
base::Result<udf_model::Document, UdfError> parse_content(std::string_view text, bool utf8_checked);

}  // namespace udf_io::detail
