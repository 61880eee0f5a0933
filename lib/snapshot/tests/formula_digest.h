// One digest over formula images and editor views, computed the same way
// natively and in the engine module, so that a test can compare the bytes.
#pragma once

#include <cstdint>

#include "snapshot/fontset.h"

namespace snapshot_test {

// FNV-1a 64 over the PNG bytes, sizes and descents of a fixed list of
// formula images at a few sizes, and over the view records of an editing
// session.
std::uint64_t formula_digest(const snapshot::fontset::FontSet& set);

}  // namespace snapshot_test
