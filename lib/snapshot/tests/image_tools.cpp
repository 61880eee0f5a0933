/*
 * Makes the pictures that decoder tests feed in and the reference results they compare with.
 * Fixtures come from running ImageMagick in one shared output directory, from libjpeg's
 * compressor, or from PNG chunks written by hand. The same bytes then go through libpng or libjpeg
 * into 8-bit RGBA, where an absent result means the library refused them. Both libraries report
 * fatal errors by jumping back into the decoding function. The directory, the gradient picture and
 * the font sets are built on first use and kept for the whole process.
 */
#include "image_tools.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "font/font.h"

namespace snapshot_test {

std::filesystem::path out_dir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = TAVRIN_SNAPSHOT_TEST_OUT;
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Gives the command's standard output only if it exits with status 0; output already read from a
// failing command is dropped.
std::optional<std::string> capture(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// A file that cannot be opened gives empty bytes, not an error, so callers check for emptiness
// where it matters.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Without a colon, find gives npos and adding 1 wraps to 0, so the whole name is the file;
// "png8:p1.png" gives "p1.png".
Bytes magick(const std::string& name, const std::string& args) {
  // The name may carry a format prefix ("png8:q1.png"); the file is what
  // follows it.
  const std::string file = name.substr(name.find(':') + 1);
  // Removed first, so that a picture left by an earlier run can never pass for the new one.
  std::filesystem::remove(out_dir() / file);
  // The arguments reach the shell unquoted, so callers must quote characters such as # or
  // parentheses themselves.
  if (!run("cd '" + out_dir().string() + "' && /usr/bin/convert " + args + " '" + name + "' 2>/dev/null")) {
    ADD_FAILURE() << "convert failed: " << args;
    return {};
  }
  return read_file(out_dir() / file);
}

std::filesystem::path gradient_picture() {
  // Colour changes down the picture and alpha across it: the 23x37 ramp is turned by 90 degrees to
  // fit 37x23 before it becomes the opacity.
  static const std::filesystem::path path = [] {
    magick("gradient.png",
           "-size 37x23 gradient:'#ff2000-#0030ff' \\( -size 23x37 gradient:white-black -rotate 90 \\) "
           "-alpha off -compose CopyOpacity -composite");
    return out_dir() / "gradient.png";
  }();
  return path;
}

namespace {

struct PngSource {
  const Bytes* bytes;
  std::size_t at;
};

void png_read_memory(png_structp png, png_bytep out, png_size_t size) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below never runs past the end of the bytes.
  if (src->at + size > src->bytes->size()) png_error(png, "truncated");
  std::memcpy(out, src->bytes->data() + src->at, size);
  src->at += size;
}

// libpng requires its error handler not to return; this jumps to the setjmp in libpng_rgba.
void png_fail_quietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warn_quietly(png_structp, png_const_charp) {}

}  // namespace

std::optional<snapshot::RgbaImage> libpng_rgba(const Bytes& bytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail_quietly, png_warn_quietly);
  png_infop info = png_create_info_struct(png);
  PngSource src{&bytes, 0};
  snapshot::RgbaImage image;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(png, &src, png_read_memory);
  png_read_info(png, info);
  // Turns palettes into RGB, widens grey below 8 bits, and makes transparency chunks into an alpha
  // channel.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // Adds opaque alpha only where the picture has none after expansion, so every layout ends with
  // four channels.
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Must follow the transformations: only then does the row size describe the converted rows, such
  // as 37 * 4 = 148 bytes for a width of 37.
  png_read_update_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  if (png_get_rowbytes(png, info) != image.width * 4) png_error(png, "unexpected row size");
  image.pixels.resize(std::size_t{image.width} * image.height * 4);
  for (std::uint32_t y = 0; y < image.height; ++y) rows.push_back(image.pixels.data() + std::size_t{y} * image.width * 4);
  png_read_image(png, rows.data());
  // Reads on to the end chunk, so a file cut after its last pixel row fails too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

namespace {

// The manager must stay the first member: the callbacks get a pointer to it and cast that to the
// whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  bool warned = false;
};

void jpeg_fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

void jpeg_message(j_common_ptr cinfo, int level) {
  // libjpeg gives warnings, such as for corrupt data, a negative level; trace messages have levels
  // of 0 and up.
  if (level < 0) reinterpret_cast<JpegError*>(cinfo->err)->warned = true;
}

}  // namespace

