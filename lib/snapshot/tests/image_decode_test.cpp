#include "snapshot/image_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "image_tools.h"
#include "snapshot/base64.h"
#include "stb_reference.h"

namespace {

using snapshot::decode_image_bytes;
using snapshot::RgbaImage;
using snapshot_test::Bytes;

std::string gradient() { return "'" + snapshot_test::gradient_picture().string() + "'"; }

bool has_chunk(const Bytes& png, std::string_view type) {
  return std::search(png.begin(), png.end(), type.begin(), type.end()) != png.end();
}

int count_alpha(const RgbaImage& image, std::uint8_t alpha) {
  int n = 0;
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) n += image.pixels[i] == alpha;
  return n;
}

// Every colour type and bit depth, palettes, transparency chunks and
// interlacing decode to the same RGBA as libpng gives with its expanding
// transformations: nothing vanishes, transparency is kept.
TEST(DecodePng, MatchesLibpngForEveryLayout) {
  struct Case {
    const char* name;
    std::string args;
    int depth, colour_type;
    bool transparency_chunk, interlaced;
  };
  const std::string grey = gradient() + " -colorspace Gray -alpha off -define png:color-type=0";
  const std::string binary_alpha = " -channel A -threshold 50% +channel";
  const Case cases[] = {
      {"g1.png", grey + " -define png:bit-depth=1", 1, 0, false, false},
      {"g2.png", grey + " -define png:bit-depth=2", 2, 0, false, false},
      {"g4.png", grey + " -define png:bit-depth=4", 4, 0, false, false},
      {"g8.png", grey + " -define png:bit-depth=8", 8, 0, false, false},
      {"g16.png", grey + " -define png:bit-depth=16", 16, 0, false, false},
      {"g2i.png", grey + " -define png:bit-depth=2 -interlace PNG", 2, 0, false, true},
      {"ga8.png", gradient() + " -colorspace Gray -define png:color-type=4 -define png:bit-depth=8", 8, 4, false, false},
      {"ga16.png", gradient() + " -colorspace Gray -define png:color-type=4 -define png:bit-depth=16", 16, 4, false, false},
      {"rgb8.png", gradient() + " -alpha off -define png:color-type=2 -define png:bit-depth=8", 8, 2, false, false},
      {"rgb16.png", gradient() + " -alpha off -define png:color-type=2 -define png:bit-depth=16", 16, 2, false, false},
      {"rgba8.png", gradient() + " -define png:color-type=6 -define png:bit-depth=8", 8, 6, false, false},
      {"rgba16.png", gradient() + " -define png:color-type=6 -define png:bit-depth=16", 16, 6, false, false},
      {"rgba16i.png", gradient() + " -define png:color-type=6 -interlace PNG", 16, 6, false, true},
      {"png8:p1.png", gradient() + " -alpha off +dither -colors 2 -define png:bit-depth=1", 1, 3, false, false},
      {"png8:p2.png", gradient() + " -alpha off +dither -colors 4 -define png:bit-depth=2", 2, 3, false, false},
      {"png8:p4.png", gradient() + " -alpha off +dither -colors 16 -define png:bit-depth=4", 4, 3, false, false},
      {"png8:p8.png", gradient() + " -alpha off +dither -colors 200", 8, 3, false, false},
      {"png8:p2t.png", gradient() + binary_alpha + " +dither -colors 4 -define png:bit-depth=2", 2, 3, true, false},
      {"png8:p8ti.png", gradient() + binary_alpha + " -interlace PNG", 8, 3, true, true},
      {"gt8.png",
       gradient() + " -colorspace Gray" + binary_alpha +
           " -alpha background -define png:color-type=0 -define png:bit-depth=8",
       8, 0, true, false},
      {"gt16.png",
       gradient() + " -colorspace Gray" + binary_alpha +
           " -alpha background -define png:color-type=0 -define png:bit-depth=16",
       16, 0, true, false},
      {"rgbt8.png",
       gradient() + " -depth 8" + binary_alpha + " -background black -alpha background -define png:color-type=2", 8, 2,
       true, false},
      {"rgbt16.png", gradient() + binary_alpha + " -background black -alpha background -define png:color-type=2", 16, 2,
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes png = snapshot_test::magick(c.name, c.args);
    ASSERT_GT(png.size(), 33u);
    // The fixture is what the case says it is.
    ASSERT_EQ(png[24], c.depth);
    ASSERT_EQ(png[25], c.colour_type);
    ASSERT_EQ(png[28], c.interlaced ? 1 : 0);
    ASSERT_EQ(has_chunk(png, "tRNS"), c.transparency_chunk);

    const auto reference = snapshot_test::libpng_rgba(png);
    ASSERT_TRUE(reference.has_value());
    const auto ours = decode_image_bytes(png);
    ASSERT_TRUE(ours.ok()) << ours.error();
    EXPECT_EQ(ours->width, 37u);
    EXPECT_EQ(ours->height, 23u);
    EXPECT_TRUE(ours->pixels == reference->pixels);
    if (c.transparency_chunk) {
      EXPECT_GT(count_alpha(*ours, 0), 0);
      EXPECT_GT(count_alpha(*ours, 255), 0);
    }
  }
}

// Empty IDAT chunks are legal and carry nothing, also before the first
// one with data.
TEST(DecodePng, EmptyDataChunksAreSkipped) {
  const Bytes png = snapshot_test::read_file(snapshot_test::out_dir() / "rgb8.png");
  const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1);
  ASSERT_NE(idat, png.end());
  Bytes empty_chunk = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, empty_chunk.data() + 4, 4));
  for (int shift = 24; shift >= 0; shift -= 8) empty_chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
  const std::ptrdiff_t chunk_start = (idat - png.begin()) - 4;
  Bytes patched = png;
  for (int i = 0; i < 2; ++i) patched.insert(patched.begin() + chunk_start, empty_chunk.begin(), empty_chunk.end());
  const auto reference = snapshot_test::libpng_rgba(patched);
  ASSERT_TRUE(reference.has_value());
  const auto ours = decode_image_bytes(patched);
  ASSERT_TRUE(ours.ok()) << ours.error();
  EXPECT_TRUE(ours->pixels == reference->pixels);
}

