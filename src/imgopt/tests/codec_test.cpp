// Decoding is checked against ImageMagick's reading of the same files, made
// by ImageMagick; what we encode must be read by identify and pngcheck.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "imgopt/picture.h"
#include "support.h"
#include "zip/crc32.h"

namespace imgopt_test {
namespace {

using namespace tavrin_app::imgopt;

// A small picture with straight-alpha edges, for the layouts with alpha.
Picture with_alpha(std::uint32_t width, std::uint32_t height, bool binary_alpha) {
  // The copy carries over width, height and bits; the pixels are then rebuilt from the untouched
  // `rgb`, since writing four bytes per pixel over three in one buffer would destroy samples not
  // yet read.
  const Picture rgb = photo(width, height, 10, 7);
  Picture p = rgb;
  p.channels = 4;
  p.pixels.resize(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    std::memcpy(&p.pixels[i * 4], &rgb.pixels[i * 3], 3);
    const std::size_t x = i % width;
    // Binary alpha clears the left third of each row: at width 37, columns 0 to 11 are 0 and the
    // rest 255. Otherwise alpha climbs from 0 at the left edge to 255 at the right, so column 18
    // of 37 gets 255 × 18 / 36 = 127. The division needs a width of at least 2.
    p.pixels[i * 4 + 3] = binary_alpha ? (x < width / 3 ? 0 : 255) : static_cast<std::uint8_t>(255 * x / (width - 1));
  }
  return p;
}

// Takes the green sample of each pixel as its grey value, which needs 8-bit RGB input: the offset
// `i * 3 + 1` counts one byte per sample.
Picture grey_of(const Picture& rgb) {
  Picture g = rgb;
  g.channels = 1;
  g.pixels.resize(std::size_t{rgb.width} * rgb.height);
  for (std::size_t i = 0; i < g.pixels.size(); ++i) g.pixels[i] = rgb.pixels[i * 3 + 1];
  return g;
}

// Widens each 8-bit sample, alpha included, by 257, so that 0 stays 0 and 255 becomes 65 535. The
// added ramp of up to 199 would carry 255 past the 16-bit range, hence the clamp. Samples are
// stored in the machine's byte order.
Picture sixteen_bit(const Picture& p8) {
  Picture p = p8;
  p.bits = 16;
  p.pixels.resize(p8.pixels.size() * 2);
  for (std::size_t i = 0; i < p8.pixels.size(); ++i) {
    // Low bits that 8 bits cannot hold, so that the depth matters.
    const std::uint16_t v = static_cast<std::uint16_t>(std::min<std::size_t>(p8.pixels[i] * 257 + i % 200, 65535));
    std::memcpy(&p.pixels[i * 2], &v, 2);
  }
  return p;
}

// 8-bit samples of `map` ("RGB" or "RGBA") from a decoded picture.
Bytes samples_of(const Picture& p, bool with_alpha) {
  // The colours go through the library's own conversion to 8 bits; just the alpha has to be worked
  // out here, because `to_rgb8` yields three samples per pixel.
  const std::vector<std::uint8_t> rgb = to_rgb8(p);
  if (!with_alpha) return rgb;
  Bytes out;
  const std::size_t n = std::size_t{p.width} * p.height;
  for (std::size_t i = 0; i < n; ++i) {
    out.insert(out.end(), rgb.begin() + static_cast<std::ptrdiff_t>(i * 3),
               rgb.begin() + static_cast<std::ptrdiff_t>(i * 3 + 3));
    std::uint8_t a = 255;
    if (p.has_alpha()) {
      // Alpha is the last channel of a pixel, and the sample index is scaled to bytes. In 16-bit
      // RGBA, pixel 2 has its alpha at (2 × 4 + 3) × 2 = 22.
      const std::size_t at = (i * p.channels + p.channels - 1) * (p.bits / 8);
      // Sixteen bits are read low byte first and rounded to the nearest 8-bit step: 65 407 + 128 =
      // 65 535, which divided by 257 gives 255, while 65 406 gives 254.
      a = p.bits == 16 ? static_cast<std::uint8_t>(((p.pixels[at] | p.pixels[at + 1] << 8) + 128) / 257) : p.pixels[at];
    }
    out.push_back(a);
  }
  return out;
}

// One row of the decoding test: what ImageMagick is asked to write, and the format, layout and
// closeness expected when we read it back.
struct MadeFile {
  const char* name;        // the output name, with a format prefix where needed
  const char* options;     // convert options before the output name
  int source;              // 0 photo, 1 diagram, 2 alpha, 3 binary alpha, 4 grey, 5 16-bit, 6 16-bit alpha
  PictureFormat format;
  std::uint8_t channels;   // the layout we decode to
  std::uint8_t bits;
  double min_psnr;         // against ImageMagick's pixels; infinity: identical
  // libtiff hands colours over multiplied by alpha, which loses them where
  // alpha is low: compare the products.
  bool premultiplied = false;
};

// Turns the `source` number of a row into its picture; whatever is not 0 to 5 falls to the 16-bit
// alpha picture. At width 61 an RGB row takes 183 bytes, so a 24-bit bitmap of it needs a padding
// byte per row, which the decoder must skip.
Picture source_picture(int which) {
  switch (which) {
    case 0: return photo(61, 47, 20, 3);
    case 1: return diagram(64, 40);
    case 2: return with_alpha(37, 23, false);
    case 3: return with_alpha(37, 23, true);
    case 4: return grey_of(photo(45, 31, 20, 5));
    case 5: return sixteen_bit(photo(33, 21, 20, 9));
    default: return sixteen_bit(with_alpha(33, 21, false));
  }
}

// Serves as a marker for exact comparison: the test checks for this value and then compares
// samples directly instead of computing a ratio.
constexpr double kSame = std::numeric_limits<double>::infinity();

// The expected layout is the decoder's, not the file's: palettes open into RGB, or RGBA when an
// entry is transparent, one-bit grey PNG comes back as 8-bit grey, and a bilevel bitmap comes back
// as RGB. JPEG rows ask for 45 dB because two decoders may round differently.
const MadeFile kMadeFiles[] = {
    {"rgb.png", "", 0, PictureFormat::Png, 3, 8, kSame},
    {"rgba.png", "", 2, PictureFormat::Png, 4, 8, kSame},
    {"grey.png", "", 4, PictureFormat::Png, 1, 8, kSame},
    {"png48:rgb16.png", "", 5, PictureFormat::Png, 3, 16, kSame},
    {"png64:rgba16.png", "", 6, PictureFormat::Png, 4, 16, kSame},
    {"png8:palette-trns.png", "", 3, PictureFormat::Png, 4, 8, kSame},
    {"png8:palette.png", "", 1, PictureFormat::Png, 3, 8, kSame},
    {"interlaced.png", "-interlace PNG", 0, PictureFormat::Png, 3, 8, kSame},
    {"grey1.png", "-threshold 50% -type bilevel", 4, PictureFormat::Png, 1, 8, kSame},
    {"rgb.jpg", "-quality 90", 0, PictureFormat::Jpeg, 3, 8, 45.0},
    {"grey.jpg", "-quality 90", 4, PictureFormat::Jpeg, 1, 8, 45.0},
    {"progressive.jpg", "-interlace JPEG -quality 80", 0, PictureFormat::Jpeg, 3, 8, 45.0},
    {"diagram.gif", "", 1, PictureFormat::Gif, 3, 8, kSame},
    {"transparent.gif", "", 3, PictureFormat::Gif, 4, 8, kSame},
    {"interlaced.gif", "-interlace GIF", 1, PictureFormat::Gif, 3, 8, kSame},
    {"rgb.tif", "-compress LZW", 0, PictureFormat::Tiff, 3, 8, kSame},
    {"grey.tif", "-compress Zip", 4, PictureFormat::Tiff, 1, 8, kSame},
    {"rgba.tif", "", 2, PictureFormat::Tiff, 4, 8, kSame, true},
    {"rgb.bmp", "", 0, PictureFormat::Bmp, 3, 8, kSame},
    {"rgba.bmp", "", 2, PictureFormat::Bmp, 4, 8, kSame},
    {"bmp3:rgb3.bmp", "", 0, PictureFormat::Bmp, 3, 8, kSame},
    {"bmp2:core.bmp", "-type palette", 1, PictureFormat::Bmp, 3, 8, kSame},
    {"bmp3:palette8.bmp", "-type palette", 1, PictureFormat::Bmp, 3, 8, kSame},
    {"bmp3:bilevel.bmp", "-type bilevel", 4, PictureFormat::Bmp, 3, 8, kSame},
    {"rgb565.bmp", "-define bmp:subtype=RGB565", 1, PictureFormat::Bmp, 3, 8, kSame},
};

class MadeByImageMagick : public ::testing::TestWithParam<MadeFile> {};

// Writes the source with ImageMagick, decodes the file with our code and with ImageMagick, and
// compares the two readings. The source picture itself is never the yardstick, so losses made
// while writing the file do not count against the decoder.
TEST_P(MadeByImageMagick, DecodesInItsLayoutToTheSamePixels) {
  const MadeFile& c = GetParam();
  const Bytes file = magick_write(source_picture(c.source), c.name, c.options);
  ASSERT_FALSE(file.empty());
  const auto decoded = decode_picture(file);
  ASSERT_TRUE(decoded.ok()) << c.name;
  EXPECT_EQ(decoded->format, c.format);
  EXPECT_EQ(decoded->channels, c.channels) << c.name;
  EXPECT_EQ(decoded->bits, c.bits) << c.name;
  const bool alpha = decoded->has_alpha();
  // ImageMagick is asked for the same number of channels as we decoded, so that the two buffers
  // line up byte for byte and the size check below means something.
  const auto theirs = magick_pixels(file, alpha ? "RGBA" : "RGB");
  ASSERT_TRUE(theirs.has_value());
  const Bytes ours = samples_of(*decoded, alpha);
  ASSERT_EQ(ours.size(), theirs->size()) << c.name;
  // Where alpha is 0 both products are 0 whatever the colours say. Elsewhere the division by 255
  // truncates on both sides, so a difference of one is allowed. Alpha is thus compared through the
  // products, not on its own.
  if (c.premultiplied) {
    for (std::size_t i = 0; i < ours.size(); i += 4)
      for (std::size_t k = 0; k < 3; ++k)
        ASSERT_NEAR(ours[i + k] * ours[i + 3] / 255, (*theirs)[i + k] * (*theirs)[i + 3] / 255, 1) << c.name << " @" << i;
  } else if (c.min_psnr == kSame && c.bits == 16) {
    // ImageMagick rounds 16-bit samples to 8 bits in its own way: one step.
    for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], (*theirs)[i], 1) << c.name << " @" << i;
  } else if (c.min_psnr == kSame) {
    EXPECT_EQ(ours, *theirs) << c.name;
  } else {
    EXPECT_GE(psnr(ours, *theirs), c.min_psnr) << c.name;
  }
}

