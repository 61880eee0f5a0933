// zlib streams checked with zlib itself, PNG row filters checked with libpng
// (which undoes them), and the choice between the plain and filtered forms.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "udf_pdf/compress.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using udf_pdf::export_::png_filter_rows;
using udf_pdf::export_::png_predict_deflate;
using udf_pdf::export_::zlib_compress;

Bytes zlib_inflate(const Bytes& stream, std::size_t size) {
  Bytes out(size + 1);
  uLongf out_size = out.size();
  EXPECT_EQ(uncompress(out.data(), &out_size, stream.data(), stream.size()), Z_OK);
  out.resize(out_size);
  return out;
}

// Deterministic bytes: a pseudo-random sequence.
Bytes noise(std::size_t n, std::uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

// A smooth picture with some noise, `channels` bytes a pixel.
Bytes picture(std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::uint32_t seed) {
  Bytes out;
  out.reserve(std::size_t{width} * height * channels);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::uint32_t c = 0; c < channels; ++c) {
        seed = seed * 1664525u + 1013904223u;
        out.push_back(static_cast<std::uint8_t>(x * (c + 1) + y * 3 + (seed >> 30)));
      }
    }
  }
  return out;
}

TEST(ZlibCompress, ZlibReadsBackEveryInput) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "Karar verildi: dava kabul edildi. ";
  const std::vector<Bytes> inputs = {
      {}, {'a'}, Bytes(text.begin(), text.end()), noise(100000, 7), Bytes(300000, 0x55), picture(700, 90, 3, 3)};
  for (const Bytes& input : inputs) {
    SCOPED_TRACE(input.size());
    const Bytes stream = zlib_compress(input);
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1], 0xDA) << "header of the strongest level";
    EXPECT_EQ(zlib_inflate(stream, input.size()), input);
    EXPECT_EQ(zlib_compress(input), stream) << "the same bytes give the same stream";
  }
}

// A PNG file around filtered rows, for libpng to undo the filters.
Bytes png_around(const Bytes& filtered_rows, std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  const auto chunk = [&](const char* type, const Bytes& data) {
    put32(static_cast<std::uint32_t>(data.size()));
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(static_cast<std::uint32_t>(crc32(0, out.data() + at, static_cast<uInt>(out.size() - at))));
  };
  Bytes header;
  for (const std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  header.insert(header.end(), {8, static_cast<std::uint8_t>(channels == 3 ? 2 : 0), 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", zlib_compress(filtered_rows));
  chunk("IEND", {});
  return out;
}

Bytes libpng_decode(const Bytes& png, std::uint32_t channels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
  image.format = channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  Bytes out(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) << image.message;
  return out;
}

TEST(PngFilters, LibpngUndoesEveryRow) {
  std::array<int, 5> used{};
  for (const std::uint32_t channels : {1u, 3u}) {
    for (const std::uint32_t width : {1u, 2u, 3u, 7u, 64u}) {
      for (const std::uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << channels << " channels, width " << width << ", seed " << seed);
        const std::uint32_t height = 40;
        // Smooth rows, noisy rows and flat rows, so that every filter wins
        // somewhere.
        Bytes samples = picture(width, height, channels, seed);
        const Bytes random = noise(std::size_t{width} * channels * 10, seed);
        std::copy(random.begin(), random.end(), samples.begin() + std::ptrdiff_t{width} * channels * 10);
        std::fill(samples.begin() + std::ptrdiff_t{width} * channels * 25,
                  samples.begin() + std::ptrdiff_t{width} * channels * 30, 0xC8);
        const Bytes rows = png_filter_rows(samples, channels, width);
        ASSERT_EQ(rows.size(), samples.size() + height);
        for (std::uint32_t y = 0; y < height; ++y) {
          const std::uint8_t type = rows[y * (std::size_t{width} * channels + 1)];
          ASSERT_LT(type, 5);
          ++used[type];
        }
        EXPECT_EQ(libpng_decode(png_around(rows, width, height, channels), channels), samples);
      }
    }
  }
  for (int type = 0; type < 5; ++type) EXPECT_GT(used[type], 0) << "filter " << type << " never chosen";
}

std::vector<int> filter_types(const Bytes& rows, std::size_t row_bytes) {
  std::vector<int> types;
  for (std::size_t at = 0; at < rows.size(); at += row_bytes + 1) types.push_back(rows[at]);
  return types;
}

TEST(PngFilters, SmallestSignedSumWinsAndTiesKeepTheLowerFilter) {
  // One colour other than black: the first row's sum is only its first
  // pixel's bytes with Sub, every later row is zeros with Up.
  const Bytes flat = [] {
    Bytes b;
    for (int i = 0; i < 4 * 3; ++i) b.insert(b.end(), {200, 100, 50});
    return b;
  }();
  EXPECT_EQ(filter_types(png_filter_rows(flat, 3, 4), 12), (std::vector<int>{1, 2, 2}));

  // All zeros: every filter sums to 0, so None.
  EXPECT_EQ(filter_types(png_filter_rows(Bytes(8, 0), 1, 4), 4), (std::vector<int>{0, 0}));

  // 0xFF weighs 1 (it reads as -1), so [1, 0xFF] costs 2 unfiltered and 3
  // with Sub ([1, 0xFE]); summing unsigned bytes would pick Sub.
  EXPECT_EQ(filter_types(png_filter_rows(Bytes{1, 0xFF}, 1, 2), 2), (std::vector<int>{0}));

  // The filtered bytes themselves: Sub leaves [255, 0], Up then zeros.
  const Bytes bright = {255, 255, 255, 255};
  EXPECT_EQ(png_filter_rows(bright, 1, 2), (Bytes{1, 255, 0, 2, 0, 0}));
}

TEST(PngFilters, ALastShortRowIsFilteredOnItsOwn) {
  const Bytes samples = picture(10, 3, 3, 5);
  const Bytes cut(samples.begin(), samples.end() - 4);
  const Bytes rows = png_filter_rows(cut, 3, 10);
  EXPECT_EQ(rows.size(), cut.size() + 3);
  // Widths that describe no row at all give nothing.
  EXPECT_TRUE(png_filter_rows(samples, 3, 0).empty());
  EXPECT_TRUE(png_filter_rows(samples, 0, 10).empty());
}

TEST(PngPredictDeflate, AnswersTheStrictlyShorterFormTheSameOnEveryRun) {
  const struct {
    const char* what;
    Bytes samples;
    std::uint32_t channels;
    std::uint32_t width;
    bool filtered;
  } cases[] = {
      {"smooth picture", picture(300, 200, 3, 9), 3, 300, true},
      {"noise", noise(3 * 300 * 200, 4), 3, 300, false},
      // Large enough for the two passes to run on two threads.
      {"large smooth picture", picture(400, 250, 3, 2), 3, 400, true},
      {"large grey mask", picture(600, 500, 1, 2), 1, 600, true},
      {"width 0", picture(10, 10, 3, 1), 3, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto answer = png_predict_deflate(c.samples, c.channels, c.width);
    const Bytes plain = zlib_compress(c.samples);
    EXPECT_EQ(answer.filtered, c.filtered);
    if (answer.filtered) {
      const Bytes filtered = zlib_compress(png_filter_rows(c.samples, c.channels, c.width));
      EXPECT_LT(filtered.size(), plain.size());
      EXPECT_EQ(answer.data, filtered);
    } else {
      EXPECT_EQ(answer.data, plain);
    }
    const auto again = png_predict_deflate(c.samples, c.channels, c.width);
    EXPECT_EQ(again.data, answer.data);
  }
}

}  // namespace