std::optional<snapshot::RgbaImage> libjpeg_rgba(const Bytes& bytes, bool* warned) {
  jpeg_decompress_struct cinfo{};
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_message;
  snapshot::RgbaImage image;
  std::vector<std::uint8_t> row;
  // Set before the decompressor is created, since creation can fail as well; the zeroed struct can
  // be destroyed even then.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  const int components = cinfo.num_components;
  cinfo.out_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_start_decompress(&cinfo);
  image.width = cinfo.output_width;
  image.height = cinfo.output_height;
  image.pixels.resize(std::size_t{image.width} * image.height * 4);
  row.resize(std::size_t{image.width} * static_cast<std::size_t>(cinfo.output_components));
  while (cinfo.output_scanline < cinfo.output_height) {
    // Worked out before the read, because jpeg_read_scanlines advances output_scanline.
    std::uint8_t* out = image.pixels.data() + std::size_t{cinfo.output_scanline} * image.width * 4;
    JSAMPROW rows[] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    for (std::uint32_t x = 0; x < image.width; ++x, out += 4) {
      const std::uint8_t* s = row.data() + std::size_t{x} * static_cast<std::size_t>(cinfo.output_components);
      if (components == 1) {
        out[0] = out[1] = out[2] = s[0];
      } else if (components == 3) {
        out[0] = s[0], out[1] = s[1], out[2] = s[2];
      } else {
        // A stored 255 means no ink, so samples multiply: 200 with a black sample of 128 gives 200
        // * 128 / 255 = 100.
        for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(s[c] * s[3] / 255);
      }
      out[3] = 255;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (warned != nullptr) *warned = err.warned;
  return image;
}

Bytes libjpeg_cmyk(const Bytes& samples, std::uint32_t w, std::uint32_t h, bool adobe_marker) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the output itself; it is copied and then freed below.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_CMYK);
  jpeg_set_quality(&cinfo, 95, TRUE);
  // Must come after jpeg_set_colorspace, which turns the marker on for CMYK.
  cinfo.write_Adobe_marker = adobe_marker ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < h) {
    JSAMPROW row[] = {const_cast<std::uint8_t*>(samples.data()) + std::size_t{cinfo.next_scanline} * w * 4};
    jpeg_write_scanlines(&cinfo, row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

// The header values and data are written unchecked, so a test can declare sizes or colour types
// that the data does not match.
Bytes handmade_png(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colour_type, const Bytes& idat) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  const auto chunk = [&](const char* type, const Bytes& body) {
    put32(static_cast<std::uint32_t>(body.size()));
    // The checksum covers type and body but not the length, so it starts here.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    put32(static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
  };
  Bytes header;
  for (const std::uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<std::uint8_t>(v >> shift));
  header.insert(header.end(), {depth, colour_type, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", idat);
  chunk("IEND", {});
  return png;
}

namespace {

font::Font load_face(const char* path) {
  auto face = font::Font::from_file(path);
  if (!face) {
    ADD_FAILURE() << path << ": " << face.error().message();
    // There is no font to return, and a test failure alone would not stop the caller.
    std::abort();
  }
  return *std::move(face);
}

snapshot::fontset::FontSet make_fonts(bool with_consolas) {
  const std::string dir = "/usr/share/fonts/truetype/liberation2/";
  snapshot::fontset::FontSet set;
  set.insert("times new roman", false, false, load_face((dir + "LiberationSerif-Regular.ttf").c_str()));
  set.insert("arial", true, false, load_face((dir + "LiberationSans-Bold.ttf").c_str()));
  if (with_consolas) set.insert("consolas", false, false, load_face((dir + "LiberationMono-Regular.ttf").c_str()));
  return set;
}

}  // namespace

const snapshot::fontset::FontSet& test_fonts(bool with_consolas) {
  // Both sets are built on the first call, whichever is asked for, and the returned references
  // stay valid until the process exits.
  static const snapshot::fontset::FontSet with = make_fonts(true);
  static const snapshot::fontset::FontSet without = make_fonts(false);
  return with_consolas ? with : without;
}

snapshot::RgbaImage rgba_of(const snapshot::Canvas& canvas) {
  snapshot::RgbaImage image{canvas.width(), canvas.height(), {}};
  const auto rgb = canvas.pixels();
  image.pixels.reserve(rgb.size() / 3 * 4);
  for (std::size_t i = 0; i < rgb.size(); i += 3) image.pixels.insert(image.pixels.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  return image;
}

int max_channel_difference(const snapshot::RgbaImage& a, const snapshot::RgbaImage& b) {
  // 256 is more than two 8-bit channels can differ by, so pictures of unequal size fail any
  // tolerance below it.
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
  return worst;
}

}  // namespace snapshot_test