// Cut anywhere, a PNG gives an error, as it does to libpng.
TEST(DecodePng, TruncatedFilesGiveErrors) {
  const Bytes png = snapshot_test::magick("cut.png", gradient() + " -define png:color-type=6 -define png:bit-depth=8");
  ASSERT_TRUE(decode_image_bytes(png).ok());
  for (std::size_t keep = 0; keep < png.size(); keep += std::max<std::size_t>(1, keep / 4)) {
    const Bytes cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(keep));
    EXPECT_FALSE(snapshot_test::libpng_rgba(cut).has_value()) << keep;
    const auto ours = decode_image_bytes(cut);
    ASSERT_FALSE(ours.ok()) << keep;
    EXPECT_EQ(ours.error().rfind("resim çözülemedi: ", 0), 0u) << ours.error();
  }
}

double mean_channel_difference(const RgbaImage& a, const RgbaImage& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
  return sum / static_cast<double>(a.pixels.size());
}

// The two decoders round their transforms and colour conversions differently,
// so pictures agree within a few levels; a misread component order, sampling
// or colour model would be off by far more.
void expect_close_to_libjpeg(const Bytes& jpeg, std::uint32_t w, std::uint32_t h) {
  const auto reference = snapshot_test::libjpeg_rgba(jpeg);
  ASSERT_TRUE(reference.has_value());
  const auto ours = decode_image_bytes(jpeg);
  ASSERT_TRUE(ours.ok()) << ours.error();
  ASSERT_EQ(ours->width, w);
  ASSERT_EQ(ours->height, h);
  EXPECT_LE(snapshot_test::max_channel_difference(*ours, *reference), 8);
  EXPECT_LT(mean_channel_difference(*ours, *reference), 0.5);
  EXPECT_EQ(count_alpha(*ours, 255), static_cast<int>(w * h));
}

