// Forwards to the udf_io_testing library for tests elsewhere that still
// include this file by path; new code includes "udf_io/testing/canonical.h".
#pragma once

#include "../testing/include/udf_io/testing/canonical.h"

namespace udf_io_test {
using udf_io::testing::canonical;
}  // namespace udf_io_test
