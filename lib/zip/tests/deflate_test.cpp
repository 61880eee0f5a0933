#include "zip/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <numeric>

#include "../src/huffman_code.h"
#include "corpus.h"
#include "zip/crc32.h"
#include "zip/inflate.h"

namespace {

using zip_test::Bytes;

// zlib's inflate and ours both give back the input.
void expect_round_trip(const Bytes& data, int level, const std::string& what) {
  const Bytes stream = zip::deflate(data, level);
  const auto z = zip_test::zlib_inflate(stream, data.size() + 1);
  ASSERT_TRUE(z.has_value()) << what << " level " << level;
  ASSERT_TRUE(*z == data) << what << " level " << level;
  Bytes out(data.size());
  const auto r = zip::inflate(stream, out, zip::OutputFill::exact);
  ASSERT_EQ(r.status, zip::InflateStatus::ok) << what << " level " << level;
  EXPECT_EQ(r.in_used, stream.size());
  EXPECT_TRUE(out == data);
}

TEST(Deflate, ZlibReadsEveryLevelOnEverySample) {
  for (const auto& sample : zip_test::corpus())
    for (int level = 0; level <= 9; ++level) expect_round_trip(sample.bytes, level, sample.name);
}

// Sizes around the format's boundaries: the minimum match, the longest
// match, the window, a stored block's limit, a block's symbol count.
TEST(Deflate, ZlibReadsEdgeSizes) {
  const Bytes text = zip_test::source_text();
  const std::size_t sizes[] = {0, 1, 2, 3, 4, 257, 258, 259, 32767, 32768, 32769, 65535, 65536, 70000};
  for (const std::size_t n : sizes) {
    const Bytes same(n, 'x');
    const Bytes random = zip_test::random_bytes(n, n + 1);
    const Bytes prefix(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(n, text.size())));
    for (const int level : {0, 1, 4, 6, 9}) {
      expect_round_trip(same, level, "run of " + std::to_string(n));
      expect_round_trip(random, level, "random " + std::to_string(n));
      expect_round_trip(prefix, level, "text " + std::to_string(n));
    }
  }
}

// A copy of a random block exactly one window and a few bytes back.
TEST(Deflate, MatchesAtTheWindowEdge) {
  Bytes data = zip_test::random_bytes(32768 + 4000, 5);
  for (std::size_t d : {32766u, 32767u, 32768u, 32769u})
    for (std::size_t i = 0; i < 300; ++i) data.push_back(data[data.size() - d]);
  for (const int level : {1, 6, 9}) expect_round_trip(data, level, "window edge");
}

// Within 3 % of zlib at the default level on the text and binary samples,
// and no worse than zlib at its best level than it allows at its default.
TEST(Deflate, CompressesAboutAsWellAsZlib) {
  for (const auto& sample : zip_test::corpus()) {
    const double ours6 = static_cast<double>(zip::deflate(sample.bytes, 6).size());
    const double zlib6 = static_cast<double>(zip_test::zlib_deflate(sample.bytes, 6).size());
    EXPECT_LE(ours6, zlib6 * 1.03) << sample.name;
    const double ours9 = static_cast<double>(zip::deflate(sample.bytes, 9).size());
    const double zlib9 = static_cast<double>(zip_test::zlib_deflate(sample.bytes, 9).size());
    EXPECT_LE(ours9, zlib9 * 1.03) << sample.name;
    const double ours1 = static_cast<double>(zip::deflate(sample.bytes, 1).size());
    const double zlib1 = static_cast<double>(zip_test::zlib_deflate(sample.bytes, 1).size());
    EXPECT_LE(ours1, zlib1 * 1.10) << sample.name;
  }
}

// Data that does not compress is stored: at most five bytes per 64 KiB more.
TEST(Deflate, IncompressibleDataCostsAlmostNothingExtra) {
  const Bytes random = zip_test::random_bytes(300000, 77);
  for (const int level : {0, 1, 6, 9}) {
    const std::size_t size = zip::deflate(random, level).size();
    EXPECT_LE(size, random.size() + 5 * (random.size() / 16383 + 2)) << level;
  }
}

TEST(Deflate, LevelsOutsideTheRangeAreClamped) {
  const Bytes text = zip_test::source_text();
  EXPECT_TRUE(zip::deflate(text, -3) == zip::deflate(text, 0));
  EXPECT_TRUE(zip::deflate(text, 12) == zip::deflate(text, 9));
}

