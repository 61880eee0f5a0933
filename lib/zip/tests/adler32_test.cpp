#include "zip/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <vector>

#include "corpus.h"

namespace {

std::uint32_t zlib_adler(std::span<const std::uint8_t> data) {
  return static_cast<std::uint32_t>(::adler32(1, data.data(), static_cast<uInt>(data.size())));
}

// Lengths around the 16-byte blocks and the runs between reductions, over
// all-zero bytes, all-0xFF bytes (the largest sums between reductions) and
// varied bytes.
TEST(Adler32, MatchesZlib) {
  for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 5551u, 5552u, 5553u, 5552u * 2 + 15, 100000u}) {
    for (const int fill : {0x00, 0xFF, 0x3C}) {
      std::vector<std::uint8_t> data(length, static_cast<std::uint8_t>(fill));
      if (fill == 0x3C) {
        for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
      }
      EXPECT_EQ(zip::adler32(data), zlib_adler(data)) << length << " bytes of " << fill;
    }
  }
  for (const auto& sample : zip_test::corpus()) EXPECT_EQ(zip::adler32(sample.bytes), zlib_adler(sample.bytes)) << sample.name;
}

// A checksum continued over pieces of any size equals the whole one, also
// when a piece ends inside a block or a run.
TEST(Adler32, ContinuesOverPieces) {
  const zip_test::Bytes data = zip_test::random_bytes(40000, 7);
  const std::uint32_t whole = zlib_adler(data);
  for (const std::size_t piece : {1u, 7u, 16u, 1000u, 5552u, 5553u}) {
    std::uint32_t adler = 1;
    for (std::size_t at = 0; at < data.size(); at += piece) {
      adler = zip::adler32(std::span(data).subspan(at, std::min(piece, data.size() - at)), adler);
    }
    EXPECT_EQ(adler, whole) << "pieces of " << piece;
  }
}

}  // namespace