// GoogleTest wants test names made of letters, digits and underscores, and unique within the
// suite. Keeping the extension in the name tells rgb.png from rgb.jpg.
INSTANTIATE_TEST_SUITE_P(Files, MadeByImageMagick, ::testing::ValuesIn(kMadeFiles), [](const auto& info) {
  std::string name = info.param.name;
  // Drops the format prefix: "png48:rgb16.png" becomes "rgb16.png". Without a colon `find` returns
  // npos, and npos + 1 wraps to 0, which keeps the whole name.
  name = name.substr(name.find(':') + 1);
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(Decode, TopDownBitmapAndUnknownSignature) {
  // A bitmap stored top row first (negative height) reads the same as the
  // usual bottom-up one.
  const Bytes bottom_up = magick_write(diagram(16, 9), "bmp3:bottom.bmp");
  // The 14-byte file header and the 40-byte information header must be there before fixed offsets
  // are read and overwritten.
  ASSERT_GE(bottom_up.size(), 54u);
  Bytes top_down = bottom_up;
  const std::int32_t height = -9;
  // Byte 22 holds the signed height; a negative value says that the top row comes first. The rows
  // have to be reversed as well, or the picture would merely be upside down.
  std::memcpy(&top_down[22], &height, 4);
  // Two bytes of the data offset are enough for so small a file. The stride assumes 24 bits per
  // pixel: 16 × 3 = 48 is already a multiple of 4, so the rows have no padding.
  const std::size_t offset = bottom_up[10] | bottom_up[11] << 8, stride = 16 * 3;
  // Row `y` is taken from row 8 − y, so row 0 comes from row 8. Reading from the untouched
  // `bottom_up` keeps the second half from copying rows already replaced.
  for (std::size_t y = 0; y < 9; ++y)
    std::memcpy(&top_down[offset + y * stride], &bottom_up[offset + (8 - y) * stride], stride);
  const auto a = decode_picture(bottom_up), b = decode_picture(top_down);
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(a->pixels, b->pixels);

  const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  EXPECT_EQ(decode_picture(text).error(), DecodeError::NotPicture);
  EXPECT_EQ(decode_picture(Bytes{}).error(), DecodeError::NotPicture);
}

// Every format cut short or damaged fails as a whole; none answers a part.
struct Broken {
  const char* name;
  const char* options;
  // A plain function pointer, so the entries must be lambdas without captures or instances of
  // `garble_middle`, which takes its length and start as template arguments for that reason.
  void (*damage)(Bytes& file);
};

// `n` bytes from the middle of the file overwritten with a ramp of values.
template <std::size_t n, std::uint8_t start>
void garble_middle(Bytes& file) {
  // The file must hold at least `n` bytes from its middle on. Values wrap at 256: from 0 they run
  // 0, 37, 74, 111, 148, 185, 222, 3, and since 37 is odd, 256 steps pass before the sequence
  // repeats.
  for (std::size_t i = 0; i < n; ++i) file[file.size() / 2 + i] = static_cast<std::uint8_t>(start + i * 37);
}

const Broken kBroken[] = {
    {"broken.png", "", [](Bytes& f) { f[f.size() / 2] ^= 0x55; }},  // one flipped bit: the data checksum
    {"broken.jpg", "-quality 92", garble_middle<300, 0>},
    {"broken-progressive.jpg", "-interlace JPEG -quality 92", garble_middle<300, 0x11>},
    {"broken.gif", "", [](Bytes& f) { std::fill_n(f.begin() + f.size() / 2, 40, 0xff); }},
    {"broken.tif", "-compress LZW", [](Bytes& f) { std::fill_n(f.begin() + f.size() / 2, 64, 0xff); }},
    {"broken.bmp", "", [](Bytes& f) { f[28] = 7; }},  // 7 bits per pixel
};

class BrokenFiles : public ::testing::TestWithParam<Broken> {};

// Each file is tried whole, cut at three lengths and damaged in place.
TEST_P(BrokenFiles, CutOrDamagedFail) {
  const Broken& c = GetParam();
  const bool gif = std::string(c.name).ends_with(".gif");
  const Bytes file = magick_write(gif ? diagram(300, 200) : photo(300, 200), c.name, c.options);
  ASSERT_FALSE(file.empty());
  // The intact file must decode first; otherwise the failures expected below would prove nothing
  // about the cuts or the damage.
  ASSERT_TRUE(decode_picture(file).ok()) << c.name;
  // The last cut removes just a thousandth, about 200 bytes of a 200 000-byte file, so a decoder
  // that fills in a few missing rows would be caught.
  for (const double keep : {0.5, 0.9, 0.999}) {
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * keep));
    EXPECT_FALSE(decode_picture(cut).ok()) << c.name << " cut to " << keep;
  }
  Bytes damaged = file;
  c.damage(damaged);
  EXPECT_FALSE(decode_picture(damaged).ok()) << c.name << " damaged";
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenFiles, ::testing::ValuesIn(kBroken), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// PNG stores its numbers with the high byte first: 100 000 is written as 00 01 86 a0.
void put_be32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// The length counts the body alone, while the checksum covers the type and the body, which is why
// the two are joined in `typed` first.
void png_chunk(Bytes& out, const char* type, const Bytes& body) {
  put_be32(out, static_cast<std::uint32_t>(body.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put_be32(out, zip::crc32(typed));
}

Bytes png_header_only(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  Bytes ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  // Eight bits per sample, colour type 2 (RGB), then the standard compression and filter methods
  // and no interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  png_chunk(png, "IHDR", ihdr);
  // A zlib header and one empty stored block: well-formed chunks with no pixels behind them, so
  // the claimed size has nothing but the header to support it.
  png_chunk(png, "IDAT", {0x78, 0x01, 0x01, 0x00, 0x00, 0xff, 0xff});
  png_chunk(png, "IEND", {});
  return png;
}

// A TIFF directory claiming an uncompressed RGB picture of the given size
// over a few bytes of data.
Bytes tiff_header_only(std::uint32_t width, std::uint32_t height) {
  // "II" announces little-endian numbers, 42 is the TIFF signature, and the first directory starts
  // at byte 8, right after this header.
  Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto u16 = [&](std::uint16_t v) { t.push_back(v & 0xff), t.push_back(v >> 8); };
  const auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
  // An entry is 12 bytes: tag, type, a count of 1 and the value. A 16-bit value (type 3) sits in
  // the first half of the four-byte field and is padded with zeros; type 4 fills it.
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    u16(tag), u16(type), u32(1), type == 3 ? (u16(static_cast<std::uint16_t>(value)), u16(0)) : u32(value);
  };
  // This count must match the entries that follow, and their tags must rise, as TIFF requires.
  u16(9);
  entry(256, 4, width);
  entry(257, 4, height);
  entry(258, 3, 8);
  entry(259, 3, 1);
  entry(262, 3, 2);
  // One strip holds the whole picture: it starts at byte 200, has `height` rows (tag 278) and
  // claims 16 bytes (tag 279).
  entry(273, 4, 200);
  entry(277, 3, 3);
  entry(278, 4, height);
  entry(279, 4, 16);
  u32(0);
  // Header and directory end at 8 + 2 + 9 × 12 + 4 = 122; the filler runs from there to 216, so
  // the strip's bytes 200 to 215 do exist.
  t.resize(216, 0x80);
  return t;
}

// Three files are real ones with patched dimensions, and two are built from nothing but headers.
// The answer has to be TooLarge and not a general failure, which shows that the size was judged
// before the missing data was noticed.
TEST(Limits, HugeHeadersAreRefusedBeforeAllocating) {
  const Bytes small_jpeg = magick_write(photo(16, 16), "small.jpg");
  const Bytes small_gif = magick_write(diagram(16, 16), "small.gif");
  const Bytes small_bmp = magick_write(diagram(16, 16), "bmp3:small.bmp");
  ASSERT_FALSE(small_jpeg.empty());
  // JPEG: the frame header's height and width (65 000 each).
  Bytes jpeg = small_jpeg;
  // The scan starts after the two-byte start marker and stops at the first baseline or progressive
  // frame header. Past the marker come the length (2 bytes) and the precision (1), so the height
  // is at `i + 5` and the width at `i + 7`; fd e8 is 65 000.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xff && (jpeg[i + 1] == 0xc0 || jpeg[i + 1] == 0xc2)) {
      jpeg[i + 5] = 0xfd, jpeg[i + 6] = 0xe8, jpeg[i + 7] = 0xfd, jpeg[i + 8] = 0xe8;
      break;
    }
  Bytes gif = small_gif;  // logical screen 65 535 × 65 535
  gif[6] = gif[7] = gif[8] = gif[9] = 0xff;
  Bytes bmp = small_bmp;  // 100 000 × 100 000
  // Width and height are neighbouring 32-bit fields of the bitmap's information header.
  for (const std::size_t at : {18u, 22u}) {
    const std::uint32_t side = 100000;
    std::memcpy(&bmp[at], &side, 4);
  }
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {{"png", png_header_only(100000, 100000)},
               {"jpeg", jpeg},
               {"gif", gif},
               {"bmp", bmp},
               {"tiff", tiff_header_only(100000, 100000)}};
  for (const auto& c : cases) {
    const auto decoded = decode_picture(c.file);
    ASSERT_FALSE(decoded.ok()) << c.name;
    EXPECT_EQ(decoded.error(), DecodeError::TooLarge) << c.name;
  }
  // The same headers at a modest size are no error of size.
  EXPECT_NE(decode_picture(png_header_only(100, 100)).error(), DecodeError::TooLarge);
  // Sixteen bytes cannot fill 100 × 100 RGB pixels, but that is a matter of missing data; the test
  // asks merely that the size limit is not blamed.
  EXPECT_NE(decode_picture(tiff_header_only(100, 100)).error(), DecodeError::TooLarge);
}

// An animation of `frames` frames of `side` × `side`, each a flat colour.
Bytes animated_gif(int frames, int side) {
  struct Sink {
    Bytes bytes;
  } sink;
  // giflib hands the `Sink` back through `UserData` and treats a return value other than `n` as a
  // failed write. The lambda captures nothing, so it converts to the C function pointer that
  // `EGifOpen` takes.
  const auto write = [](GifFileType* gif, const GifByteType* data, int n) {
    auto* s = static_cast<Sink*>(gif->UserData);
    s->bytes.insert(s->bytes.end(), data, data + n);
    return n;
  };
  int error = 0;
  GifFileType* gif = EGifOpen(&sink, write, &error);
  GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  // giflib accepts colour maps whose size is a power of two, so a different number of colours
  // would have to be rounded up.
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, side, side, 2, 0, map);
  std::vector<GifPixelType> line(static_cast<std::size_t>(side));
  for (int f = 0; f < frames; ++f) {
    // With no map of its own, the frame uses the global one. Frame `f` gets colour `f % 4`: frame
    // 0 is red, 1 green, 2 blue, 3 white and 4 red again.
    EGifPutImageDesc(gif, 0, 0, side, side, false, nullptr);
    std::fill(line.begin(), line.end(), static_cast<GifPixelType>(f % 4));
    for (int y = 0; y < side; ++y) EGifPutLine(gif, line.data(), side);
  }
  // Closing writes the trailer and frees `gif`, so the bytes are complete only after this call.
  // The map is still ours to free, as giflib made its own copy for the screen.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return sink.bytes;
}