TEST(DecodeJpeg, MatchesLibjpeg) {
  struct Case {
    const char* name;
    std::string args;
  };
  const std::string photo = "-seed 3 -size 301x203 plasma:red-blue";
  const Case cases[] = {
      {"b420.jpg", photo + " -sampling-factor 2x2 -quality 85"},
      {"b422.jpg", photo + " -sampling-factor 2x1 -quality 75"},
      {"b444.jpg", photo + " -sampling-factor 1x1 -quality 92"},
      {"progressive.jpg", photo + " -interlace JPEG -quality 85"},
      {"grey.jpg", photo + " -colorspace Gray -quality 85"},
      {"grey_progressive.jpg", photo + " -colorspace Gray -interlace JPEG"},
      // ImageMagick stores CMYK as YCCK (Adobe transform 2).
      {"ycck.jpg", photo + " -colorspace CMYK -quality 90"},
      {"restart.jpg", photo + " -define jpeg:restart-interval=3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes jpeg = snapshot_test::magick(c.name, c.args);
    expect_close_to_libjpeg(jpeg, 301, 203);
  }
}

// A baseline colour JPEG is decoded in stages (natively, large ones on a few
// threads): every sampling layout, odd sizes, restart markers, small and
// large pictures and damaged data give the very bytes of stb's own
// one-pass decoding, or fail where it fails.
TEST(DecodeJpeg, StagedDecodingGivesStbsBytes) {
  // One picture large enough to be decoded on several threads.
  static const std::filesystem::path photo = [] {
    snapshot_test::magick("photo.png", "-seed 5 -size 1203x1001 plasma:orange-navy");
    return snapshot_test::out_dir() / "photo.png";
  }();
  const std::string large = "'" + photo.string() + "'";
  struct Case {
    const char* name;
    std::string args;
  };
  const Case cases[] = {
      {"s420.jpg", large + " -sampling-factor 2x2 -quality 85"},
      {"s422.jpg", large + " -sampling-factor 2x1 -quality 80"},
      {"s444.jpg", large + " -sampling-factor 1x1 -quality 90"},
      {"s440.jpg", large + " -sampling-factor 1x2 -quality 85"},
      {"s411.jpg", large + " -sampling-factor 4x1 -quality 85"},
      {"s420_restart.jpg", large + " -sampling-factor 2x2 -define jpeg:restart-interval=5"},
      {"s420_odd.jpg", large + " -crop 1201x999+1+1 +repage -sampling-factor 2x2"},
      {"s420_small.jpg", large + " -resize 301x203! -sampling-factor 2x2"},
      {"s420_rgb.jpg", large + " -sampling-factor 1x1 -define jpeg:colorspace=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes jpeg = snapshot_test::magick(c.name, c.args);
    ASSERT_FALSE(jpeg.empty());
    const auto reference = snapshot_test::stb_reference_rgba(jpeg);
    ASSERT_TRUE(reference.has_value());
    const auto ours = decode_image_bytes(jpeg);
    ASSERT_TRUE(ours.ok()) << ours.error();
    EXPECT_EQ(ours->width, reference->width);
    EXPECT_EQ(ours->height, reference->height);
    EXPECT_TRUE(ours->pixels == reference->pixels);
    // Damaged entropy-coded data: bytes changed here and there after the
    // first scan header.
    std::size_t scan = 0;
    for (std::size_t i = 2; i + 1 < jpeg.size() && scan == 0; ++i)
      if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scan = i;
    ASSERT_NE(scan, 0u);
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
      Bytes damaged = jpeg;
      std::uint32_t state = seed;
      for (int k = 0; k < 6; ++k) {
        state = state * 1664525u + 1013904223u;
        const std::size_t at = scan + 20 + state % (damaged.size() - scan - 22);
        damaged[at] = static_cast<std::uint8_t>(damaged[at] ^ (state >> 24 | 1));
      }
      SCOPED_TRACE(seed);
      const auto damaged_reference = snapshot_test::stb_reference_rgba(damaged);
      const auto damaged_ours = decode_image_bytes(damaged);
      if (!damaged_ours.ok()) {
        EXPECT_FALSE(damaged_reference.has_value()) << "stb decodes it: " << damaged_ours.error();
        continue;
      }
      ASSERT_TRUE(damaged_reference.has_value());
      EXPECT_TRUE(damaged_ours->pixels == damaged_reference->pixels);
    }
  }
}

Bytes without_adobe_marker(Bytes jpeg) {
  for (std::size_t i = 2; i + 4 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xEE) {
      const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
      jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(i), jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
      return jpeg;
    }
  }
  ADD_FAILURE() << "no Adobe marker";
  return jpeg;
}

