// Writes the eight built-in background modules as a C++ source file that
// embeds them: plain letterheads of our own (a thin frame, the institution's
// name in a blocky capital face and a rule beneath it) at the pixel sizes and
// in the formats documents expect of each module.
//   make_bg_modules <output.cpp> [<folder for the image files>]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>

namespace {

// Decides three things for a module: whether its canvas starts transparent (PNG only), which
// encoder runs, and the extension of its image file.
enum class Format { png_rgba, jpeg_baseline, jpeg_progressive };
// Affects only the horizontal start of the two text lines; the frame, the rule and the vertical
// positions are the same for both.
enum class Placement { centred, top_left };

// The id is what the generated lookup compares against. The symbol is the same id with "/" turned
// into "_", because it becomes part of a C++ identifier and also the name of an image file.
struct Module {
  const char* id;
  const char* symbol;
  Format format;
  int width, height;
  Placement placement;
  std::u32string_view title;
  std::u32string_view subtitle;
};

// The order here is the order of the arrays and table rows in the generated source. A title may
// use only characters found in kGlyphs or kComposed, plus spaces: anything else is drawn as a
// blank of normal width.
const Module kModules[] = {
    {"yargitay", "yargitay", Format::png_rgba, 800, 1131, Placement::centred, U"T.C. YARGITAY", U"YARGITAY BAŞKANLIĞI"},
    {"teftis", "teftis", Format::jpeg_baseline, 800, 1050, Placement::centred, U"T.C. ADALET BAKANLIĞI",
     U"TEFTİŞ KURULU BAŞKANLIĞI"},
    {"dis", "dis", Format::jpeg_baseline, 2484, 3512, Placement::centred, U"T.C. ADALET BAKANLIĞI",
     U"DIŞ İLİŞKİLER VE AVRUPA BİRLİĞİ GENEL MÜDÜRLÜĞÜ"},
    {"adalet", "adalet", Format::jpeg_baseline, 2481, 3508, Placement::centred, U"T.C.", U"ADALET BAKANLIĞI"},
    {"adalet/solust", "adalet_solust", Format::jpeg_baseline, 2481, 3508, Placement::top_left, U"T.C.",
     U"ADALET BAKANLIĞI"},
    {"adlitip", "adlitip", Format::jpeg_baseline, 2480, 3508, Placement::centred, U"T.C. ADALET BAKANLIĞI",
     U"ADLİ TIP KURUMU BAŞKANLIĞI"},
    {"adalet/yuzuncuyil", "adalet_yuzuncuyil", Format::jpeg_baseline, 2480, 3508, Placement::centred,
     U"T.C. ADALET BAKANLIĞI", U"CUMHURİYETİMİZİN 100. YILI"},
    {"adalet/yuzuncuyil2", "adalet_yuzuncuyil2", Format::jpeg_progressive, 2480, 3508, Placement::centred,
     U"T.C. ADALET BAKANLIĞI", U"CUMHURİYETİMİZİN 100. YILI"},
};

// A 5 × 7 capital face; Turkish letters add a mark in the two rows above
// (dot, breve, diaeresis) or the row below (cedilla).
struct Glyph {
  char32_t c;
  // Top row first; "#" is an inked cell. Each string must be five characters long, since
  // glyph_cell indexes columns 0 to 4 without a check.
  const char* rows[7];
};

const Glyph kGlyphs[] = {
    {U'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {U'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {U'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {U'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {U'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {U'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {U'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {U'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {U'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {U'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {U'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {U'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {U'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {U'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {U'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {U'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {U'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {U'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {U'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {U'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {U'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {U'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {U'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {U'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {U'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {U'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
};

struct Composed {
  char32_t c, base;
  const char* above[2];
  const char* below;
};

const Composed kComposed[] = {
    {U'Ç', U'C', {".....", "....."}, "..##."},
    {U'Ş', U'S', {".....", "....."}, "..##."},
    {U'Ğ', U'G', {"#...#", ".###."}, "....."},
    {U'İ', U'I', {"..#..", "....."}, "....."},
    {U'Ö', U'O', {".#.#.", "....."}, "....."},
    {U'Ü', U'U', {".#.#.", "....."}, "....."},
};

// Ten rows of five: two above the capital, seven of it, one below.
bool glyph_cell(char32_t c, int col, int row) {
  // Letters without a mark keep these blank rows, so every character occupies the same ten-row
  // cell and baselines line up.
  const char* above[2] = {".....", "....."};
  const char* below = ".....";
  for (const Composed& k : kComposed) {
    if (k.c == c) {
      above[0] = k.above[0], above[1] = k.above[1], below = k.below;
      // From here on the search is for the base letter. The loop may run on because no base is
      // itself listed as a composed letter.
      c = k.base;
    }
  }
  // Rows 0 and 1 hold the upper mark, rows 2 to 8 the capital and row 9 the lower mark. Row 4 of Ş
  // therefore reads rows[2] of S, and its row 9 reads the cedilla.
  if (row < 2) return above[row][col] == '#';
  if (row == 9) return below[col] == '#';
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return g.rows[row - 2][col] == '#';
  // A space ends up here: nothing is inked, but the caller still advances past it.
  return false;
}

constexpr int kAdvance = 6;  // columns per character, one of them a gap

// Pixels are stored row by row, four bytes each with no padding, so pixel (x, y) starts at (y *
// width + x) * 4. Both encoders step through rows by that stride.
struct Canvas {
  int width, height;
  std::vector<std::uint8_t> rgba;

  // Starts as opaque white. A transparent canvas only has its alpha bytes cleared; the colour
  // underneath stays white.
  Canvas(int w, int h, bool transparent) : width(w), height(h), rgba(std::size_t(w) * h * 4, 255) {
    if (transparent)
      for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0;
  }

  // Paints the half-open rectangle from (x0, y0) up to but not including (x1, y1), so neighbouring
  // glyph cells meet without overlap. Parts outside the canvas are clipped, and a reversed or
  // empty range paints nothing.
  void fill(int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
        std::uint8_t* p = rgba.data() + (std::size_t(y) * width + x) * 4;
        // Ink replaces the pixel instead of blending and sets alpha to 255, which makes it visible
        // on the transparent canvas too.
        p[0] = 28, p[1] = 46, p[2] = 92, p[3] = 255;
      }
    }
  }

  // x and y give the top left of the ten-row cell, so the capital itself begins 2 * scale pixels
  // below y. Each inked cell becomes a square of scale by scale pixels.
  void text(std::u32string_view s, int x, int y, int scale) {
    for (const char32_t c : s) {
      for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 5; ++col)
          if (glyph_cell(c, col, row))
            fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale);
      x += kAdvance * scale;
    }
  }
};

// Leaves out the gap after the last character, so that centring uses the visible width. For 13
// characters at scale 5 this is 13 * 6 * 5 - 5 = 385.
int text_width(std::u32string_view s, int scale) { return static_cast<int>(s.size()) * kAdvance * scale - scale; }

// Draws the frame first, then stacks title, subtitle and rule downwards. All distances derive from
// the width, so the layout scales with the module's pixel size.
Canvas draw(const Module& m) {
  Canvas canvas(m.width, m.height, m.format == Format::png_rgba);
  const int inset = m.width / 25;
  // The minimum keeps narrow pages from getting a hairline: a width of 800 gives 1, raised to 2,
  // while 2480 gives 4.
  const int line = std::max(2, m.width / 500);
  canvas.fill(inset, inset, m.width - inset, inset + line);
  canvas.fill(inset, m.height - inset - line, m.width - inset, m.height - inset);
  canvas.fill(inset, inset, inset + line, m.height - inset);
  canvas.fill(m.width - inset - line, inset, m.width - inset, m.height - inset);

  // Two insets stay free on each side, one outside the frame and one between frame and text. A
  // width of 800 gives an inset of 32 and room for 672 pixels.
  const int room = m.width - 4 * inset;
  // Shared with the lambda by reference: each call to place moves it down, so the order of the
  // calls is the order on the page.
  int y = inset * 2;
  const auto place = [&](std::u32string_view s, int wanted_scale) {
    // Shrinks long text until it fits the room, but never below 1. The 47-character subtitle at
    // width 2484 wants scale 10 and gets 2088 / (47 * 6) = 7. The text must not be empty, as its
    // length is a divisor.
    const int scale = std::max(1, std::min(wanted_scale, room / (static_cast<int>(s.size()) * kAdvance)));
    const int x = m.placement == Placement::top_left ? inset * 2 : (m.width - text_width(s, scale)) / 2;
    canvas.text(s, x, y, scale);
    // Ten rows of glyph plus two rows of space before the next line.
    y += 12 * scale;
  };
  place(m.title, m.width / 160);
  place(m.subtitle, m.width / 240);
  canvas.fill(inset * 2, y, m.width - inset * 2, y + line);
  return canvas;
}

std::vector<std::uint8_t> encode_png(const Canvas& c) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng reports a failure by jumping back to this point, so it has
  // to be set before the first writing call.
  if (setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "make_bg_modules: PNG encoding failed\n");
    std::exit(1);
  }
  // Sends the output to memory: libpng hands over the file piece by piece, and the callback
  // appends each piece to the vector passed as its io pointer.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  // Eight-bit RGBA without interlacing matches the canvas layout, so its rows can be passed as
  // they are, once each from the top.
  png_set_IHDR(png, info, c.width, c.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < c.height; ++y)
    png_write_row(png, const_cast<std::uint8_t*>(c.rgba.data()) + std::size_t(y) * c.width * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::uint8_t> encode_jpeg(const Canvas& c, bool progressive) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err;
  // The standard handler prints the message and ends the process on a fatal error, which is why
  // the calls below have no checks. It must be in place before the compressor is created.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer makes the library allocate and grow the memory itself; it becomes
  // ours to free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(c.width);
  cinfo.image_height = static_cast<JDIMENSION>(c.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Reads in_color_space, so that must be set first, and resets the other parameters, so quality
  // and progression must follow.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(std::size_t(c.width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint8_t* src = c.rgba.data() + std::size_t(cinfo.next_scanline) * c.width * 4;
    // Drops the alpha byte. Nothing is lost, because JPEG modules are drawn on an opaque canvas.
    for (int x = 0; x < c.width; ++x)
      for (int k = 0; k < 3; ++k) row[std::size_t(x) * 3 + k] = src[std::size_t(x) * 4 + k];
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer and size are final only after jpeg_finish_compress. Destroying the compressor does
  // not release the buffer, hence the separate free.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Appends one array definition as string literals of up to 40 bytes per line, which the compiler
// joins. Every byte is escaped, so no hex escape can swallow a following character: byte 78
// becomes \x4e.
void write_array(std::string& out, const char* symbol, const std::vector<std::uint8_t>& bytes) {
  static const char kHex[] = "0123456789abcdef";
  out += "alignas(16) const char k_";
  out += symbol;
  out += "[] =\n";
  for (std::size_t i = 0; i < bytes.size(); i += 40) {
    out += "    \"";
    for (std::size_t j = i; j < std::min(bytes.size(), i + 40); ++j) {
      out += "\\x";
      out += kHex[bytes[j] >> 4];
      out += kHex[bytes[j] & 15];
    }
    out += "\"\n";
  }
  out += ";\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_bg_modules <output.cpp> [<image folder>]\n");
    return 2;
  }
  std::string source =
      "// Generated by lib/snapshot/tools/make_bg_modules.cpp: the built-in background modules.\n"
      "#include \"bg_builtin.h\"\n\nnamespace snapshot::detail {\nnamespace {\n\n";
  // Collected apart from the arrays because its rows name them and so must come after all of them
  // in the generated source.
  std::string table;
  for (const Module& m : kModules) {
    const Canvas canvas = draw(m);
    const std::vector<std::uint8_t> bytes = m.format == Format::png_rgba
                                                ? encode_png(canvas)
                                                : encode_jpeg(canvas, m.format == Format::jpeg_progressive);
    write_array(source, m.symbol, bytes);
    // The literal ends in an extra zero byte that sizeof counts, so one is subtracted to get the
    // image's real size.
    table += "    {\"" + std::string(m.id) + "\", k_" + m.symbol + ", sizeof k_" + m.symbol + " - 1},\n";
    if (argc > 2) {
      std::string name = m.symbol;
      std::ofstream(std::filesystem::path(argv[2]) / (name + (m.format == Format::png_rgba ? ".png" : ".jpg")),
                    std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  source += "struct Builtin {\n  std::string_view id;\n  const char* bytes;\n  std::size_t size;\n};\n\n";
  source += "const Builtin kBuiltins[] = {\n" + table + "};\n\n}  // namespace\n\n";
  source +=
      "std::optional<std::span<const std::uint8_t>> builtin_bg_module(std::string_view id) {\n"
      "  for (const Builtin& b : kBuiltins)\n"
      "    if (b.id == id) return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b.bytes), b.size);\n"
      "  return std::nullopt;\n}\n\n}  // namespace snapshot::detail\n";

  const std::filesystem::path target = argv[1];
  // Sits beside the target, so the rename stays within one folder and a failed write leaves an
  // earlier output untouched.
  const std::filesystem::path temporary = target.string() + ".tmp";
  {
    // Scoped so that the stream is closed, and its buffer written out, before the file is renamed.
    std::ofstream out(temporary, std::ios::binary);
    out << source;
    if (!out) {
      std::fprintf(stderr, "make_bg_modules: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  std::filesystem::rename(temporary, target);
  return 0;
}