TEST(Gif, OnlyTheFirstFrameIsRead) {
  Bytes gif = animated_gif(3, 40);
  // Damage the last frame's data: a reader that went past the first frame
  // would fail.
  for (std::size_t i = gif.size() - 30; i < gif.size() - 2; ++i) gif[i] = 0xff;
  const auto decoded = decode_picture(gif);
  ASSERT_TRUE(decoded.ok());
  // The first frame covers the whole screen and has no transparent colour, so no alpha channel is
  // added.
  EXPECT_EQ(decoded->channels, 3);
  EXPECT_EQ(decoded->pixels[0], 255);  // red, the first frame's colour
  EXPECT_EQ(decoded->pixels[1], 0);
}

TEST(Gif, ManyFramesKeepMemoryBounded) {
  // 300 frames of 1 000 × 1 000: 300 MB of pixels for a reader that keeps
  // every frame, 3 MB for the first.
  const Bytes gif = animated_gif(300, 1000);
  // The memory limit cannot be allowed to hit the test program itself, so a child process takes it
  // on. The GIF is made beforehand, and its memory is already part of what the child measures.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Room for the address space this process has now (under the sanitizers
    // too) plus 150 MiB.
    std::size_t pages = 0, resident = 0;
    // The first number in statm is the size of the address space in pages, the same quantity that
    // RLIMIT_AS restricts.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%zu %zu", &pages, &resident) != 2) _exit(3);
      std::fclose(f);
    }
    // 150 MiB lies between the two readers: ample for one frame of 3 MB, too little for 300 MB.
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (150u << 20);
    const rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(4);
    const auto decoded = decode_picture(gif);
    // `_exit` skips exit handlers and GoogleTest's reporting, which belong to the parent. The code
    // tells what went wrong: 1 for the decode, 3 for reading statm, 4 for setting the limit.
    _exit(decoded.ok() && decoded->width == 1000 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so this is checked before the status is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Gif, FrameSmallerThanTheScreenLeavesTheRestTransparent) {
  const Bytes gif = magick("framed.gif", "-size 10x6 xc:blue -repage 20x12+5+3");
  const auto decoded = decode_picture(gif);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->width, 20u);
  EXPECT_EQ(decoded->height, 12u);
  ASSERT_EQ(decoded->channels, 4);
  // The blue frame covers columns 5 to 14 and rows 3 to 8. The checks take its first pixel (5, 3)
  // and, outside it, the screen's corner and (15, 9), diagonally next to the frame's last pixel.
  const auto px = [&](std::uint32_t x, std::uint32_t y) { return &decoded->pixels[(y * 20 + x) * 4]; };
  EXPECT_EQ(px(0, 0)[3], 0);
  EXPECT_EQ(px(5, 3)[2], 255);
  EXPECT_EQ(px(5, 3)[3], 255);
  EXPECT_EQ(px(15, 9)[3], 0);
}

