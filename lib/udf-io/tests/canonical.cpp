// Builds the canonical form for tests elsewhere that still compile this file
// by path instead of linking udf_io_testing (which udf-io's own tests do).
#include "../testing/src/canonical.cpp"
