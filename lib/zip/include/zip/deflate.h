// Whole-buffer compression into a raw deflate stream (RFC 1951) that any
// inflater reads. Levels follow zlib's: 0 stores, 1 to 3 match greedily
// (1 fastest), 4 to 9 match lazily and search longer (6 is the default, 9
// the smallest output). Every block is sent stored, with the fixed code or
// with a dynamic code, whichever is shortest.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zip {

inline constexpr int kFastestLevel = 1;
inline constexpr int kDefaultLevel = 6;
inline constexpr int kBestLevel = 9;

// A level outside 0..9 is taken as the nearest one.
std::vector<std::uint8_t> deflate(std::span<const std::uint8_t> data, int level = kDefaultLevel);

}  // namespace zip
