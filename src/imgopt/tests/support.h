// Test pictures made in code or by ImageMagick, ImageMagick's own reading
// of files, and small UDF documents holding pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imgopt/imgopt.h"
#include "imgopt/picture.h"
#include "udf_model/document.h"

namespace imgopt_test {

using Bytes = std::vector<std::uint8_t>;
using tavrin_app::imgopt::Picture;

std::filesystem::path out_dir();
// Standard output of a shell command; none when it exits non-zero.
std::optional<std::string> capture(const std::string& command);
Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

// Pixels made in code, 8-bit, `channels` per pixel.
// A photograph: smooth colour fields with noise of ±`noise` on every sample.
Picture photo(std::uint32_t width, std::uint32_t height, int noise = 24, std::uint32_t seed = 1);
// A diagram: white with a few flat coloured boxes and `lines` black lines.
Picture diagram(std::uint32_t width, std::uint32_t height, std::uint32_t lines = 12);

// The picture as RGBA, opaque but for one pixel of alpha 254.
Picture with_translucent_pixel(const Picture& rgb);

// A GIF of an 8-bit RGB picture of at most 256 colours, written by giflib
// (faster than ImageMagick on large pictures).
Bytes gif_of(const Picture& rgb);

// ImageMagick writes `picture` as `name` (the extension, or a prefix such as
// "png48:", picks the format), with `options` before the output name. The
// file's bytes; empty when convert fails.
Bytes magick_write(const Picture& picture, const std::string& name, const std::string& options = "");
// `convert <args> <name>` in the output folder, and the file's bytes.
Bytes magick(const std::string& name, const std::string& args);

// ImageMagick's reading of a file as 8-bit samples of `map` ("RGB", "RGBA").
std::optional<Bytes> magick_pixels(const Bytes& file, const std::string& map = "RGB");
// "FORMAT WIDTH HEIGHT" as identify reports it, or none when it cannot
// read the file.
std::optional<std::string> identify(const Bytes& file);
// Whether pngcheck accepts the file.
bool pngcheck(const Bytes& file);

// PSNR in dB of two 8-bit sample buffers of one size (infinity when equal).
double psnr(const Bytes& a, const Bytes& b);

// `convert -scale WxH!` of 8-bit RGB pixels: ImageMagick's area average.
Bytes magick_scale(const Bytes& rgb, std::uint32_t width, std::uint32_t height, std::uint32_t to_width,
                   std::uint32_t to_height);

// A document of one paragraph per picture: some text, then an `image`
// element with `attrs`, then the newline.
udf_model::Document document_with_pictures(const std::vector<udf_model::AttrMap>& pictures);
// The `attrs` of every `image` inline of a document in order.
std::vector<udf_model::AttrMap> image_attrs(const udf_model::Document& doc);

// Base64 of a file, as documents carry it.
std::string b64(const Bytes& bytes);

}  // namespace imgopt_test
