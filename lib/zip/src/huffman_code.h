// Building Huffman codes for the encoder: optimal code lengths under a
// length limit, and the canonical codes for given lengths.
#pragma once

#include <cstdint>

namespace zip {

// Code lengths for `n` symbols (n <= 288) with frequencies `freq`, none
// longer than `max_length`, as short in total as the limit allows. Unused
// symbols get 0. The code is always complete with at least two codes
// (a lone symbol gets a one-bit partner), since some inflaters reject a
// one-code or empty code.
void build_code_lengths(const std::uint32_t* freq, unsigned n, unsigned max_length, std::uint8_t* lengths);

// The canonical code of every symbol, bits reversed for sending first bit first.
void build_codes(const std::uint8_t* lengths, unsigned n, std::uint16_t* codes);

}  // namespace zip
