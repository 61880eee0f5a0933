// Saving documents as UDF files: `content.xml` first, then every archive
// entry the document kept, all deflated and dated 1980-01-01 00:00:00 so
// that the same document always gives the same bytes. Writing never changes
// the document and fails only in the ZIP layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "udf_io/error.h"
#include "udf_model/document.h"

namespace udf_io::write {

// An explicit save: deflate level 6.
base::Result<std::vector<std::uint8_t>, UdfError> write_udf(const udf_model::Document& doc);

// A recovery copy: deflate level 1, several times faster on large documents.
base::Result<std::vector<std::uint8_t>, UdfError> write_udf_fast(const udf_model::Document& doc);

// Deflate at `level` (0 to 9; none means 6).
base::Result<std::vector<std::uint8_t>, UdfError> write_udf_level(const udf_model::Document& doc,
                                                                  std::optional<int> level);

// The whole `content.xml` text. Whatever the document holds, the text is
// well-formed XML that reads back to the same document (up to the
// normalisations of the canonical form): characters XML cannot carry are
// written as U+FFFD, one for one, so that offsets stay put.
std::string write_content_xml(const udf_model::Document& doc);

}  // namespace udf_io::write
