// The reader with the archive limits as a parameter, so that tests can
// reach every cap with small inputs.
#pragma once

#include <span>

#include "udf_io/read.h"

namespace udf_io::detail {

base::Result<udf_model::Document, UdfError> parse_udf_within(std::span<const std::uint8_t> bytes,
                                                             const zip::Limits& limits);

}  // namespace udf_io::detail
