// Whole-buffer decompression of raw deflate streams (RFC 1951): the whole
// compressed input is at hand and the output goes into one caller-sized
// buffer. Every code, length and distance is validated; a stream can end in
// exactly one of four ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace zip {

enum class InflateStatus {
  ok,            // the stream ended and its output fit
  bad_data,      // not a valid deflate stream (also: cut off before its end)
  short_output,  // valid, but it ended before filling an output asked to be filled exactly
  no_space,      // valid so far, but its output does not fit the buffer
};

enum class OutputFill {
  exact,    // the stream must produce exactly out.size() bytes
  at_most,  // the stream may produce fewer bytes than out.size()
};

struct Inflated {
  InflateStatus status;
  std::size_t in_used;   // bytes of input the stream occupies (after ok or short_output)
  std::size_t out_used;  // bytes written to the output
};

Inflated inflate(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                 OutputFill fill = OutputFill::at_most);

// Decompresses a stream of unknown output size. `size_hint` is only where
// the buffer starts (a declared size may be false): it grows as output
// comes, but never beyond `max_size`, and is never reserved beyond what `in`
// could possibly expand to. The result's capacity is its size. Errors are
// Turkish texts.
base::Result<std::vector<std::uint8_t>> inflate_to_vector(std::span<const std::uint8_t> in,
                                                         std::size_t size_hint,
                                                         std::size_t max_size);

// An upper bound on the output of any deflate stream of `compressed_size`
// bytes: a 258-byte match can cost as little as two bits, so one input byte
// yields at most 1032 output bytes.
std::uint64_t max_inflated_size(std::uint64_t compressed_size);

}  // namespace zip
