// Test helpers: files in the test's output folder, ImageMagick to make
// pictures, and the reference decoders libpng and libjpeg-turbo.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "snapshot/canvas.h"
#include "snapshot/fontset.h"
#include "snapshot/image_decode.h"

namespace snapshot_test {

using Bytes = std::vector<std::uint8_t>;

std::filesystem::path out_dir();
bool run(const std::string& command);
// Standard output of a shell command; none when it fails.
std::optional<std::string> capture(const std::string& command);
Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

// `convert <args> <out_dir>/<name>` and the bytes it wrote (empty on failure).
Bytes magick(const std::string& name, const std::string& args);

// A 37 × 23 RGBA picture with a colour gradient and an alpha gradient, made
// once per test program; the PNG fixtures are derived from it.
std::filesystem::path gradient_picture();

// libpng with every sample expanded to 8-bit RGBA: palettes expanded, the
// transparency chunk applied, 16-bit samples cut to their high byte.
std::optional<snapshot::RgbaImage> libpng_rgba(const Bytes& png);

// libjpeg-turbo: grey and RGB as delivered, CMYK turned into RGB as
// (c × k / 255, m × k / 255, y × k / 255). `warned` tells whether the library
// warned (for example of a premature end of data).
std::optional<snapshot::RgbaImage> libjpeg_rgba(const Bytes& jpeg, bool* warned = nullptr);

// A plain CMYK JPEG (no YCCK transform) of w × h samples, 4 bytes a pixel,
// written by libjpeg-turbo with or without the Adobe marker.
Bytes libjpeg_cmyk(const Bytes& samples, std::uint32_t w, std::uint32_t h, bool adobe_marker);

// A PNG assembled by hand: the header fields as given, one IDAT chunk holding
// `idat` as it is, and IEND; chunk checksums from zlib.
Bytes handmade_png(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colour_type, const Bytes& idat);

// Debian faces standing in for the families the renderer asks for:
// "consolas" (Liberation Mono), "arial" bold (Liberation Sans Bold) and the
// default Times New Roman (Liberation Serif). `with_consolas` false leaves
// the first out.
const snapshot::fontset::FontSet& test_fonts(bool with_consolas = true);

// The canvas's pixels as RGBA with alpha 255, for comparing with decoded
// pictures.
snapshot::RgbaImage rgba_of(const snapshot::Canvas& canvas);

// The largest difference of any channel between two pictures of one size.
int max_channel_difference(const snapshot::RgbaImage& a, const snapshot::RgbaImage& b);

}  // namespace snapshot_test
