// Opening UDF files: a ZIP archive whose `content.xml` holds the document
// and whose other entries are kept as they are. Either the whole document
// comes back or an error; never a part of one.
//
//   auto doc = udf_io::parse_udf(bytes);
//   if (!doc) show(doc.error().message);
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "udf_io/error.h"
#include "udf_model/document.h"
#include "zip/archive.h"

namespace udf_io {

// What one UDF archive may make the reader inflate and hold. Real documents
// stay far below; the caps turn a ZIP bomb into an error instead of an
// exhausted memory, and the engine module has less memory to spend.
#ifdef __wasm__
inline constexpr zip::Limits kZipLimits{48u << 20, 64u << 20, 1000};
#else
inline constexpr zip::Limits kZipLimits{128u << 20, 192u << 20, 1000};
#endif

// The document of a UDF file with every archive entry other than
// `content.xml` and `sign.sgn` kept in `extra_entries`, in archive order.
base::Result<udf_model::Document, UdfError> parse_udf(std::span<const std::uint8_t> bytes);

// The text of the file's `content.xml`, checked to be UTF-8.
base::Result<std::string, UdfError> read_content_xml(std::span<const std::uint8_t> bytes);

// The document that a `content.xml` text describes (with no extra entries).
base::Result<udf_model::Document, UdfError> parse_content_xml(std::string_view text);

}  // namespace udf_io