// Plain CMYK, with or without the Adobe marker, becomes RGB as
// (c × k / 255, ...): the stored sample 255 is no ink. A CMYK file without
// the marker is not read as YCbCr.
TEST(DecodeJpeg, CmykBecomesRgb) {
  const std::uint32_t w = 64, h = 48;
  Bytes samples(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = samples.data() + (std::size_t{y} * w + x) * 4;
      p[0] = static_cast<std::uint8_t>(x * 4), p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>(255 - x * 2), p[3] = static_cast<std::uint8_t>(128 + y * 2);
    }
  }
  const Bytes with_marker = snapshot_test::libjpeg_cmyk(samples, w, h, true);
  const Bytes bare = snapshot_test::libjpeg_cmyk(samples, w, h, false);
  ASSERT_EQ(bare.size() + 16, with_marker.size());
  expect_close_to_libjpeg(with_marker, w, h);
  expect_close_to_libjpeg(bare, w, h);
  // So does ImageMagick's YCCK file once its marker is gone (then read as
  // plain CMYK, as libjpeg reads it too).
  expect_close_to_libjpeg(without_adobe_marker(snapshot_test::read_file(snapshot_test::out_dir() / "ycck.jpg")), 301,
                          203);

  struct Case {
    std::uint8_t c, m, y, k;
    std::uint8_t r, g, b;
  };
  const Case cases[] = {{255, 255, 255, 255, 255, 255, 255}, {255, 255, 255, 0, 0, 0, 0}, {0, 0, 0, 255, 0, 0, 0},
                        {255, 0, 255, 255, 255, 0, 255}};
  for (const Case& c : cases) {
    Bytes flat(16 * 16 * 4);
    for (std::size_t i = 0; i < flat.size(); i += 4) flat[i] = c.c, flat[i + 1] = c.m, flat[i + 2] = c.y, flat[i + 3] = c.k;
    const auto image = decode_image_bytes(snapshot_test::libjpeg_cmyk(flat, 16, 16, true));
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_NEAR(image->pixels[0], c.r, 2);
    EXPECT_NEAR(image->pixels[1], c.g, 2);
    EXPECT_NEAR(image->pixels[2], c.b, 2);
    EXPECT_EQ(image->pixels[3], 255);
  }
}

// A JPEG cut short anywhere, even just before its end marker, gives an error
// rather than a picture whose missing part is made up.
TEST(DecodeJpeg, TruncatedFilesGiveErrors) {
  for (const char* name : {"b420.jpg", "progressive.jpg"}) {
    const Bytes jpeg = snapshot_test::read_file(snapshot_test::out_dir() / name);
    ASSERT_FALSE(jpeg.empty()) << name;
    for (const std::size_t keep : {std::size_t{2}, std::size_t{20}, std::size_t{300}, jpeg.size() / 2, jpeg.size() - 2}) {
      const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(keep));
      const auto ours = decode_image_bytes(cut);
      ASSERT_FALSE(ours.ok()) << name << " " << keep;
      EXPECT_EQ(ours.error(), "resim çözülemedi: JPEG verisi bozuk veya eksik");
    }
  }
}

// Frame types the decoder does not read are named in the error.
TEST(DecodeJpeg, UnsupportedFramesAreNamed) {
  const Bytes jpeg = snapshot_test::read_file(snapshot_test::out_dir() / "b420.jpg");
  std::size_t sof = 0;
  for (std::size_t i = 2; i + 1 < jpeg.size() && sof == 0; ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) sof = i;
  ASSERT_NE(sof, 0u);
  struct Case {
    std::size_t offset;
    std::uint8_t value;
    std::string error;
  };
  const Case cases[] = {
      {sof + 1, 0xC3, "resim çözülemedi: desteklenmeyen JPEG türü (kayıpsız, hiyerarşik veya aritmetik kodlu)"},
      {sof + 1, 0xC9, "resim çözülemedi: desteklenmeyen JPEG türü (kayıpsız, hiyerarşik veya aritmetik kodlu)"},
      {sof + 4, 12, "resim çözülemedi: desteklenmeyen JPEG türü (12 bitlik örnekler)"},
      {sof + 9, 2, "resim çözülemedi: desteklenmeyen JPEG türü (2 renk bileşeni)"},
  };
  for (const Case& c : cases) {
    Bytes patched = jpeg;
    patched[c.offset] = c.value;
    const auto ours = decode_image_bytes(patched);
    ASSERT_FALSE(ours.ok());
    EXPECT_EQ(ours.error(), c.error);
  }
}