// A lossless round trip: pngcheck and identify confirm that others can read the file, and our
// decoder must return the same channels, depth and bytes.
TEST(Encode, PngKeepsEveryLayoutExactly) {
  const Picture sources[] = {grey_of(photo(23, 17)), with_alpha(23, 17, false), photo(23, 17),
                             sixteen_bit(photo(23, 17)), sixteen_bit(with_alpha(23, 17, false)),
                             sixteen_bit(grey_of(photo(23, 17)))};
  for (const Picture& source : sources) {
    const auto png = encode_png(source);
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(pngcheck(*png));
    EXPECT_EQ(identify(*png), "PNG 23 17");
    const auto back = decode_picture(*png);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->channels, source.channels);
    EXPECT_EQ(back->bits, source.bits);
    EXPECT_EQ(back->pixels, source.pixels);
  }
  // Grey with alpha as well.
  Picture grey_alpha = grey_of(photo(9, 5));
  grey_alpha.channels = 2;
  // Growing to 45 × 2 bytes leaves the old grey bytes packed at the front and zeros behind; the
  // loop then sets each second byte to alpha. The mixed grey values do not matter, since the
  // decoded pixels are compared with this same buffer.
  grey_alpha.pixels.resize(90);
  for (std::size_t i = 0; i < 45; ++i) grey_alpha.pixels[i * 2 + 1] = static_cast<std::uint8_t>(i * 5);
  const auto png = encode_png(grey_alpha);
  ASSERT_TRUE(png.has_value());
  EXPECT_TRUE(pngcheck(*png));
  EXPECT_EQ(decode_picture(*png)->pixels, grey_alpha.pixels);
}

