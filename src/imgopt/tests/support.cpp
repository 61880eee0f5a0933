/*
 * Makes the pictures, documents and reference results of the image tests, mostly by running
 * ImageMagick through the shell. Input goes to a uniquely named temporary file, capture() runs the
 * command, and the result comes back from standard output or from a named file in out_dir(). Named
 * files stay there and are replaced by the next call with that name, so two callers must not use
 * one name at the same time. A failed command gives nullopt, false or empty bytes, and the
 * functions that write named files also fail the running test. document_with_pictures and
 * image_attrs are counterparts: one puts attribute maps into a document, the other reads them back
 * in document order.
 */
#include "support.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "snapshot/base64.h"

namespace imgopt_test {

namespace {

// Single quotes keep spaces and special characters from the shell; the path itself must not
// contain a single quote.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// A file name no other call of this process (or of a parallel test process)
// uses.
std::filesystem::path unique_file(const std::string& suffix) {
  static std::atomic<int> counter{0};
  // The process number separates parallel test processes and the counter separates calls: process
  // 4711 gets t4711-0.raw, then t4711-1.png.
  return out_dir() / ("t" + std::to_string(getpid()) + "-" + std::to_string(counter++) + suffix);
}

// Gives the ImageMagick name for a raw pixel layout. channels must be 1 to 4, as it indexes the
// table directly.
const char* raw_map(std::uint8_t channels) {
  static const char* const maps[] = {"gray", "graya", "rgb", "rgba"};
  return maps[channels - 1];
}

// An xorshift generator: the same start gives the same pictures on any machine. The state must not
// be zero, because zero would stay zero.
std::uint32_t next_random(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace

std::filesystem::path out_dir() {
  // Runs once, on the first call, so the directory exists before any path in it is used. An
  // existing directory is no error.
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = TAVRIN_IMGOPT_TEST_OUT;
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// An empty string is a success without output; nullopt means the command could not start or did
// not end with status 0, and what it had printed is dropped.
std::optional<std::string> capture(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // The pipe has been read to its end by now, so the command cannot be stuck on a full pipe while
  // pclose waits for it.
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// A missing file gives empty bytes, not an error.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The same arguments give the same picture. Each channel has its own wavelength and phase, so the
// three are not copies of one another.
Picture photo(std::uint32_t width, std::uint32_t height, int noise, std::uint32_t seed) {
  Picture p;
  p.width = width;
  p.height = height;
  p.channels = 3;
  // Widened before multiplying, so the product is not formed in 32 bits.
  p.pixels.resize(std::size_t{width} * height * 3);
  // Smooth fields as sums of a column and a row term, so that making a
  // large picture costs no trigonometry per pixel.
  std::vector<float> across(std::size_t{width} * 3), down(std::size_t{height} * 3);
  for (std::uint32_t x = 0; x < width; ++x)
    for (int c = 0; c < 3; ++c) across[x * 3 + c] = 60.0f * std::sin(x / (70.0f + 40.0f * c) + c + seed);
  for (std::uint32_t y = 0; y < height; ++y)
    for (int c = 0; c < 3; ++c) down[y * 3 + c] = 50.0f * std::cos(y / (90.0f + 25.0f * c) + 2 * c + seed);
  std::uint32_t state = 2463534242u + seed;
  std::uint8_t* out = p.pixels.data();
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        // With noise 20 the remainder is 0 to 40, shifted to -20 to 20. Without noise no random
        // number is drawn.
        const int n = noise > 0 ? static_cast<int>(next_random(state) % (2 * noise + 1)) - noise : 0;
        // The smooth part lies between 128 - 110 = 18 and 128 + 110 = 238. Noise of 20 can push it
        // to -2 or 258, hence the clamp before the cast to a byte.
        const float v = 128.0f + across[x * 3 + c] + down[y * 3 + c] + static_cast<float>(n);
        *out++ = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
      }
  return p;
}

Picture diagram(std::uint32_t width, std::uint32_t height, std::uint32_t lines) {
  Picture p;
  p.width = width;
  p.height = height;
  p.channels = 3;
  p.pixels.assign(std::size_t{width} * height * 3, 255);
  // x1 and y1 are exclusive and cut to the picture, so a line at the edge cannot write outside the
  // buffer. Later calls paint over earlier ones.
  const auto fill = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint32_t rgb) {
    for (std::uint32_t y = y0; y < std::min(y1, height); ++y)
      for (std::uint32_t x = x0; x < std::min(x1, width); ++x) {
        std::uint8_t* px = p.pixels.data() + (std::size_t{y} * width + x) * 3;
        px[0] = static_cast<std::uint8_t>(rgb >> 16), px[1] = static_cast<std::uint8_t>(rgb >> 8);
        px[2] = static_cast<std::uint8_t>(rgb);
      }
  };
  // In a 300 × 200 picture this covers columns 30 to 149 and rows 20 to 99.
  fill(width / 10, height / 10, width / 2, height / 2, 0x2050c0);
  fill(width / 2, height / 3, width * 9 / 10, height * 8 / 10, 0xe0a020);
  fill(width / 5, height * 6 / 10, width * 4 / 10, height * 9 / 10, 0x30a040);
  // Ten lines over a height of 200 start at rows 0, 20, 40 and so on, each two pixels thick. With
  // lines at 0 the loop does not run, so there is no division by zero.
  for (std::uint32_t i = 0; i < lines; ++i) fill(0, i * height / lines, width, i * height / lines + 2, 0x000000);
  for (std::uint32_t i = 0; i < lines; ++i) fill(i * width / lines, 0, i * width / lines + 1, height, 0xc02020);
  return p;
}

// Expects three channels and returns four, opaque but for one pixel.
Picture with_translucent_pixel(const Picture& rgb) {
  Picture p = rgb;
  p.channels = 4;
  p.pixels.resize(std::size_t{rgb.width} * rgb.height * 4);
  for (std::size_t i = 0; i < std::size_t{rgb.width} * rgb.height; ++i) {
    std::memcpy(&p.pixels[i * 4], &rgb.pixels[i * 3], 3);
    p.pixels[i * 4 + 3] = 255;
  }
  // For 400 × 300 this is row 150, column 133. An alpha of 254 is invisible to the eye, so only
  // code that looks at each pixel can tell that the picture is not opaque.
  p.pixels[(std::size_t{rgb.width} * (rgb.height / 2) + rgb.width / 3) * 4 + 3] = 254;
  return p;
}

// Builds the palette from the colours in order of first appearance, then has giflib write the file
// into memory. The search is linear per pixel, which suits pictures of few colours such as
// diagram().
Bytes gif_of(const Picture& rgb) {
  std::vector<std::uint32_t> colours;
  std::vector<GifPixelType> indices(std::size_t{rgb.width} * rgb.height);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const std::uint32_t c = std::uint32_t{rgb.pixels[i * 3]} << 16 | rgb.pixels[i * 3 + 1] << 8 | rgb.pixels[i * 3 + 2];
    auto it = std::find(colours.begin(), colours.end(), c);
    if (it == colours.end()) {
      // Checked before adding, so exactly 256 colours still fit. One more fails the test and gives
      // empty bytes.
      if (colours.size() == 256) {
        ADD_FAILURE() << "more than 256 colours";
        return {};
      }
      // Growing the vector invalidates the old iterator; the one returned by insert points to the
      // new colour and gives its index below.
      it = colours.insert(colours.end(), c);
    }
    indices[i] = static_cast<GifPixelType>(it - colours.begin());
  }
  // Padded with black to 256 entries, because GifMakeMapObject accepts only powers of two.
  std::vector<GifColorType> map(256, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < colours.size(); ++i)
    map[i] = {static_cast<GifByteType>(colours[i] >> 16), static_cast<GifByteType>(colours[i] >> 8),
              static_cast<GifByteType>(colours[i])};
  Bytes out;
  // giflib hands back the &out given to EGifOpen as UserData. Returning n reports the whole block
  // as written.
  const auto write = [](GifFileType* gif, const GifByteType* data, int n) {
    auto* sink = static_cast<Bytes*>(gif->UserData);
    sink->insert(sink->end(), data, data + n);
    return n;
  };
  int error = 0;
  GifFileType* gif = EGifOpen(&out, write, &error);
  ColorMapObject* colour_map = GifMakeMapObject(256, map.data());
  EGifPutScreenDesc(gif, static_cast<int>(rgb.width), static_cast<int>(rgb.height), 8, 0, colour_map);
  EGifPutImageDesc(gif, 0, 0, static_cast<int>(rgb.width), static_cast<int>(rgb.height), false, nullptr);
  for (std::uint32_t y = 0; y < rgb.height; ++y)
    EGifPutLine(gif, indices.data() + std::size_t{y} * rgb.width, static_cast<int>(rgb.width));
  // Closing writes the end of the file into out, so it has to happen before out is returned.
  EGifCloseFile(gif, &error);
  // giflib works with its own copy of the colour map, so this one has to be released here.
  GifFreeMapObject(colour_map);
  return out;
}

Bytes magick_write(const Picture& picture, const std::string& name, const std::string& options) {
  const auto raw = unique_file(".raw");
  write_file(raw, picture.pixels);
  // A prefix such as "png32:" picks the format and is not part of the file name. Without a colon
  // find gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  const std::string file = name.substr(name.find(':') + 1);
  // Removed first, so that a picture from an earlier run cannot pass for the result of this one.
  std::filesystem::remove(out_dir() / file);
  // Raw pixels have no header, so size, depth and channel layout must stand before the input name.
  // Samples of 16 bits are read with the low byte first.
  const std::string command = "cd " + quoted(out_dir()) + " && /usr/bin/convert -size " +
                              std::to_string(picture.width) + "x" + std::to_string(picture.height) + " -depth " +
                              std::to_string(picture.bits) + (picture.bits == 16 ? " -endian LSB " : " ") +
                              raw_map(picture.channels) + ":" + quoted(raw) + " " + options + " '" + name +
                              "' 2>&1";
  const auto ok = capture(command);
  std::filesystem::remove(raw);
  if (!ok) {
    ADD_FAILURE() << "convert failed: " << command;
    return {};
  }
  return read_file(out_dir() / file);
}

// Runs inside out_dir(), so args can name files made by earlier calls without a path. The target
// is deleted beforehand and must therefore not be one of the inputs.
Bytes magick(const std::string& name, const std::string& args) {
  const std::string file = name.substr(name.find(':') + 1);
  std::filesystem::remove(out_dir() / file);
  const std::string command = "cd " + quoted(out_dir()) + " && /usr/bin/convert " + args + " '" + name + "' 2>&1";
  if (!capture(command)) {
    ADD_FAILURE() << "convert failed: " << command;
    return {};
  }
  return read_file(out_dir() / file);
}

std::optional<Bytes> magick_pixels(const Bytes& file, const std::string& map) {
  const auto path = unique_file(".in");
  write_file(path, file);
  // "[0]" takes the first frame only; an animated file would otherwise give the pixels of its
  // frames one after another. Error output is dropped because standard output carries the pixels.
  const auto out =
      capture("/usr/bin/convert " + quoted(path) + "'[0]' -depth 8 " + map + ":- 2>/dev/null");
  std::filesystem::remove(path);
  if (!out) return std::nullopt;
  return Bytes(out->begin(), out->end());
}

// Gives format, width and height as in "JPEG 833 625". A file with several frames repeats this for
// each one.
std::optional<std::string> identify(const Bytes& file) {
  const auto path = unique_file(".in");
  write_file(path, file);
  const auto out = capture("/usr/bin/identify -format '%m %w %h' " + quoted(path) + " 2>/dev/null");
  std::filesystem::remove(path);
  return out;
}

// Judges by the exit status alone, so a pngcheck that is not installed also gives false.
bool pngcheck(const Bytes& file) {
  const auto path = unique_file(".png");
  write_file(path, file);
  const bool ok = capture("pngcheck -q " + quoted(path) + " 2>&1").has_value();
  std::filesystem::remove(path);
  return ok;
}

// Peak signal-to-noise ratio in decibels. If each byte is off by 1 the mean square is 1 and the
// result is 10 · log10(65025), about 48.1. Sizes that differ or empty input give -1, below any
// sensible limit.
double psnr(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size() || a.empty()) return -1.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  // Equal input would divide by zero below.
  if (sum == 0.0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

// Gives a reference for scaling: 8-bit RGB in and out, with to_width × to_height × 3 bytes as the
// result, or none on failure. The "!" forces the exact size even when the proportions differ.
Bytes magick_scale(const Bytes& rgb, std::uint32_t width, std::uint32_t height, std::uint32_t to_width,
                   std::uint32_t to_height) {
  const auto raw = unique_file(".raw");
  write_file(raw, rgb);
  const auto out = capture("/usr/bin/convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                           " -depth 8 rgb:" + quoted(raw) + " -scale " + std::to_string(to_width) + "x" +
                           std::to_string(to_height) + "! -depth 8 rgb:- 2>/dev/null");
  std::filesystem::remove(raw);
  if (!out) return {};
  return Bytes(out->begin(), out->end());
}

// Each picture gets a paragraph of its own: label, picture, line end. The label "Şekil 1: " has 9
// characters, so the first picture sits at offset 9, the second paragraph starts at 11 and its
// picture is at 20.
udf_model::Document document_with_pictures(const std::vector<udf_model::AttrMap>& pictures) {
  udf_model::Document doc;
  doc.format_id = std::string(udf_model::Document::kCurrentFormatId);
  doc.styles = udf_model::Document::base_styles();
  const auto run = [&](udf_model::Paragraph& p, std::u32string_view text) {
    udf_model::Inline::Run r;
    // Read before the text is appended, so that the run starts where its own characters will be.
    r.start = doc.text.size();
    r.length = text.size();
    doc.text += text;
    p.inlines.push_back(udf_model::Inline{std::move(r)});
  };
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    udf_model::Paragraph p;
    // The digit goes back to 1 after nine pictures, which keeps the labels equally long.
    run(p, U"Şekil " + std::u32string(1, U'1' + static_cast<char32_t>(i % 9)) + U": ");
    udf_model::Inline::Element image;
    image.name = "image";
    image.start = doc.text.size();
    image.length = 1;
    image.attrs = pictures[i];
    // The one character that the picture stands for in the text; start and length above refer to
    // it, so it must be added exactly once.
    doc.text += U'\u00B8';
    p.inlines.push_back(udf_model::Inline{std::move(image)});
    run(p, U"\n");
    doc.elements.push_back(udf_model::Element{std::move(p)});
  }
  return doc;
}

// Depth first, with table cells row by row. Pictures without imageData are included, so the
// indices match those of the list given to document_with_pictures.
std::vector<udf_model::AttrMap> image_attrs(const udf_model::Document& doc) {
  std::vector<udf_model::AttrMap> out;
  std::function<void(const std::vector<udf_model::Element>&)> walk = [&](const auto& elements) {
    for (const auto& element : elements) {
      if (const auto* table = element.table()) {
        for (const auto& row : table->rows)
          for (const auto& cell : row.cells) walk(cell.children);
      } else if (const auto* container = element.container()) {
        walk(container->children);
      } else if (const auto* paragraph = element.paragraph()) {
        for (const auto& item : paragraph->inlines)
          if (const auto* e = item.element(); e != nullptr && e->name == "image") out.push_back(e->attrs);
      }
    }
  };
  walk(doc.elements);
  return out;
}

std::string b64(const Bytes& bytes) { return snapshot::base64_encode(bytes); }

}  // namespace imgopt_test