// The decoder trusts a Huffman table's code counts; a table of more than 256
// codes would overrun its arrays, so it is refused before decoding.
TEST(DecodeJpeg, OversizedHuffmanTablesAreRefused) {
  const Bytes jpeg = snapshot_test::read_file(snapshot_test::out_dir() / "b444.jpg");
  ASSERT_TRUE(decode_image_bytes(jpeg).ok());
  for (const std::size_t codes : {std::size_t{256}, std::size_t{300}}) {
    Bytes table = {0xFF, 0xC4, static_cast<std::uint8_t>((19 + codes) >> 8), static_cast<std::uint8_t>(19 + codes), 0x00};
    for (int i = 0; i < 16; ++i) table.push_back(0);
    table[4 + 15] = 200, table[4 + 16] = static_cast<std::uint8_t>(codes - 200);
    table.resize(table.size() + codes, 0);
    Bytes patched = jpeg;
    patched.insert(patched.begin() + 2, table.begin(), table.end());
    // The file's own tables replace the inserted one: 256 codes are still fine.
    EXPECT_EQ(decode_image_bytes(patched).ok(), codes <= 256) << codes;
  }
}

// A table of 256 codes none longer than 9 bits (255 of 8 bits and one of 9
// here) with data whose first code the decoder's short-code lookup misses:
// refused, where the decoder would stop the process on its own check.
TEST(DecodeJpeg, TablesOfManyShortCodesAreRefused) {
  Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  jpeg.resize(jpeg.size() + 64, 1);
  const Bytes frame = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00};
  jpeg.insert(jpeg.end(), frame.begin(), frame.end());
  Bytes dc = {0xFF, 0xC4, 0x01, 0x13, 0x00, 0, 0, 0, 0, 0, 0, 0, 255, 1, 0, 0, 0, 0, 0, 0, 0};
  dc.resize(dc.size() + 256, 0);
  jpeg.insert(jpeg.end(), dc.begin(), dc.end());
  const Bytes rest = {0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,  // AC: EOB
                      0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00,
                      0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,  // the bits 11111111 00000000 ...
                      0xFF, 0xD9};
  jpeg.insert(jpeg.end(), rest.begin(), rest.end());
  const auto ours = decode_image_bytes(jpeg);
  ASSERT_FALSE(ours.ok());
  EXPECT_EQ(ours.error(), "resim çözülemedi: JPEG verisi bozuk veya eksik");
}

// A scan whose Huffman tables were never defined is refused: the decoder
// would search a table it never built.
TEST(DecodeJpeg, ScansNeedDefinedTables) {
  const Bytes jpeg = snapshot_test::read_file(snapshot_test::out_dir() / "b444.jpg");
  std::size_t sos = 0;
  for (std::size_t i = 2; i + 1 < jpeg.size() && sos == 0; ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
  ASSERT_NE(sos, 0u);
  // The first component's selectors: table 3 for DC, then for AC.
  for (const std::uint8_t selectors : {std::uint8_t{0x30}, std::uint8_t{0x03}}) {
    Bytes patched = jpeg;
    patched[sos + 6] = selectors;
    const auto ours = decode_image_bytes(patched);
    ASSERT_FALSE(ours.ok());
    EXPECT_EQ(ours.error(), "resim çözülemedi: JPEG verisi bozuk veya eksik");
  }
}

TEST(DecodeImage, RefusesWhatIsNotPngOrJpeg) {
  const std::string unknown = "resim çözülemedi: tanınmayan biçim (yalnızca PNG ve JPEG okunur)";
  struct Case {
    Bytes bytes;
    std::string error;
  };
  const Case cases[] = {
      {{}, unknown},
      {{0xFF}, unknown},
      {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, unknown},
      {{'B', 'M', 0, 0, 0, 0}, unknown},
      {{0xFF, 0xD8, 0xFF}, "resim çözülemedi: JPEG verisi bozuk veya eksik"},
      {{0x89, 'P', 'N', 'G'}, "resim çözülemedi: PNG başlığı bozuk"},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0,
        0, 0, 0, 0, 0},
       "resim çözülemedi: PNG verisi bozuk veya eksik"},
  };
  for (const Case& c : cases) {
    const auto result = decode_image_bytes(c.bytes);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
  }
}