// Symbols with Fibonacci frequencies make an optimal tree deeper than any
// length limit; the limited code must still be complete and valid.
TEST(Deflate, DeepHuffmanTreesAreLimited) {
  Bytes data;
  std::uint64_t a = 1, b = 1;
  for (int sym = 0; sym < 26; ++sym) {
    data.insert(data.end(), a, static_cast<std::uint8_t>(sym * 9));
    const std::uint64_t c = a + b;
    a = b;
    b = c;
  }
  // Shuffled, so that matching finds little and literals carry the skew.
  std::uint64_t s = 3;
  for (std::size_t i = data.size(); i > 1; --i) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    std::swap(data[i - 1], data[s % i]);
  }
  for (const int level : {1, 6}) expect_round_trip(data, level, "fibonacci");
}

// Kraft sum of the lengths, in units of 2^-limit.
std::uint64_t kraft(const std::vector<std::uint8_t>& lengths, unsigned limit) {
  std::uint64_t sum = 0;
  for (std::uint8_t len : lengths)
    if (len != 0) sum += std::uint64_t{1} << (limit - len);
  return sum;
}

TEST(HuffmanCode, LengthsAreCompleteAndWithinTheLimit) {
  std::vector<std::uint32_t> fibonacci(30);
  fibonacci[0] = fibonacci[1] = 1;
  for (std::size_t i = 2; i < fibonacci.size(); ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  struct Case {
    const char* name;
    std::vector<std::uint32_t> freq;
    unsigned limit;
  };
  const Case cases[] = {
      {"fibonacci, limit 15", fibonacci, 15},
      {"fibonacci, limit 7", std::vector<std::uint32_t>(fibonacci.begin(), fibonacci.begin() + 19), 7},
      {"all equal", std::vector<std::uint32_t>(286, 5), 15},
      {"one symbol", {0, 0, 9, 0}, 15},
      {"no symbol", {0, 0, 0}, 7},
      {"two symbols", {3, 0, 0, 1}, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> lengths(c.freq.size());
    zip::build_code_lengths(c.freq.data(), static_cast<unsigned>(c.freq.size()), c.limit, lengths.data());
    EXPECT_EQ(kraft(lengths, c.limit), std::uint64_t{1} << c.limit);
    EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), c.limit);
    EXPECT_GE(std::count_if(lengths.begin(), lengths.end(), [](std::uint8_t l) { return l != 0; }), 2);
    for (std::size_t i = 0; i < c.freq.size(); ++i) EXPECT_TRUE(c.freq[i] == 0 || lengths[i] != 0) << i;
  }
}

// Without a binding limit the lengths are those of an optimal code.
TEST(HuffmanCode, UnlimitedLengthsAreOptimal) {
  const std::uint32_t freq[] = {45, 13, 12, 16, 9, 5};  // the textbook example: cost 224
  std::uint8_t lengths[6];
  zip::build_code_lengths(freq, 6, 15, lengths);
  std::uint64_t cost = 0;
  for (int i = 0; i < 6; ++i) cost += std::uint64_t{freq[i]} * lengths[i];
  EXPECT_EQ(cost, 224u);
}

TEST(Crc32, MatchesZlib) {
  EXPECT_EQ(zip::crc32({}), 0u);
  const std::string check = "123456789";
  EXPECT_EQ(zip::crc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
  const Bytes data = zip_test::random_bytes(5000, 9);
  for (std::size_t start : {0u, 1u, 3u, 7u})
    for (std::size_t len : {0u, 1u, 7u, 8u, 9u, 63u, 4000u}) {
      const std::span<const std::uint8_t> part(data.data() + start, len);
      EXPECT_EQ(zip::crc32(part), ::crc32(0, part.data(), static_cast<uInt>(len)));
    }
  // Continuing from an earlier value equals one pass over both parts.
  const std::span<const std::uint8_t> all(data);
  EXPECT_EQ(zip::crc32(all.subspan(1234), zip::crc32(all.first(1234))), zip::crc32(all));
}

// Long inputs are folded 64 and 16 bytes at a time: every length around
// those blocks, from every start within a block (so loads fall unaligned),
// from a fresh start and continued from another checksum.
TEST(Crc32, MatchesZlibAtEveryLengthAndStart) {
  const Bytes data = zip_test::random_bytes(1200, 11);
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t length = 0; length + start <= 1100; ++length) {
      const std::span<const std::uint8_t> part(data.data() + start, length);
      for (const std::uint32_t before : {0u, 0xDEADBEEFu}) {
        ASSERT_EQ(zip::crc32(part, before), ::crc32(before, part.data(), static_cast<uInt>(length)))
            << length << " bytes from " << start << " after " << before;
      }
    }
  }
}

}  // namespace