TEST(Encode, JpegIsBaselineQuality85WithItsOrientation) {
  const Picture source = photo(120, 80);
  const auto plain = encode_jpeg(source, 85);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(identify(*plain), "JPEG 120 80");
  // The frame is baseline (SOF0), never progressive.
  const auto has_marker = [](const Bytes& b, std::uint8_t m) {
    // Searching raw bytes works for the scan data, because JPEG puts a zero byte after an ff
    // there, so compressed pixels cannot pass for a frame marker.
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
      if (b[i] == 0xff && b[i + 1] == m) return true;
    return false;
  };
  EXPECT_TRUE(has_marker(*plain, 0xc0));
  EXPECT_FALSE(has_marker(*plain, 0xc2));
  const auto path = out_dir() / "q85.jpg";
  write_file(path, *plain);
  // A JPEG does not store its quality; identify estimates it from the quantisation tables.
  EXPECT_EQ(capture("/usr/bin/identify -format '%Q' '" + path.string() + "'"), "85");
  EXPECT_EQ(jpeg_exif_orientation(*plain), std::nullopt);

  // Orientation 6 is written as an EXIF segment that ImageMagick reads.
  const auto turned = encode_jpeg(source, 85, 6);
  ASSERT_TRUE(turned.has_value());
  EXPECT_EQ(jpeg_exif_orientation(*turned), 6);
  write_file(path, *turned);
  EXPECT_EQ(capture("/usr/bin/identify -format '%[orientation]' '" + path.string() + "'"), "RightTop");
  const auto back = decode_picture(*turned);
  ASSERT_TRUE(back.ok());
  // Orientation 6 means a quarter turn for display, which would make the picture 80 wide. A width
  // of 120 shows that the tag is carried along while the pixels stay as they were.
  EXPECT_EQ(back->width, 120u);
}