Bytes zlib_stream_of_zeros(std::size_t n) {
  z_stream z{};
  deflateInit(&z, 9);
  const Bytes zeros(1 << 20, 0);
  Bytes out(n / 500 + 4096);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  for (std::size_t done = 0; done < n; done += zeros.size()) {
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    deflate(&z, done + zeros.size() >= n ? Z_FINISH : Z_NO_FLUSH);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Sizes are checked from the header before anything is allocated, and the
// decoder's working memory is bounded, so hostile files give errors.
TEST(DecodeImage, HostileSizesGiveErrors) {
  const std::string too_big = "resim çözülemedi: resim çok büyük (";
  struct Case {
    Bytes bytes;
    std::string error_start;
  };
  Bytes wide_jpeg = snapshot_test::read_file(snapshot_test::out_dir() / "b420.jpg");
  Bytes huge_jpeg = wide_jpeg;
  for (std::size_t i = 2; i + 8 < wide_jpeg.size(); ++i) {
    if (wide_jpeg[i] == 0xFF && wide_jpeg[i + 1] == 0xC0) {
      wide_jpeg[i + 7] = 0x4E, wide_jpeg[i + 8] = 0x21;                           // width 20001
      huge_jpeg[i + 5] = huge_jpeg[i + 7] = 0x40, huge_jpeg[i + 6] = huge_jpeg[i + 8] = 0;  // 16384 × 16384
      break;
    }
  }
  std::vector<Case> cases = {
      {snapshot_test::handmade_png(16385, 1, 8, 0, {}), too_big + "16385 × 1 piksel"},
      {snapshot_test::handmade_png(16384, 16384, 1, 0, {}), too_big + "16384 × 16384 piksel"},
      {snapshot_test::handmade_png(0, 5, 8, 0, {}), "resim çözülemedi: resim boyutu sıfır"},
      {snapshot_test::handmade_png(1, 1, 8, 7, {}), "resim çözülemedi: PNG başlığı bozuk (renk türü 7)"},
      {wide_jpeg, too_big + "20001 × 203 piksel"},
      {huge_jpeg, too_big + "16384 × 16384 piksel"},
      // One grey pixel whose data inflates to 64 MiB.
      {snapshot_test::handmade_png(1, 1, 8, 0, zlib_stream_of_zeros(std::size_t{64} << 20)),
       "resim çözülemedi: PNG çözülürken bellek sınırı aşıldı"},
  };
  // Within the pixel limit, but its samples are not (where the build reads
  // that many pixels at all).
  if (snapshot::kMaxImagePixels >= 4096u * 4096u) {
    cases.push_back({snapshot_test::handmade_png(4096, 4096, 16, 6, {}), "resim çözülemedi: PNG verisi 64 MiB sınırını aşıyor"});
  }
  for (const Case& c : cases) {
    const auto result = decode_image_bytes(c.bytes);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind(c.error_start, 0), 0u) << result.error();
  }
}

TEST(DecodeImage, Base64TextOfAPicture) {
  const Bytes png = snapshot_test::read_file(snapshot_test::out_dir() / "rgba8.png");
  ASSERT_FALSE(png.empty());
  const auto image = snapshot::decode_base64_image(snapshot::base64_encode(png));
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_TRUE(image->pixels == snapshot_test::libpng_rgba(png)->pixels);
  EXPECT_FALSE(snapshot::decode_base64_image("not a picture").ok());
}

}  // namespace