// An EXIF segment in little-endian order whose first directory holds a
// width, a camera make (stored elsewhere) and then the orientation.
Bytes with_exif(const Bytes& jpeg, std::uint16_t orientation, std::uint32_t directory = 8) {
  // Offsets inside an EXIF block count from this byte order mark, not from the start of the JPEG
  // file.
  Bytes tiff = {'I', 'I', 42, 0};
  const auto u16 = [&](std::uint16_t v) { tiff.push_back(v & 0xff), tiff.push_back(v >> 8); };
  const auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
  // The entries are always written at byte 8; another `directory` value, such as 4 000, makes the
  // header point away from them and past the segment's end.
  u32(directory);
  u16(3);
  u16(0x0100), u16(4), u32(1), u32(640);           // ImageWidth
  // The text is longer than the four bytes an entry can hold, so the field gives its place: 8 for
  // the header, 2 for the count, 3 × 12 for the entries and 4 for the next-directory link make 50.
  u16(0x010f), u16(2), u32(7), u32(8 + 2 + 36 + 4);  // Make, stored after the directory
  u16(0x0112), u16(3), u32(1), u16(orientation), u16(0);
  u32(0);
  tiff.insert(tiff.end(), {'T', 'a', 'v', 'r', 'i', 'n', 0});
  Bytes segment = {0xff, 0xe1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  // A segment's length includes its own two bytes but not the marker. Here 10 bytes of prefix and
  // 57 of TIFF make 67, so 65 is stored, high byte first.
  const std::size_t length = segment.size() - 2;
  segment[2] = static_cast<std::uint8_t>(length >> 8), segment[3] = static_cast<std::uint8_t>(length);
  // The segment goes right behind the two-byte start marker, ahead of whatever segments the file
  // already has.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST(Exif, OrientationAsImageMagickReadsIt) {
  // `-strip` removes any metadata, so the orientation found later can come only from the segment
  // added here.
  const Bytes plain = magick_write(photo(32, 16), "no-exif.jpg", "-strip");
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(jpeg_exif_orientation(plain), std::nullopt);
  static const char* const kNames[] = {"TopLeft",  "TopRight",    "BottomRight", "BottomLeft",
                                       "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
    const Bytes jpeg = with_exif(plain, orientation);
    EXPECT_EQ(jpeg_exif_orientation(jpeg), orientation);
    const auto path = out_dir() / "exif.jpg";
    write_file(path, jpeg);
    EXPECT_EQ(capture("/usr/bin/identify -format '%[orientation]' '" + path.string() + "'"), kNames[orientation - 1]);
  }
  // Values outside 1 to 8, a directory outside the segment, a segment cut
  // short: no orientation.
  EXPECT_EQ(jpeg_exif_orientation(with_exif(plain, 9)), std::nullopt);
  EXPECT_EQ(jpeg_exif_orientation(with_exif(plain, 6, 4000)), std::nullopt);
  const Bytes exif = with_exif(plain, 6);
  // Thirty bytes end inside the first directory entry: 2 for the start marker, 10 before the TIFF
  // header, 8 for that header, 2 for the count and 8 of the entry's 12. The orientation entry is
  // never reached, though the segment still claims 65 bytes.
  EXPECT_EQ(jpeg_exif_orientation(Bytes(exif.begin(), exif.begin() + 30)), std::nullopt);
}

}  // namespace
}  // namespace imgopt_test
